// The session's major steps: BlockSession::enter, advance and finish run
// them, and one loop (StepLoop) takes them, made for a solver's stepper on a
// call path so that the stepper's stages call the block in line.
//
// One step n, at t = t0 + n*h (never accumulated), in the order the block
// sees it:
//   beginStep   the sample hits, the held inputs, outputs (104)
//               -- the point a run of steps rests at, where a host reads the
//                  outputs and writes the inputs --
//   finishStep  update (105), the sample tested for NaN and ±inf, recorded
//   integrate   the solver's stages, each a call of derivatives (106), from
//               x(n) to x(n + 1)
//
// A run of steps opens one call frame of libmex (HostBlock::runInFrame)
// around all its calls: an error the block ends any of them with (mexErrMsgTxt: a
// long jump or an exception, by the kind of build) ends the run at once, and is kept as
// that call's error.
#include <exception>
#include <memory>
#include <type_traits>
#include <utility>

#include "non_finite_values.h"
#include "sim/all_finite.h"
#include "sim/block_session.h"
#include "sim/flag_names.h"
#include "solvers/make_solver.h"
#include "solvers/solver_table.h"

namespace {

// How often the steps report progress and look for a stop, in steps.
constexpr std::int64_t PROGRESS_EVERY = 1024;

// The state count that has a stepper of its own, made for it at compile time.
constexpr std::size_t FIXED_STATES = 2;

// The step methods by the flag protocol, with each call's arguments made once
// and the flag already in place.
struct FlagCalls {
    explicit FlagCalls(HostBlock& block)
        : outputsCall(block.stepFlagCall(FLAG_OUTPUTS)),
          updateCall(block.stepFlagCall(FLAG_UPDATE)),
          derivativesCall(block.stepFlagCall(FLAG_DERIVATIVES)) {}
    void outputs(simstruct&) const { outputsCall(); }
    void update(simstruct&) const { updateCall(); }
    void derivatives(simstruct&) const { derivativesCall(); }
    HostBlock::StepFlagCall outputsCall;
    HostBlock::StepFlagCall updateCall;
    HostBlock::StepFlagCall derivativesCall;
};

// The step methods through the record's slots, with the task id the flag
// protocol passes for a host that sets hostIntArg to 0, as this host does.
struct SlotCalls {
    explicit SlotCalls(HostBlock&) {}
    static void outputs(simstruct& S) { S.modelMethods.mdlOutputs(&S, 0); }
    static void update(simstruct& S) { S.modelMethods.mdlUpdate(&S, 0); }
    static void derivatives(simstruct& S) { S.modelMethods.mdlDerivatives(&S); }
};

} // namespace

