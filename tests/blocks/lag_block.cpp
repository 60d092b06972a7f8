// Test block of another shape than Zavik_sf, well-behaved under the protocol: a
// first-order lag dx/dt = (u - x)/T with T = 0.05 s, x(0) = 0, and two
// outputs, y0 = x continuous and y1 = x held at a discrete sample time of
// 0.01 s. The held value lives in storage that start makes
// and terminate frees; with LAG_BLOCK_LEAK=1 terminate forgets to free it, a
// leak the check battery must find.
#include <cstdlib>

#include "block_entry.h"
#include "block_kit.h"

namespace {

constexpr double TIME_CONSTANT = 0.05;
constexpr double HOLD_PERIOD = 0.01;
constexpr double HOLD_OFFSET = 0.0;

struct Storage {
    double held;
};

Storage* storageOf(simstruct* S) {
    return static_cast<Storage*>(S->userData);
}

void sizes(simstruct* S) {
    S->sizes[SIZES_NUM_CONT_STATES] = 1;
    S->sizes[SIZES_NUM_SAMPLE_TIMES] = 2;
    S->sizes[SIZES_NUM_DIALOG_PARAMS] = 0;
    if (!declarePorts(S, 2, 1)) {
        return;
    }
    S->outputPorts[1].sampleTime = HOLD_PERIOD;
    S->outputPorts[1].offsetTime = HOLD_OFFSET;
}

void sampleTimes(simstruct* S) {
    S->sampleTimes[0] = 0.0;
    S->offsetTimes[0] = 0.0;
    S->sampleTimes[1] = HOLD_PERIOD;
    S->offsetTimes[1] = HOLD_OFFSET;
}

void conditions(simstruct* S) {
    S->contStates[0] = 0.0;
}

void start(simstruct* S) {
    auto* storage = static_cast<Storage*>(std::malloc(sizeof(Storage)));
    if (storage == nullptr) {
        setErrorStatus(S, "lag block: no memory for the held output");
        return;
    }
    storage->held = 0.0;
    S->userData = storage;
}

// Before start there is nothing held, and nothing is written.
void outputs(simstruct* S, std::int32_t) {
    const Storage* storage = storageOf(S);
    if (storage == nullptr) {
        return;
    }
    if (S->runInfo->sampleHits[0] != 0) {
        S->outputPorts[0].signal[0] = S->contStates[0];
    }
    if (S->runInfo->sampleHits[1] != 0) {
        S->outputPorts[1].signal[0] = storage->held;
    }
}

void update(simstruct* S, std::int32_t) {
    if (Storage* storage = storageOf(S); storage != nullptr && S->runInfo->sampleHits[1] != 0) {
        storage->held = S->contStates[0];
    }
}

void derivatives(simstruct* S) {
    S->derivatives[0] = (*S->inputPorts[0].signalPtrs[0] - S->contStates[0]) / TIME_CONSTANT;
}

void terminate(simstruct* S) {
    if (envNumber("LAG_BLOCK_LEAK", 0.0) == 0.0) {
        std::free(S->userData);
    }
    S->userData = nullptr;
}

constexpr TestBlockMethods METHODS = {sizes,   sampleTimes, conditions,  start,
                                      outputs, update,      derivatives, terminate};

} // namespace

TEST_BLOCK_ENTRY(METHODS)
