#include "fmu/block_description.h"

#include <cstdio>

#include "sim/host_block.h"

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

std::string BlockDescription::token() const {
    char text[40];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%04X-%04X%08X}",
                  static_cast<unsigned>(checksum[0]), static_cast<unsigned>(checksum[1] >> 16),
                  static_cast<unsigned>(checksum[1] & 0xFFFFu),
                  static_cast<unsigned>(checksum[2] >> 16),
                  static_cast<unsigned>(checksum[2] & 0xFFFFu), static_cast<unsigned>(checksum[3]));
    return text;
}

namespace {

std::string reported(HostBlock& block, const char* what) {
    const char* text = block.errorStatus();
    return std::string(what) + ": " + (text != nullptr ? text : "");
}

} // namespace

DescribeResult describeBlock(const Module& module, std::optional<double> step) {
    DescribeResult result;
    HostBlock block(module, FMU_MODEL_IDENTIFIER);
    if (auto raised = block.firstCall()) {
        result.error = "the block's first call failed: " + *raised;
        return result;
    }
    BlockDescription d;
    auto terminate = [&block] {
        block.clearErrorStatus();
        block.callFlag(FLAG_TERMINATE);
    };
    if (block.errorStatus() != nullptr) {
        result.error = reported(block, "the block's first call reported");
    } else if (auto problem = block.allocate()) {
        result.error = "the block declared what an FMU cannot give: " + *problem;
    }
    if (!result.error.empty()) {
        terminate();
        return result;
    }
    simstruct& S = block.record();
    S.sizes[SIZES_HOST_INT_ARG] = 0;
    block.callFlag(FLAG_INITIALIZE_SAMPLE_TIMES);
    if (block.errorStatus() != nullptr) {
        result.error = reported(block, "the block's sample times failed");
        terminate();
        return result;
    }
    std::optional<double> fastest = step;
    for (int i = 0; i < block.numSampleTimes() && !step; ++i) {
        const double period = block.sampleTimes()[i];
        if (period > 0.0 && (!fastest || period < *fastest)) {
            fastest = period;
        }
    }
    if (!fastest) {
        result.error = "the block has no discrete sample time to step at";
        terminate();
        return result;
    }
    d.step = *fastest;
    block.run().fixedStepSize = d.step;
    block.run().variableStepSolver = 0;
    if (S.modelMethods.mdlStart != nullptr) {
        block.callFlag(FLAG_START);
        if (block.errorStatus() != nullptr) {
            result.error = reported(block, "the block refused to start");
            terminate();
            return result;
        }
    }
    for (int i = 0; i < 4; ++i) {
        d.checksum[static_cast<std::size_t>(i)] = sizesWord(&S, SIZES_CHECKSUM_0 + i);
    }
    for (int p = 0; p < block.numInputPorts(); ++p) {
        d.inputWidths.push_back(block.inputWidth(p));
    }
    for (int p = 0; p < block.numOutputPorts(); ++p) {
        d.outputWidths.push_back(block.outputWidth(p));
    }
    d.states = block.numContStates();
    terminate();
    if (block.errorStatus() != nullptr) {
        result.error = reported(block, "the block's terminate reported");
        return result;
    }
    result.description = d;
    return result;
}

VariableMap::VariableMap(const BlockDescription& d)
    : inputWidths_(d.inputWidths), outputWidths_(d.outputWidths) {
    kinds_.push_back({VariableKind::Time, 0, 0});
    for (std::size_t p = 0; p < d.inputWidths.size(); ++p) {
        for (int e = 0; e < d.inputWidths[p]; ++e) {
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