template <CallPath Path, class Stepper> class StepLoop final : public StepRunner {
  public:
    StepLoop(BlockSession& session, Stepper stepper)
        : s_(session), S_(session.block_.record()), stepper_(std::move(stepper)),
          calls_(session.block_) {}

    // The run inside one call frame; the record has its own arrays back
    // however it ends.
    bool run(StepRun kind, std::int64_t count) override {
        bool completed = false;
        auto steps = [&] {
            completed = s_.trace_ == nullptr ? this->steps<false>(kind, count)
                                             : this->steps<true>(kind, count);
        };
        const char* error = nullptr;
        // Outside the frame, so that an error that unwinds passes by.
        // An error is kept before the record has its arrays back: the stage
        // of a derivatives call is told by the slope the record points at.
        try {
            error = s_.block_.runInFrame(steps);
        } catch (...) {
            const bool hostFault = endedByException(std::current_exception());
            ownArrays();
            if (hostFault) {
                throw;
            }
            return false;
        }
        if (error != nullptr) {
            s_.keepError(error);
        }
        ownArrays();
        return error == nullptr && completed;
    }

    double stageTime(const double* slopes, double t) const override {
        return stepper_.stageTime(stepper_.stageOf(slopes), t);
    }

  private:
    // The run of steps from the point the session rests at (step n's
    // outputs; Enter starts before them). Every run but Finish ends at the
    // next rest point with its sample tested, so that what a host reads
    // there is finite; the test in finishStep covers what the host wrote.
    // What the steps read at every step is taken into locals first, and the
    // step's parts take copies of them rather than references, so that the
    // locals can stay in registers across the block's calls. A long jump
    // may leave this at any block call: nothing here holds an object whose
    // destructor matters. Traced runs are the other instantiation, so that
    // an untraced run reads errorStatus alone after a call. Everything is in
    // line (flatten), so that the step's parts are not calls of their own:
    // times the floor, RK4 through slots 1.38 to 1.11, through flags 1.26 to
    // 1.12, Euler 1.97 to 1.87 and 1.38 to 1.32.
    template <bool Traced> [[gnu::flatten]] bool steps(StepRun kind, std::int64_t count) {
        BlockSession& s = s_;
        simstruct& S = S_;
        const simstruct& root = *S.root;
        Stepper& stepper = stepper_;
        const Calls& calls = calls_;
        double* const states = s.block_.states(); // null when the block has none
        const std::span<const double> sample = s.block_.sample();
        SampleObserver* const recorder = s.recorder_;
        const bool recordsEveryStep = recorder != nullptr && s.settings_.recordEvery == 1;
        // Tasks and input ports slower than the step count down to their hits.
        const bool countsDown =
            !s.taskHits_.empty() || (s.input_ != nullptr && !s.inputHolds_.empty());

        // After a block call: true to go on. A call that reported, and every
        // call when the calls are traced, goes to the session.
        auto quiet = [&root] { return !Traced && root.errorStatus == nullptr; };

        // The sample (inputs, outputs and states) is tested for NaN and ±inf
        // before anyone records it; a session that does not check lets it pass.
        auto testSample = [&s, &stepper, sample](std::int64_t n, double t) {
            return allFinite(sample) || !s.settings_.checkFinite ||
                   s.sampleFinite(sample, t, n == 0 ? nullptr : stepper.lastSlopes());
        };

        // Step n up to its outputs: the hits, the held inputs, outputs.
        auto beginStep = [&s, &S, &calls, states, countsDown, quiet](std::int64_t n, double t) {
            s.step_ = n;
            if (countsDown) {
                s.countTaskHits();
                s.sampleHeldInputs(t);
            }
            // A signal that stands still is sampled again only once it moves.
            if (t >= s.inputHeldUntil_) {
                const InputSignal::Held held = s.input_->heldFrom(t);
                s.inputHeldUntil_ = held.until;
                for (double& v : s.steadyInputs_) {
                    v = held.value;
                }
            }
            // Outputs see the step's own states (the stages of a method of
            // more than one point the record elsewhere).
            if (Stepper::STAGES > 1) {
                S.contStates = states;
            }
            s.callAt_ = BlockSession::AT_OUTPUTS;
            calls.outputs(S);
            return quiet() || s.reported(FLAG_OUTPUTS, t);
        };

        // The rest of step n: update, the sample's test and its record, and
        // now and then progress and a look for a stop asked for from outside.
        auto finishStep = [&s, &S, &calls, sample, recorder, recordsEveryStep, quiet,
                           testSample](std::int64_t n, double t) {
            if (s.callsUpdate_) {
                s.callAt_ = BlockSession::AT_UPDATE;
                calls.update(S);
                if (!quiet() && !s.reported(FLAG_UPDATE, t)) {
                    return false;
                }
            }
            if (!testSample(n, t)) {
                return false;
            }
            if (recordsEveryStep || (recorder != nullptr && s.recordHits_.next())) {
                try {
                    recorder->sample(t, sample);
                } catch (...) {
                    s.hostFault_ = std::current_exception(); // the host's own, not the module's
                    throw;
                }
            }
            if (n % PROGRESS_EVERY == 0) {
                // Memory the block takes with mxCalloc lives until its call
                // returns; in one frame, it is given back every so often.
                mexhostReleaseCallMemory();
                if (s.progress_ != nullptr) {
                    s.reportProgress(n);
                }
                return !s.stopRequested();
            }
            return true;
        };

        // The stepper's stage call: the block's slopes at x, into dxdt. The
        // block only reads its states there, as the record's contract says.
        auto stage = [&s, &S, &calls, &stepper, quiet](std::size_t k, const double* x,
                                                       double* dxdt) {
            // A method of one stage finds the record pointing at the states
            // and the slopes for the whole run.
            if constexpr (Stepper::STAGES > 1) {
                S.contStates = const_cast<double*>(x);
                S.derivatives = dxdt;
            }
            calls.derivatives(S);
            // The stage's time is worked out only when the call is reported.
            return quiet() ||
                   s.reported(FLAG_DERIVATIVES, stepper.stageTime(k, s.stepTime(s.step_)));
        };

        // The solver's stages, from the step's states to the next step's.
        auto integrate = [&s, &stepper, stage, states] {
            if (states == nullptr) {
                return true;
            }
            s.callAt_ = BlockSession::AT_DERIVATIVES;
            return stepper.step(stage, states);
        };

        S.contStates = states;
        S.derivatives = stepper.firstSlopes();
        std::int64_t n = s.step_;
        double t = s.stepTime(n); // t0 + n*h, never accumulated
        if (kind == StepRun::Enter && !beginStep(n, t)) {
            return false;
        }
        if (kind == StepRun::Advance) {
            for (const std::int64_t end = n + count; n < end;) {
                if (!finishStep(n, t) || !integrate()) {
                    return false;
                }
                t = s.stepTime(++n);
                if (!beginStep(n, t)) {
                    return false;
                }
            }
        }
        if (kind == StepRun::Finish) {
            return finishStep(n, t);
        }
        return testSample(n, t);
    }

    void ownArrays() {
        S_.contStates = s_.block_.states();
        S_.derivatives = s_.block_.derivatives();
    }

    // An exception out of the run: the host's own (a recorder's or the
    // progress sink's) is to be rethrown, which the answer says; otherwise it
    // came out of the module's call in progress and is kept as that call's
    // error.
    bool endedByException(std::exception_ptr error) {
        if (s_.hostFault_) {
            return true;
        }
        s_.moduleThrew_ = moduleExceptionText(error);
        s_.keepError(s_.moduleThrew_.c_str());
        return false;
    }

    BlockSession& s_;
    simstruct& S_;
    Stepper stepper_;
    using Calls = std::conditional_t<Path == CallPath::Slots, SlotCalls, FlagCalls>;
    Calls calls_;
};

