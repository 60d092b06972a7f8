#include "sim/simulation.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <exception>
#include <string>

#include "sim/message_text.h"
#include "solvers/solver_table.h"

namespace {

// More steps than this and t0 + n*h no longer tells steps apart.
constexpr double MAX_STEPS = 1e15;

RunOutcome hostError(std::string message) {
    RunOutcome outcome;
    outcome.status = RunStatus::HostError;
    outcome.message = std::move(message);
    return outcome;
}

std::optional<std::string> checkSettings(const RunSettings& s) {
    if (findSolver(s.solver) == nullptr) {
        std::string names;
        for (const SolverInfo& solver : solverTable()) {
            names += fmt::format("{}{} ({})", names.empty() ? "" : ", ", solver.name, solver.alias);
        }
        return fmt::format("unknown solver '{}'; choose one of {}", s.solver, names);
    }
    // An absent step passes, since resolvePlan can take it from the block's sample times. NaN and
    // infinity fail isfinite.
    if (s.step && !(std::isfinite(*s.step) && *s.step > 0.0)) {
        return fmt::format("the step must be a finite number greater than 0, not {}", *s.step);
    }
    if (!std::isfinite(s.start) || !std::isfinite(s.stop)) {
        return fmt::format("start ({}) and stop ({}) must be finite", s.start, s.stop);
    }
    // Equal times pass this check; only a stop before the start is refused.
    if (s.stop < s.start) {
        return fmt::format("the stop time {} lies before the start time {}", s.stop, s.start);
    }
    if (s.outputInterval && !(std::isfinite(*s.outputInterval) && *s.outputInterval > 0.0)) {
        return fmt::format("the output interval must be a finite number greater than 0, not {}",
                           *s.outputInterval);
    }
    return std::nullopt;
}

} // namespace

Simulation::Simulation(const Module& module, std::string modelName)
    : session_(module, std::move(modelName)) {}

Simulation::~Simulation() = default;

RunOutcome Simulation::run(const RunSettings& settings) {
    RunOutcome outcome;
    bool begun = false;
    try {
        // Returns before the session is opened, so there is nothing to end or terminate yet.
        if (auto problem = checkSettings(settings)) {
            return hostError(*problem);
        }
        outcome = session_.open(settings.start);
        if (outcome.ok()) {
            outcome = startBlock(settings);
        }
        if (outcome.ok()) {
            // Set before begin() is called, so that if one observer's begin() throws, those
            // already begun still get their end().
            begun = true;
            everyObserver().begin(plan_);
            outcome = steps();
        }
    } catch (const std::exception& e) {
        // Starts a fresh outcome, dropping the one held so far; the ending steps below still run.
        outcome = hostError(fmt::format("the host failed: {}", e.what()));
    }
    if (begun) {
        everyObserver().end();
    }
    // Added ahead of terminate(), which may append its own report to the same message.
    if (outcome.status == RunStatus::NonFinite) {
        outcome.message += " (--allow-nonfinite lets the run go on)";
    }
    terminate(outcome);
    return outcome;
}

namespace {

// The time origin + n*h as a user types it: the shortest decimal that is that
// whole number of steps (1.001, where the sum is 1.0010000000000001).
std::string onGrid(double origin, double h, double n) {
    const double exact = origin + n * h;
    for (int digits = 1; digits < 17; ++digits) {
        const std::string text = fmt::format("{:.{}g}", exact, digits);
        double typed = 0.0;
        std::from_chars(text.data(), text.data() + text.size(), typed);
        const auto steps = wholeMultiple(typed - origin, h);
        if (steps && static_cast<double>(*steps) == n) {
            return fmt::format("{}", typed);
        }
    }
    return fmt::format("{}", exact);
}

} // namespace

// The step, the output interval and the number of steps, from the settings
// and the block's sample times; a settings error when they do not fit.
std::optional<RunOutcome> Simulation::resolvePlan(const RunSettings& settings) {
    solver_ = findSolver(settings.solver);
    const std::optional<double> fastest = session_.fastestDiscretePeriod();
    if (!settings.step && !fastest) {
        return hostError("the block has no discrete sample time to take the step from; give "
                         "the step");
    }
    const double h = settings.step ? *settings.step : *fastest;
    const double interval = settings.outputInterval ? *settings.outputInterval : h;
    const auto intervalSteps = wholeMultiple(interval, h);
    if (!intervalSteps && !(std::fabs(interval / h) <= MAX_STEPS)) {
        // No nearest whole numbers of steps to name: past 2^53 steps they are
        // the interval itself.
        return hostError(fmt::format("the output interval {} is more steps of {} than this host "
                                     "takes (at most {:g})",
                                     interval, h, MAX_STEPS));
    }
    if (!intervalSteps || *intervalSteps < 1) {
        const double below = std::max(1.0, std::floor(interval / h));
        return hostError(fmt::format("the output interval {} is not a whole number of steps of "
                                     "{}; the nearest are {} and {}",
                                     interval, h, onGrid(0.0, h, below),
                                     onGrid(0.0, h, below + 1)));
    }
    const double span = settings.stop - settings.start;
    if (!(span / h <= MAX_STEPS)) {
        return hostError(
            fmt::format("{} s in steps of {} is more steps than this host takes", span, h));
    }
    const auto wholeSteps = wholeMultiple(span, h);
    if (!wholeSteps) {
        const double below = std::floor(span / h);
        return hostError(fmt::format("the stop time {} is not a whole number of steps of {} from "
                                     "the start {}; the nearest are {} and {}",
                                     settings.stop, h, settings.start,
                                     onGrid(settings.start, h, below),
                                     onGrid(settings.start, h, below + 1)));
    }
    const std::int64_t steps = *wholeSteps;
    plan_.solver = solver_->name;
    plan_.step = h;
    plan_.outputInterval = interval;
    plan_.start = settings.start;
    plan_.stop = settings.stop;
    plan_.steps = steps;
    // The final time is recorded too when the interval does not divide the span.
    plan_.samples = steps / *intervalSteps + 1 + (steps % *intervalSteps != 0 ? 1 : 0);
    plan_.shape = session_.shape();
    samplePeriod_ = *intervalSteps;
    return std::nullopt;
}

