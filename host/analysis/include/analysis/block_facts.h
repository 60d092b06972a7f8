// What a block is, as a host learns it by opening and starting it: its ports
// and their widths, which input ports feed straight through to the outputs,
// its states, its sample times, the dialog parameters it expects, its options
// word bit by bit, and the checksum words a start writes.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/module.h"
#include "sim/task_schedule.h"

struct PortFacts {
    std::int32_t width = 0;
    SampleTime sampleTime{0.0, 0.0};
    std::uint32_t flags = 0; // the port record's flags word, as the block left it
    // Input ports: whether moving this port's input moves an output at the
    // initial states; unknown when the block did not start.
    std::optional<bool> directFeedthrough;
};

struct OptionBit {
    int bit = 0;
    std::uint32_t value = 0;
    std::string name;
};

struct BlockFacts {
    std::vector<PortFacts> inputs;
    std::vector<PortFacts> outputs;
    std::int32_t continuousStates = 0;
    std::int32_t discreteStates = 0; // this record layout carries none
    std::vector<SampleTime> sampleTimes;
    std::int32_t dialogParamsExpected = 0;
    std::int32_t dialogParamsGiven = 0; // what this host passes
    std::uint32_t options = 0;
    std::vector<OptionBit> optionBits; // the bits set in `options`, lowest first
    bool started = false;
    std::string startRefusal; // the block's report when it refused to start
    std::array<std::uint32_t, 4> checksum{};
    std::vector<double> initialStates;
    std::string probeFailure;    // why feedthrough could not be measured, if it could not
    std::string terminateReport; // what terminate reported, if anything
};

// The name of option bit `bit` (0 to 31).
std::string optionBitName(int bit);

// Opens the block, reads what it declared, starts it, reads the checksum and
// the initial states, measures feedthrough and terminates it. Throws
// AnalysisFailure when the block cannot even be opened; a block that fails
// later has that said in the facts.
BlockFacts describeBlock(const Module& module, const std::string& modelName);