namespace {

// A block of the state count the module's block has gets a stepper made for
// it, whose state loops have a known length and whose slopes live in the
// stepper (RK4 through slots 328 to 282 instructions a step, through flags
// 455 to 415); other counts take the stepper of any count.
template <CallPath Path, class Solver> std::unique_ptr<StepRunner> stepsOf(BlockSession& session) {
    const auto states = static_cast<std::size_t>(session.numContStates());
    const double h = session.settings().step;
    constexpr std::size_t stages = Solver::tableau.stages;
    if (states == FIXED_STATES) {
        using Fixed = ExplicitRungeKutta<stages, FIXED_STATES>;
        return std::make_unique<StepLoop<Path, Fixed>>(session, Fixed(Solver::tableau, states, h));
    }
    using Any = StepperOf<Solver>;
    return std::make_unique<StepLoop<Path, Any>>(session, Any(Solver::tableau, states, h));
}

} // namespace

std::unique_ptr<StepRunner> stepsOfAnySolver(BlockSession& session, bool slots) {
    std::unique_ptr<StepRunner> runner;
    withSolver(*session.settings().solver, [&]<class Solver>(Solver) {
        runner = slots ? stepsOf<CallPath::Slots, Solver>(session)
                       : stepsOf<CallPath::Flags, Solver>(session);
    });
    return runner;
}

std::unique_ptr<StepRunner> rungeKutta4StepsThroughSlots(BlockSession& session, bool slots) {
    if (!slots || session.settings().solver != findSolver(RungeKutta4Solver::info.name)) {
        return nullptr;
    }
    return stepsOf<CallPath::Slots, RungeKutta4Solver>(session);
}

RunOutcome BlockSession::enter() {
    if (started_ && !failure_) {
        planHits(0);
        step_ = 0;
    }
    return runSteps(StepRun::Enter, 0);
}

RunOutcome BlockSession::advance(std::int64_t count) {
    return runSteps(StepRun::Advance, count);
}

RunOutcome BlockSession::resume() {
    return runSteps(StepRun::Enter, 0); // step_'s outputs, its hits as moveTo planned them
}

RunOutcome BlockSession::finish() {
    return runSteps(StepRun::Finish, 0);
}

RunOutcome BlockSession::runSteps(StepRun kind, std::int64_t count) {
    {
        const Calling calling(*this, NOT_CALLING, 0.0, true);
        takeSteps(kind, count);
    }
    return stepsEnded();
}

bool BlockSession::takeSteps(StepRun kind, std::int64_t count) {
    // A block that reported takes no further step; the runner is made once
    // the block has started.
    if (failure_ || nonFinite_ || runner_ == nullptr) {
        return false;
    }
    return runner_->run(kind, count);
}

bool BlockSession::stepOn(std::int64_t count) {
    return takeSteps(StepRun::Advance, count);
}