RunOutcome Simulation::startBlock(const RunSettings& settings) {
    if (auto problem = resolvePlan(settings)) {
        return *problem;
    }
    if (input_ != nullptr) {
        input_->alignTo(settings.start, plan_.step);
        // A value before the input's first would be made up, not read.
        if (const std::optional<double> first = input_->firstTime();
            first && *first > settings.start) {
            return hostError(fmt::format("the input starts at t = {} s, after the run's start "
                                         "t = {} s; it needs a row at or before the start",
                                         *first, settings.start));
        }
    }
    if (planListener_) {
        planListener_(plan_);
    }
    StepSettings stepping;
    stepping.solver = solver_;
    stepping.step = plan_.step;
    stepping.start = settings.start;
    stepping.variableStepSolver = settings.variableStepSolver;
    stepping.calls = settings.calls;
    stepping.checkFinite = !settings.allowNonFinite;
    stepping.recordEvery = stepObservers_.empty() ? samplePeriod_ : 1;
    stepFanOut_.setEvery(samplePeriod_);
    RunOutcome outcome = session_.start(stepping);
    if (outcome.ok()) {
        outcome = session_.initialConditions();
    }
    if (outcome.ok() && !settings.initialStates.empty()) {
        const std::span<double> states = session_.states();
        if (states.size() != settings.initialStates.size()) {
            return hostError(fmt::format("the block has {} states; the initial states give {}",
                                         states.size(), settings.initialStates.size()));
        }
        std::copy(settings.initialStates.begin(), settings.initialStates.end(), states.begin());
    }
    // A signal of one input sample's width learns the input ports' period.
    if (outcome.ok() && input_ != nullptr) {
        const simstruct& S = session_.block().record();
        double period = plan_.step;
        for (int p = 0; p < session_.numInputPorts(); ++p) {
            period = std::max(period, S.inputPorts[p].sampleTime);
        }
        input_->sampledEvery(settings.start, period);
    }
    return outcome;
}

// Enter, advance and finish must follow in this order, as each goes on from where the last left
// the session; the first failure skips the rest.
RunOutcome Simulation::steps() {
    // One observer is called as it is; several through one that calls each.
    session_.setRecorder(!stepObservers_.empty()  ? &stepFanOut_
                         : observers_.empty()     ? nullptr
                         : observers_.size() == 1 ? observers_.front()
                                                  : &fanOut_);
    session_.setProgress(progress_, plan_.steps);
    RunOutcome outcome = session_.enter();
    if (outcome.ok()) {
        outcome = session_.advance(plan_.steps);
    }
    if (outcome.ok()) {
        outcome = session_.finish();
    }
    // With 10 steps and a period of 4, the last regular sample is step 8, so step 10 is recorded
    // here. When the period divides the steps, the final one has been recorded already.
    if (outcome.ok() && plan_.steps % samplePeriod_ != 0) {
        recordFinal(outcome);
    }
    // The step loop reports only at multiples of its own interval, so the full count is sent here
    // once the run has succeeded.
    if (outcome.ok() && progress_ != nullptr) {
        progress_->onProgress(plan_.steps, plan_.steps);
    }
    return outcome;
}

// The sample at the end of the span, when the output interval does not end
// there: the values as the last step left them, which finish() tested.
void Simulation::recordFinal(RunOutcome& outcome) {
    // Step observers saw the last step already; only the recorders lack it.
    fanOut_.sample(outcome.time, session_.sample());
}

// The observers of a run's beginning and end: the recorders, and the step
// observers when there are any.
SampleObserver& Simulation::everyObserver() {
    // begin() and end() must reach the same object, so stepObservers_ must not change between
    // empty and filled during a run.
    if (stepObservers_.empty()) {
        return fanOut_;
    }
    return stepFanOut_;
}

void Simulation::terminate(RunOutcome& outcome) {
    if (!session_.needsTerminate()) {
        return;
    }
    // Terminate counts as done even when the block reports an error from it.
    const std::optional<BlockReport> report = session_.terminate();
    outcome.terminated = true;
    if (!report) {
        return;
    }
    // A run that had completed now takes the report's status and message, keeping its step count
    // and time. A run that had already failed keeps its first cause, with the report added after
    // it.
    if (outcome.status == RunStatus::Completed) {
        RunOutcome failed = blockReportOutcome(*report);
        failed.stepsTaken = outcome.stepsTaken;
        failed.time = outcome.time;
        failed.terminated = true;
        outcome = failed;
    } else {
        outcome.message +=
            fmt::format("; terminate also reported: {}", printableMessage(report->text));
    }
}
