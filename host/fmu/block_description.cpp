/*
 * Learns what a block looks like by running it once, then turns that into a text token and a
 * numbered list of variables. describeBlock opens a session, starts it with the settings of
 * fmuStepping, copies the checksum, widths, feedthrough flags and state count, and terminates it;
 * a failure along the way leaves an error text instead of a description. A VariableMap built from
 * the description fixes which value reference means which signal, and name() derives each
 * variable's text from the same numbering.
 */
#include "fmu/block_description.h"

#include <cstdio>

#include "fmu/number_text.h"
#include "sim/block_session.h"
#include "sim/flag_names.h"
#include "solvers/runge_kutta4.h"
#include "solvers/solver_table.h"

std::int32_t BlockDescription::inputCount() const {
    std::int32_t n = 0;
    for (const std::int32_t w : inputWidths) {
        n += w;
    }
    return n;
}

std::int32_t BlockDescription::outputCount() const {
    std::int32_t n = 0;
    for (const std::int32_t w : outputWidths) {
        n += w;
    }
    return n;
}

// Splits the four checksum words into GUID groups: 12345678, 9ABCDEF0, 11112222 and 33334444 (hex)
// give {12345678-9ABC-DEF0-1111-222233334444}. That is 38 characters and the terminator, so the
// buffer of 40 holds it.
std::string BlockDescription::token() const {
    char text[40];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%04X-%04X%08X}",
                  static_cast<unsigned>(checksum[0]), static_cast<unsigned>(checksum[1] >> 16),
                  static_cast<unsigned>(checksum[1] & 0xFFFFu),
                  static_cast<unsigned>(checksum[2] >> 16),
                  static_cast<unsigned>(checksum[2] & 0xFFFFu), static_cast<unsigned>(checksum[3]));
    return text;
}

// A report from the block itself wins, because it names the method, flag and time; the outcome's
// own message serves where the block reported nothing.
std::string blockProblem(const RunOutcome& outcome) {
    if (!outcome.report) {
        return outcome.message;
    }
    const BlockReport& report = *outcome.report;
    return report.text + " (from the block's " + methodNameOfFlag(report.flag) + ", flag " +
           std::to_string(report.flag) + ", at t = " + shortestNumberText(report.time) + ")";
}

// Shared by describeBlock and CoSimInstance::startSession, so the block is described under the
// same solver and checks it later runs with.
StepSettings fmuStepping(double step, double start) {
    StepSettings stepping;
    stepping.solver = findSolver(RungeKutta4Solver::info.name);
    stepping.step = step;
    stepping.start = start;
    stepping.checkFinite = true;
    stepping.calls = CallPath::Slots;
    return stepping;
}

DescribeResult describeBlock(const Module& module, std::optional<double> step) {
    DescribeResult result;
    BlockSession session(module, FMU_MODEL_IDENTIFIER);
    const RunOutcome opened = session.open();
    if (!opened.ok()) {
        result.error = blockProblem(opened);
        return result;
    }
    // A step given by the caller wins; the block's fastest discrete period is asked for only
    // without one.
    if (!step) {
        step = session.fastestDiscretePeriod();
    }
    if (!step) {
        result.error = "the block has no discrete sample time to step at";
        return result;
    }
    const RunOutcome started = session.start(fmuStepping(*step, 0.0), rungeKutta4StepsThroughSlots);
    if (!started.ok()) {
        result.error = blockProblem(started);
        return result;
    }
    BlockDescription d;
    d.step = *step;
    const simstruct& S = session.block().record();
    for (std::size_t i = 0; i < d.checksum.size(); ++i) {
        d.checksum[i] = sizesWord(&S, SIZES_CHECKSUM_0 + static_cast<std::int32_t>(i));
    }
    const SampleShape& shape = session.shape();
    d.inputWidths = shape.inputWidths;
    d.outputWidths = shape.outputWidths;
    for (int p = 0; p < session.numInputPorts(); ++p) {
        d.directFeedthrough.push_back(session.block().directFeedthrough(p));
    }
    d.states = shape.states;
    // The description is handed over only after terminate() gave no report, so a block that fails
    // on terminating counts as not described.
    if (std::optional<BlockReport> report = session.terminate()) {
        RunOutcome terminated;
        terminated.report = std::move(report);
        result.error = blockProblem(terminated);
        return result;
    }
    result.description = d;
    return result;
}

// The index in kinds_ is the value reference: time is 0, then inputs, outputs and states. Input
// widths {2, 1}, one output and one state give u1[1], u1[2], u2, y and x0 the references 1 to 5.
VariableMap::VariableMap(const BlockDescription& d)
    : inputWidths_(d.inputWidths), outputWidths_(d.outputWidths) {
    kinds_.push_back({VariableKind::Time, 0, 0});
    for (std::size_t p = 0; p < d.inputWidths.size(); ++p) {
        for (int e = 0; e < d.inputWidths[p]; ++e) {
            // Must come before the push_back below: the size is still the reference the new entry
            // is about to get.
            if (p < d.directFeedthrough.size() && d.directFeedthrough[p]) {
                directInputs_.push_back(static_cast<std::uint32_t>(kinds_.size()));
            }
            kinds_.push_back({VariableKind::Input, static_cast<int>(p), e});
        }
    }
    for (std::size_t p = 0; p < d.outputWidths.size(); ++p) {
        for (int e = 0; e < d.outputWidths[p]; ++e) {
            kinds_.push_back({VariableKind::Output, static_cast<int>(p), e});
        }
    }
    for (int i = 0; i < d.states; ++i) {
        kinds_.push_back({VariableKind::State, 0, i});
    }
}

// Ports and elements count from 1, states from 0. The port number appears only with several ports
// and the index only on a port wider than 1: with widths {3, 1}, element 1 of port 0 is "u1[2]"
// and port 1 is "u2".
std::string VariableMap::name(std::uint32_t valueReference) const {
    const VariableKind k = at(valueReference);
    auto portName = [&k](const char* base, const std::vector<std::int32_t>& widths) {
        std::string name = base;
        if (widths.size() > 1) {
            name += std::to_string(k.port + 1);
        }
        if (widths[static_cast<std::size_t>(k.port)] > 1) {
            name += '[';
            name += std::to_string(k.element + 1);
            name += ']';
        }
        return name;
    };
    switch (k.kind) {
    case VariableKind::Time:
        return "time";
    case VariableKind::Input:
        return portName("u", inputWidths_);
    case VariableKind::Output:
        return portName("y", outputWidths_);
    case VariableKind::State:
        return std::string("x").append(std::to_string(k.element));
    case VariableKind::None:
        break;
    }
    return "";
}
