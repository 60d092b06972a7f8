/*
 * Opens a block through a probe and collects what it declares and how it behaves. Ports, sample
 * times and options are read from the live record before the start is tried; checksum, initial
 * states and feedthrough are gathered only once it has succeeded. The session is terminated last,
 * unless an exception has left the function earlier.
 */
#include "analysis/block_facts.h"

#include <fmt/format.h>

#include "analysis/analysis_failure.h"
#include "analysis/block_probe.h"

std::string optionBitName(int bit) {
    // The bit must be 0 to 31 for the shift to be defined; bit 8 gives 0x100 and bit 13 gives
    // 0x2000.
    const std::uint32_t value = 1u << bit;
    if (value == OPTION_BIT_8 || value == OPTION_BIT_11) {
        return fmt::format("declared by the block's sizes method (bit {})", bit);
    }
    if (value == OPTION_SET_BY_ENTRY) {
        return fmt::format("set by the entry's first call (bit {})", bit);
    }
    return fmt::format("bit {}", bit);
}

namespace {

// Whether the outputs move when input port `port` moves, from the initial
// states and zero inputs.
bool feedsThrough(BlockProbe& probe, const std::vector<double>& states, std::size_t first,
                  std::size_t width) {
    std::vector<double> inputs(probe.shape().inputValues(), 0.0);
    const std::vector<double> still = probe.evaluate(0.0, states, inputs).outputs;
    // Only this port's slice of the flat input vector is raised, all its elements at once: with
    // first 2 and width 3, elements 2 to 4.
    for (std::size_t i = first; i < first + width; ++i) {
        inputs[i] = 1.0;
    }
    return probe.evaluate(0.0, states, inputs).outputs != still;
}

} // namespace

BlockFacts describeBlock(const Module& module, const std::string& modelName) {
    BlockProbe probe(module, modelName);
    probe.open();
    BlockSession& session = probe.session();
    const simstruct& S = session.block().record();
    BlockFacts facts;
    for (int p = 0; p < session.numInputPorts(); ++p) {
        const inputPortInfo& info = S.inputPorts[p];
        facts.inputs.push_back(
            {session.inputWidth(p), {info.sampleTime, info.offsetTime}, info.flags, {}});
    }
    for (int p = 0; p < session.numOutputPorts(); ++p) {
        const outputPortInfo& info = S.outputPorts[p];
        facts.outputs.push_back(
            {session.outputWidth(p), {info.sampleTime, info.offsetTime}, info.flags, {}});
    }
    facts.continuousStates = session.numContStates();
    for (int i = 0; i < session.numSampleTimes(); ++i) {
        facts.sampleTimes.push_back(session.sampleTime(i));
    }
    facts.dialogParamsExpected = S.sizes[SIZES_NUM_DIALOG_PARAMS];
    facts.dialogParamsGiven = S.dialogParamCount;
    facts.options = sizesWord(&S, SIZES_OPTIONS);
    for (int bit = 0; bit < 32; ++bit) {
        // The shift binds tighter than `&`, so this tests a single bit: options of 0x2900 list
        // bits 8, 11 and 13.
        if ((facts.options >> bit & 1u) != 0) {
            facts.optionBits.push_back({bit, 1u << bit, optionBitName(bit)});
        }
    }

    const RunOutcome started = probe.tryStart(0.0);
    if (!started.ok()) {
        // A refusal that carries a report is a fact to record; a failed start without one ends the
        // description with an exception.
        if (!started.report) {
            throw AnalysisFailure::of(started);
        }
        facts.startRefusal = started.message;
    } else {
        facts.started = true;
        for (int w = 0; w < SIZES_CHECKSUM_COUNT; ++w) {
            facts.checksum[static_cast<std::size_t>(w)] = sizesWord(&S, SIZES_CHECKSUM_0 + w);
        }
        facts.initialStates = probe.initialStates();
        std::size_t first = 0;
        // Ports measured before a failure keep their answers, since each result is stored as it
        // arrives.
        try {
            for (PortFacts& port : facts.inputs) {
                const auto width = static_cast<std::size_t>(port.width);
                port.directFeedthrough = feedsThrough(probe, facts.initialStates, first, width);
                first += width;
            }
        } catch (const AnalysisFailure& e) {
            facts.probeFailure = e.what(); // the ports not measured stay unknown
        }
    }
    // Reached after a refused start and after a failed probe too; a report from terminate is kept
    // as a fact instead of being thrown.
    if (const std::optional<BlockReport> report = session.terminate()) {
        facts.terminateReport = blockReportOutcome(*report).message;
    }
    return facts;
}
