/*
 * Drives one block session through opening, start, evaluation at chosen points and termination. A
 * failed outcome becomes a thrown AnalysisFailure everywhere except in tryStart, which hands it
 * back so that the caller can decide. The order matters: the start takes its step from the sample
 * times that opening collects, and the recorded initial states are filled only once start and
 * initial conditions have both succeeded.
 */
#include "analysis/block_probe.h"

#include <fmt/format.h>

#include <cmath>

#include "analysis/analysis_failure.h"
#include "sim/message_text.h"
#include "sim/sample_columns.h"
#include "solvers/solver_table.h"

namespace {

// The step a block with continuous sample times alone is started with.
constexpr double CONTINUOUS_BLOCK_STEP = 1e-3;

// An empty span gives "()", and the values 1 and 2.5 give "(1, 2.5)".
std::string listed(std::span<const double> values) {
    std::string text;
    for (const double v : values) {
        text += fmt::format("{}{}", text.empty() ? "" : ", ", v);
    }
    return "(" + text + ")";
}

} // namespace

BlockProbe::BlockProbe(const Module& module, std::string modelName)
    : session_(module, std::move(modelName)) {}

void BlockProbe::open() {
    const RunOutcome outcome = session_.open(0.0);
    if (!outcome.ok()) {
        throw AnalysisFailure::of(outcome);
    }
}

RunOutcome BlockProbe::tryStart(double time) {
    StepSettings settings;
    settings.solver = findSolver(DEFAULT_SOLVER);
    settings.step = session_.fastestDiscretePeriod().value_or(CONTINUOUS_BLOCK_STEP);
    settings.start = time;
    RunOutcome outcome = session_.start(settings);
    // Initial conditions run only after a successful start, so the outcome returned is that of the
    // first stage to fail.
    if (outcome.ok()) {
        outcome = session_.initialConditions();
    }
    if (outcome.ok()) {
        const std::span<const double> states = session_.states();
        initialStates_.assign(states.begin(), states.end());
    }
    return outcome;
}

void BlockProbe::start(double time) {
    const RunOutcome outcome = tryStart(time);
    if (!outcome.ok()) {
        throw AnalysisFailure::of(outcome);
    }
}

BlockProbe::Values BlockProbe::evaluate(double time, std::span<const double> states,
                                        std::span<const double> inputs) {
    Values values;
    // Both buffers get their full size first, because the session writes through spans, which
    // cannot grow.
    values.outputs.resize(shape().outputValues());
    values.slopes.resize(states.size());
    const RunOutcome outcome =
        session_.evaluate(time, states, inputs, values.outputs, values.slopes);
    if (!outcome.ok()) {
        throw AnalysisFailure::of(outcome);
    }
    const std::vector<std::string> names = sampleValueNames(shape());
    // Names run inputs, outputs, states. With one input and two outputs, the outputs start at name
    // 1 and the states at name 3.
    auto check = [&](std::span<const double> got, std::size_t firstName, const char* what) {
        for (std::size_t i = 0; i < got.size(); ++i) {
            if (!std::isfinite(got[i])) {
                throw AnalysisFailure(
                    AnalysisFailure::Cause::Block,
                    fmt::format("the block's {} {} is {} at t = {}, x = {}, u = {}", what,
                                names[firstName + i], got[i], time, listed(states),
                                listed(inputs)));
            }
        }
    };
    check(values.outputs, shape().inputValues(), "output");
    // The slopes are named after their states.
    check(values.slopes, shape().inputValues() + shape().outputValues(), "slope of");
    return values;
}

void BlockProbe::finish() {
    // An empty optional means that terminate had nothing to report.
    if (const std::optional<BlockReport> report = session_.terminate()) {
        throw AnalysisFailure::of(blockReportOutcome(*report));
    }
}
