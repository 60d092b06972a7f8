// A host-side block record with everything a block of this shape needs: ports,
// states, derivatives, sample times, hits and a port-method table.
#pragma once

#include <array>
#include <cstring>

#include "simstruct.h"

// Builds one block record that owns all its storage: the constructor points the pointers of S and
// run at sibling members, so a test can set u or a state and read y back through the record. Since
// those pointers lead into the object itself, it can be neither copied nor moved. Two free helpers
// turn a double into its 64 bits and back.
struct HostRecord {
    simstruct S{};
    runInfo run{};
    portMethods ports{};
    std::array<inputPortInfo, 1> inputs{};
    std::array<outputPortInfo, 1> outputs{};
    std::array<double, 2> states{};
    std::array<double, 2> derivs{};
    std::array<double, 2> periods{};
    std::array<double, 2> offsets{};
    std::array<std::int32_t, 2> hits{1, 1};
    double u = 0.0;
    const double* uPtrs[1] = {&u};
    double y = 0.0;

    HostRecord() {
        S.modelName = "Zavik_sf";
        S.path = "Zavik_sf";
        S.root = &S;
        S.runInfo = &run;
        S.portMethods = &ports;
        S.inputPorts = inputs.data();
        S.outputPorts = outputs.data();
        S.contStates = states.data();
        S.derivatives = derivs.data();
        S.sampleTimes = periods.data();
        S.offsetTimes = offsets.data();
        run.sampleHits = hits.data();
        run.fixedStepSize = 0.001;
        inputs[0].signalPtrs = uPtrs;
        outputs[0].signal = &y;
    }
    HostRecord(const HostRecord&) = delete;
    HostRecord& operator=(const HostRecord&) = delete;
};

inline std::uint64_t bitsOf(double value) {
    std::uint64_t bits = 0;
    // Copying the bytes keeps the sign of zero and a NaN's payload, which comparing doubles would
    // miss.
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

inline double fromBits(std::uint64_t bits) {
    double value = 0.0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}
