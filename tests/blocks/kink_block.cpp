// Test block that is not smooth where it starts: two states, two input ports
// and two output ports; one continuous sample time.
//   dx0/dt = -x0 + x1 + |u0|          y0 = x0
//   dx1/dt = -2 x1 + u1               y1 = 3 max(x1, 0)
// x(0) = (0, 0). At x = 0, u = 0 the slope of dx0/dt in u0 and of y1 in x1
// differ from one side to the other (B(1,1) and C(2,2)).
#include <algorithm>
#include <cmath>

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

void outputs(simstruct* S, std::int32_t) {
    if (S->runInfo->sampleHits[0] != 0) {
        S->outputPorts[0].signal[0] = S->contStates[0];
        S->outputPorts[1].signal[0] = 3.0 * std::max(S->contStates[1], 0.0);
    }
}

void update(simstruct*, std::int32_t) {}

void derivatives(simstruct* S) {
    const double* x = S->contStates;
    S->derivatives[0] = -x[0] + x[1] + std::abs(*S->inputPorts[0].signalPtrs[0]);
    S->derivatives[1] = -2.0 * x[1] + *S->inputPorts[1].signalPtrs[0];
}

void terminate(simstruct*) {}

constexpr TestBlockMethods METHODS = {sizes,   sampleTimes, conditions,  start,
                                      outputs, update,      derivatives, terminate};

} // namespace

TEST_BLOCK_ENTRY(METHODS)
