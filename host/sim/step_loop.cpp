// The session's major steps, made for each solver's stepper on either call
// path, so that the stages call the block in line.
#include <exception>
#include <type_traits>
#include <utility>

#include "non_finite_values.h"
#include "sim/flag_names.h"
#include "solvers/make_solver.h"
#include "stage_derivatives.h"
#include "step_runner.h"

namespace {

// How often the steps report progress and look for a stop, in steps.
constexpr std::int64_t PROGRESS_EVERY = 1024;

// The state count whose stepper is made for it at compile time.
constexpr std::size_t FIXED_STATES = 2;

} // namespace

template <class Calls, class Stepper> class StepLoop final : public StepRunner {
  public:
    StepLoop(BlockSession& session, Calls calls, Stepper stepper)
        : StepRunner(&StepLoop::body), session_(session), calls_(calls),
          stepper_(std::move(stepper)), sampleSize_(session.block_.sample().size()),
          callsUpdate_(session.callsUpdate_), checksFinite_(session.settings_.checkFinite) {}

    double stageTime(const double* slopes, double t) const override {
        return stepper_.stageTime(stepper_.stageOf(slopes), t);
    }

  private:
    template <bool Traced> struct Pass;

    // A raise (a jump out of the pass at a block call, past its end) or an
    // exception ended the leg. An exception is the host's when a recorder or
    // the progress sink threw it, and is rethrown; otherwise it came out of
    // the module's call in progress and is reported as that call's error. The
    // session keeps what ended the leg, put down to the call in progress
    // (whose stage the record's slopes still tell), and the record gets its
    // own arrays back. Out of line, so that a leg that returns saves nothing
    // for it.
    [[gnu::cold, gnu::noinline]] bool ended(const char* raised) override {
        HostBlock& block = session_.block_;
        struct OwnArrays {
            HostBlock& block;
            ~OwnArrays() {
                block.record().contStates = block.states();
                block.record().derivatives = block.derivatives();
            }
        } ownArrays{block};
        if (error_) {
            std::exception_ptr error = std::exchange(error_, nullptr);
            if (session_.hostFault_) {
                std::rethrow_exception(error);
            }
            session_.moduleThrew_ = moduleExceptionText(error);
            raised = session_.moduleThrew_.c_str();
        }
        session_.keepRaise(raised);
        return false;
    }

    // Everything in line, so that what a pass keeps stays in registers across
    // the block's calls rather than in the pass: 136 to 122 instructions a
    // step (Euler through slots).
    [[gnu::flatten]] static void body(void* context) {
        static_assert(std::is_trivially_destructible_v<Pass<true>> &&
                      std::is_trivially_destructible_v<Pass<false>>);
        // The runner's base handed itself to the frame.
        auto& loop = static_cast<StepLoop&>(*static_cast<StepRunner*>(context));
        if (loop.session_.trace_ != nullptr) [[unlikely]] {
            loop.wentThrough_ = Pass<true>{loop, loop.session_, loop.calls_, loop.stepper_}.run(
                loop.leg_, loop.count_);
        } else {
            loop.wentThrough_ = Pass<false>{loop, loop.session_, loop.calls_, loop.stepper_}.run(
                loop.leg_, loop.count_);
        }
    }

    BlockSession& session_;
    Calls calls_;
    Stepper stepper_;
    // What a leg reads that does not change once the block has started, taken
    // when the runner is made instead of at every leg: 6 instructions a leg.
    // (The block's arrays stay in the pass: it keeps them in registers across
    // the block's calls, which a member read through the loop would not be.)
    const std::size_t sampleSize_;
    const bool callsUpdate_;
    const bool checksFinite_;
};

