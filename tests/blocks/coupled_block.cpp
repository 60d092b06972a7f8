// Test block: two states, two input ports and two output ports, linear, with
// direct feedthrough from both inputs; one continuous sample time.
//   dx0/dt = -2 x0 + x1 + u0          y0 = x0 + 0.5 u0
//   dx1/dt = -x0 - 3 x1 + 2 u1        y1 = x1 + 0.25 u0 - u1
// x(0) = (0, 0). Its model, A = [-2 1; -1 -3], B = [1 0; 0 2], C = I,
// D = [0.5 0; 0.25 -1], is what the analysis tests hold blockhost to.
#include "block_entry.h"
#include "block_kit.h"

namespace {

void sizes(simstruct* S) {
    S->sizes[SIZES_NUM_CONT_STATES] = 2;
    S->sizes[SIZES_NUM_SAMPLE_TIMES] = 1;
    S->sizes[SIZES_NUM_DIALOG_PARAMS] = 0;
    declarePorts(S, 2, 2);
}

void sampleTimes(simstruct* S) {
    S->sampleTimes[0] = 0.0;
    S->offsetTimes[0] = 0.0;
}

void conditions(simstruct* S) {
    S->contStates[0] = 0.0;
    S->contStates[1] = 0.0;
}

void start(simstruct*) {}

double in(simstruct* S, int port) {
    return *S->inputPorts[port].signalPtrs[0];
}

void outputs(simstruct* S, std::int32_t) {
    if (S->runInfo->sampleHits[0] != 0) {
        S->outputPorts[0].signal[0] = S->contStates[0] + 0.5 * in(S, 0);
        S->outputPorts[1].signal[0] = S->contStates[1] + 0.25 * in(S, 0) - in(S, 1);
    }
}

void update(simstruct*, std::int32_t) {}

void derivatives(simstruct* S) {
    const double* x = S->contStates;
    S->derivatives[0] = -2.0 * x[0] + x[1] + in(S, 0);
    S->derivatives[1] = -x[0] - 3.0 * x[1] + 2.0 * in(S, 1);
}

void terminate(simstruct*) {}

constexpr TestBlockMethods METHODS = {sizes,   sampleTimes, conditions,  start,
                                      outputs, update,      derivatives, terminate};

} // namespace

TEST_BLOCK_ENTRY(METHODS)
