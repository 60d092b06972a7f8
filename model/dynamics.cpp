// Sample times and the continuous dynamics of the block; the equations
// themselves are in model_equations.h.
#include "model.h"
#include "model_constants.h"
#include "model_equations.h"

void mdlInitializeSampleTimes(simstruct* S) {
    S->sampleTimes[0] = MODEL_SAMPLE_PERIOD_0;
    S->sampleTimes[1] = MODEL_SAMPLE_PERIOD_1;
    S->offsetTimes[0] = MODEL_SAMPLE_OFFSET;
    S->offsetTimes[1] = MODEL_SAMPLE_OFFSET;
}

void mdlInitializeConditions(simstruct* S) {
    S->contStates[0] = 0.0;
    S->contStates[1] = 0.0;
}

// Called before a successful start (no storage, or storage whose second
// allocation failed) it writes nothing, like a call without a hit. The test sits
// after the gates, so the common no-hit path costs nothing more.
void mdlOutputs(simstruct* S, std::int32_t taskId) {
    if (taskId != 0) {
        return;
    }
    if (S->runInfo->sampleHits[0] == 0) {
        return;
    }
    const auto* storage = static_cast<modelData*>(S->userData);
    if (storage == nullptr || storage->blockSignals == nullptr) {
        return;
    }
    const double* x = S->contStates;
    double* y = storage->blockSignals;
    *y = modelOutput(x[0], x[1]);
    S->outputPorts[0].signal[0] = *y;
}

void mdlUpdate(simstruct*, std::int32_t) {}

void mdlDerivatives(simstruct* S) {
    const double* x = S->contStates;
    double* dx = S->derivatives;
    dx[0] = modelSlope0(*S->inputPorts[0].signalPtrs[0], x[0], x[1]);
    dx[1] = modelSlope1(x[0]);
}

void mdlGetTimeOfNextVarHit(simstruct* S) {
    setErrorStatus(S, MSG_NEXT_VAR_HIT);
}

void mdlZeroCrossings(simstruct* S) {
    setErrorStatus(S, MSG_ZERO_CROSSINGS);
}
