// The FMU state of an instance: saved in every state the standard allows,
// checked field by field before it is used, and restored with the instance
// taken back to the state, time and values it was saved with. A state saved
// in step mode is restored into a step-mode instance by moving its session;
// any other is restored into a fresh session driven through its lifecycle to
// the saved state, so that the block's own storage is always its own: its
// outputs method rebuilds it at the restored point.
#include <algorithm>
#include <cmath>

#include "fmu/cosim_instance.h"

namespace {

bool allFinite(const std::vector<double>& values) {
    return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

std::string count(std::size_t n, const char* what) {
    return std::to_string(n) + " " + what;
}

} // namespace

FmiStatus CoSimInstance::getState(FmuSnapshot*& snapshot) {
    if (!hasPorts()) {
        return refuse("getting the FMU state: the block has no values to save");
    }
    std::unique_ptr<FmuSnapshot> made;
    if (snapshot == nullptr) {
        made = std::make_unique<FmuSnapshot>();
    }
    FmuSnapshot& s = snapshot != nullptr ? *snapshot : *made;
    s.version = version_;
    s.token = description_.checksum;
    s.step = description_.step;
    s.mode = mode_;
    const bool started = session_->isStarted();
    s.steps = started ? session_->step() : 0;
    s.start = started ? session_->settings().start : start_;
    const std::span<const double> states = session_->states();
    s.states.assign(states.begin(), states.end());
    s.inputs.clear();
    for (int p = 0; p < session_->numInputPorts(); ++p) {
        const std::span<const double> in = session_->inputValues(p);
        s.inputs.insert(s.inputs.end(), in.begin(), in.end());
    }
    s.outputs.clear();
    for (int p = 0; p < session_->numOutputPorts(); ++p) {
        const std::span<const double> out = std::as_const(*session_).outputValues(p);
        s.outputs.insert(s.outputs.end(), out.begin(), out.end());
    }
    if (made != nullptr) {
        snapshot = made.release();
    }
    return FmiStatus::OK;
}

std::optional<std::string> CoSimInstance::unfit(const FmuSnapshot& s) const {
    if (s.version != version_) {
        return std::string("it was saved by the FMI ") +
               (s.version == FmiVersion::Two ? "2.0" : "3.0") + " FMU, this is the FMI " +
               (version_ == FmiVersion::Two ? "2.0" : "3.0") + " one";
    }
    if (s.token != description_.checksum || s.step != description_.step) {
        return "it belongs to another FMU (another block or internal step)";
    }
    if (s.states.size() != static_cast<std::size_t>(description_.states) ||
        s.inputs.size() != static_cast<std::size_t>(description_.inputCount()) ||
        s.outputs.size() != static_cast<std::size_t>(description_.outputCount())) {
        return "it holds " + count(s.states.size(), "states") + ", " +
               count(s.inputs.size(), "inputs") + " and " + count(s.outputs.size(), "outputs") +
               "; this FMU has " + count(static_cast<std::size_t>(description_.states), "states") +
               ", " + count(static_cast<std::size_t>(description_.inputCount()), "inputs") +
               " and " + count(static_cast<std::size_t>(description_.outputCount()), "outputs");
    }
    if (!grid_.representable(s.start)) {
        return "its start time is not a time this FMU can step from";
    }
    // The bound on the start time and on the end keeps the step count far
    // from the range of an int64: start + steps*step cannot overflow.
    if (s.steps < 0 ||
        !grid_.representable(s.start + static_cast<double>(s.steps) * description_.step)) {
        return "its step count " + std::to_string(s.steps) +
               " is not one this FMU can reach from its start time";
    }
    if (s.steps != 0 && (s.mode == FmuMode::Instantiated || s.mode == FmuMode::Initialization)) {
        return "it was saved before the first step yet counts " + std::to_string(s.steps) +
               " steps";
    }
    if (!allFinite(s.states) || !allFinite(s.inputs) || !allFinite(s.outputs)) {
        return "it holds a value that is NaN or infinite";
    }
    return std::nullopt;
}

FmiStatus CoSimInstance::setState(const FmuSnapshot& s) {
    if (std::optional<std::string> why = unfit(s)) {
        return refuse("the FMU state cannot be restored: " + *why);
    }
    if (mode_ != FmuMode::Step || s.mode != FmuMode::Step) {
        return restoreAnew(s);
    }
    if (auto problem = session_->moveTo(s.start, s.steps)) {
        return refuse("the FMU state cannot be restored: " + *problem);
    }
    putValues(s.states, s.inputs, s.outputs);
    const RunOutcome resumed = session_->resume();
    if (!resumed.ok()) {
        return failed(resumed);
    }
    putValues({}, {}, s.outputs); // the outputs the importer saw when it saved the state
    return FmiStatus::OK;
}

FmiStatus CoSimInstance::restoreAnew(const FmuSnapshot& s) {
    session_.reset(); // terminates the block once the first call has succeeded
    start_ = s.start;
    if (prepare() != FmiStatus::OK) {
        return FmiStatus::Error;
    }
    if (s.mode == FmuMode::Instantiated) {
        putValues({}, s.inputs, {});
        return FmiStatus::OK;
    }
    if (startSession() != FmiStatus::OK) {
        return FmiStatus::Error;
    }
    if (s.mode == FmuMode::Initialization) {
        putValues(s.states, s.inputs, s.outputs);
        enterMode(FmuMode::Initialization);
        return FmiStatus::OK;
    }
    RunOutcome outcome = session_->enter();
    if (!outcome.ok()) {
        return failed(outcome);
    }
    if (auto problem = session_->moveTo(s.start, s.steps)) {
        return refuse("the FMU state cannot be restored: " + *problem);
    }
    putValues(s.states, s.inputs, s.outputs);
    outcome = session_->resume();
    if (!outcome.ok()) {
        return failed(outcome);
    }
    putValues({}, {}, s.outputs);
    enterMode(FmuMode::Step);
    if (s.mode == FmuMode::Terminated) {
        return terminate();
    }
    if (s.mode == FmuMode::Error) {
        enterMode(FmuMode::Error); // as it was: only what the standard allows after an error
    }
    return FmiStatus::OK;
}