// One leg of steps inside the call frame. A raise may leave it at any block
// call: nothing here holds an object whose destructor matters, and what the
// session keeps lives in the session. Per step it keeps the step number and
// which call is in progress, from which a raise is put down to its flag and
// time. What the steps read at every step is copied in here once, so that it
// stays at hand across the block's calls.
template <class Calls, class Stepper> template <bool Traced> struct StepLoop<Calls, Stepper>::Pass {
    const StepLoop& loop;
    BlockSession& s;
    Calls& calls;
    Stepper& stepper;
    StageDerivatives<Calls, Stepper, Traced> derivatives{s, calls, stepper};
    simstruct& S = s.block_.record();
    const simstruct& root = *S.root;
    double* const states = s.block_.states(); // null when the block has none
    // The sample is the padded sample's first values.
    const std::span<const double> paddedSample = s.block_.paddedSample();
    double inputHeldUntil = s.inputHeldUntil_;
    // Tasks and input ports slower than the step count down to their hits.
    // What only a step off the common path reads (the input signal, the stop
    // request, the record's own slopes) is read from the session there, not
    // copied in here: a leg of one step (an FMU's) would pay for the copies.
    const bool countsDown = !s.taskHits_.empty() || (s.input_ != nullptr && !s.inputHolds_.empty());
    // A session without a recorder (the FMU's) records nothing and makes no
    // call for it: 8 instructions a step fewer than a call of the empty
    // recorder. A run recording every step makes the same test as before
    // (its Euler step +3 and RK4 through slots −3, as the registers fall).
    SampleObserver* const recorder = s.recorder_;
    const bool recordsEveryStep = s.settings_.recordEvery == 1 && recorder != nullptr;

    std::span<const double> sample() const { return paddedSample.first(loop.sampleSize_); }

    bool run(int leg, std::int64_t count) {
        // The record points at the states and the first stage's slopes; a
        // method of one stage never points it anywhere else. Once the steps
        // end, it has its own arrays back.
        S.contStates = states;
        if (states != nullptr) {
            S.derivatives = stepper.firstSlopes();
        }
        const bool wentThrough = steps(leg, count);
        s.inputHeldUntil_ = inputHeldUntil;
        S.contStates = states;
        S.derivatives = s.block_.derivatives();
        return wentThrough;
    }

    // The branch hints below lay the common path out straight; as a set they
    // take Euler through flags from 1.40 to 1.36 times the floor and RK4
    // through slots from 1.09 to 1.06 (StepLoop); no subset tried did as well.
    bool steps(int leg, std::int64_t count) {
        std::int64_t n = s.step_;
        double t = s.stepTime(n); // t0 + n*h, never accumulated
        if (leg == ENTER) {
            return beginStep(n, t);
        }
        // The host tested the sample the steps rest at (an FMU, at the end of
        // its last communication step): the first step takes it as it is. A
        // step of its own, so that the steps after it test at no cost: 4 % of
        // an FMU's step of one internal step.
        if (leg == CONTINUE && count > 0) {
            if (!finishStep<false>(n, t) || !integrate()) {
                return false;
            }
            t = s.stepTime(++n);
            if (!beginStep(n, t)) {
                return false;
            }
            --count;
        }
        for (const std::int64_t end = n + count; n < end;) {
            if (!finishStep(n, t) || !integrate()) {
                return false;
            }
            t = s.stepTime(++n);
            if (!beginStep(n, t)) {
                return false;
            }
        }
        if (leg == FINISH) {
            return finishStep(n, t);
        }
        return true;
    }

    // Step n up to its outputs: the hits, the held inputs, outputs.
    bool beginStep(std::int64_t n, double t) {
        s.step_ = n;
        // Outputs see the step's own states, as does the first stage; the
        // stages after it point the record elsewhere. Where derivatives points
        // before a stage does not matter: it is the stages' to write.
        if constexpr (Stepper::STAGES > 1) {
            S.contStates = states;
        }
        if (countsDown) [[unlikely]] {
            s.countTaskHits();
            s.sampleHeldInputs(t);
        }
        holdSteadyInputs(t);
        s.callAt_ = BlockSession::AT_OUTPUTS;
        calls.outputs(S);
        return returned(FLAG_OUTPUTS, t);
    }

    // A signal that stands still is sampled again only once it moves.
    void holdSteadyInputs(double t) {
        if (t >= inputHeldUntil) [[unlikely]] {
            const InputSignal::Held held = s.input_->heldFrom(t);
            inputHeldUntil = held.until;
            for (double& v : s.steadyInputs_) {
                v = held.value;
            }
        }
    }

    // The rest of step n: update, the sample's check (unless it was tested
    // already) and its record.
    template <bool TestsSample = true> bool finishStep(std::int64_t n, double t) {
        if (loop.callsUpdate_) [[likely]] {
            s.callAt_ = BlockSession::AT_UPDATE;
            calls.update(S);
            if (!returned(FLAG_UPDATE, t)) {
                return false;
            }
        }
        return (!TestsSample || checkSample(n, t)) && record(t) && lookOutside(n);
    }

    // Every step's sample (inputs, outputs and states) is checked for NaN and
    // ±inf, recorded or not, before anyone records it. The sum is taken
    // whether or not the session checks: cheaper than a branch around it.
    bool checkSample(std::int64_t n, double t) {
        if (!quadsSumToFinite(paddedSample)) [[unlikely]] {
            return !loop.checksFinite_ ||
                   s.sampleFinite(sample(), t, n == 0 ? nullptr : stepper.lastSlopes());
        }
        return true;
    }

    bool record(double t) {
        if (recordsEveryStep || (recorder != nullptr && s.recordHits_.next())) [[likely]] {
            try {
                recorder->sample(t, sample());
            } catch (...) {
                s.hostFault_ = std::current_exception(); // the host's own, not the module's
                throw;
            }
        }
        return true;
    }

    // A stop asked for from outside is looked at as often as progress is
    // reported: it ends the steps within microseconds, at a sample.
    bool lookOutside(std::int64_t n) {
        if (n % PROGRESS_EVERY == 0) [[unlikely]] {
            // Memory the block takes with mxCalloc lives until its call
            // returns; in one frame, it is given back every so often instead.
            mexhostReleaseCallMemory();
            if (s.progress_ != nullptr) {
                s.reportProgress(n);
            }
            return !s.stopRequested();
        }
        return true;
    }

    // The solver's stages, from the step's states to the next step's.
    bool integrate() {
        if (states != nullptr) [[likely]] {
            s.callAt_ = BlockSession::AT_DERIVATIVES;
            return stepper.step(derivatives, states);
        }
        return true;
    }

    // After a step call: true to go on, false once the block reported. Traced,
    // every call is reported to the trace; untraced, only one that reported.
    bool returned(std::int32_t flag, double t) {
        if (!Traced && root.errorStatus == nullptr) [[likely]] {
            return true;
        }
        return s.reported(flag, t);
    }
};

