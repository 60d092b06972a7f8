// Test block: dx/dt = u - x, x(0) = 1, y = x; one continuous sample time and no
// restriction on the step. With u = 0 the solution is exp(-t). The input port's
// sample period comes from DECAY_BLOCK_INPUT_PERIOD (default 0: continuous).
#include "block_entry.h"
#include "block_kit.h"

namespace {

void sizes(simstruct* S) {
    S->sizes[SIZES_NUM_CONT_STATES] = 1;
    S->sizes[SIZES_NUM_SAMPLE_TIMES] = 1;
    S->sizes[SIZES_NUM_DIALOG_PARAMS] = 0;
    if (!declareSisoPorts(S)) {
        return;
    }
    S->inputPorts[0].sampleTime = envNumber("DECAY_BLOCK_INPUT_PERIOD", 0.0);
    S->inputPorts[0].offsetTime = 0.0;
}

void sampleTimes(simstruct* S) {
    S->sampleTimes[0] = 0.0;
    S->offsetTimes[0] = 0.0;
}

void conditions(simstruct* S) {
    S->contStates[0] = 1.0;
}

void start(simstruct*) {}

void outputs(simstruct* S, std::int32_t) {
    if (S->runInfo->sampleHits[0] != 0) {
        S->outputPorts[0].signal[0] = S->contStates[0];
    }
}

void update(simstruct*, std::int32_t) {}

void derivatives(simstruct* S) {
    S->derivatives[0] = *S->inputPorts[0].signalPtrs[0] - S->contStates[0];
}

void terminate(simstruct*) {}

constexpr TestBlockMethods METHODS = {sizes,   sampleTimes, conditions,  start,
                                      outputs, update,      derivatives, terminate};

} // namespace

TEST_BLOCK_ENTRY(METHODS)