std::unique_ptr<StepRunner> makeStepRunner(BlockSession& session, const SolverInfo& solver,
                                           bool slots) {
    HostBlock& block = session.block();
    const auto states = static_cast<std::size_t>(block.numContStates());
    const double h = session.settings().step;
    std::unique_ptr<StepRunner> runner;
    withSolver(solver, [&]<class Solver>(Solver) {
        auto make = [&]<class Stepper>(Stepper stepper) {
            if (slots) {
                runner = std::make_unique<StepLoop<SlotStepCalls, Stepper>>(
                    session, SlotStepCalls{}, std::move(stepper));
            } else {
                runner = std::make_unique<StepLoop<FlagStepCalls, Stepper>>(
                    session, FlagStepCalls{block}, std::move(stepper));
            }
        };
        // A block of the state count the module's block has gets a stepper made
        // for it, whose state loops have a known length and whose slopes live
        // in the stepper: 60 to 66 instructions fewer per RK4 step (FMU and
        // `blockhost run` alike), 11 per Euler step. Other counts take the
        // stepper of any count.
        constexpr std::size_t stages = Solver::tableau.stages;
        if (states == FIXED_STATES) {
            make(ExplicitRungeKutta<stages, FIXED_STATES>(Solver::tableau, states, h));
        } else {
            make(StepperOf<Solver>(Solver::tableau, states, h));
        }
    });
    return runner;
}
