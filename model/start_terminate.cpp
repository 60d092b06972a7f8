// Start checks, the block's own storage, and its release.
#include <cmath>
#include <cstdlib>

#include "host_library.h"
#include "model.h"
#include "model_constants.h"
#include "non_finite.h"

// Checks the solver and step size, then allocates the block's storage and writes the model
// checksum; a failure sets the error status and ends the start. S->userData is what start and
// terminate share, so the storage is attached there before the second allocation and can still be
// released if that one fails.
void mdlStart(simstruct* S) {
    initNonFiniteValues(8);
    const runInfo* run = S->runInfo;
    if (run->variableStepSolver != 0) {
        setErrorStatus(S, MSG_VARIABLE_STEP);
        return;
    }
    const double deviation = std::fabs(run->fixedStepSize - MODEL_FIXED_STEP_SIZE);
    const double eps = mxGetEps();
    const double scaledEps = MODEL_STEP_TOLERANCE_FACTOR * eps;
    const double tolerance = MODEL_FIXED_STEP_SIZE * scaledEps;
    if (tolerance < deviation) { // false for a NaN on either side
        setErrorStatus(S, MSG_STEP_SIZE);
        return;
    }
    createModelStorage(S);
}

void createModelStorage(simstruct* S) {
    auto* storage = static_cast<modelData*>(std::malloc(sizeof(modelData)));
    if (storage == nullptr) {
        setErrorStatus(S, MSG_MEMORY);
        return;
    }
    // Nulled before the storage is attached: malloc leaves the fields indeterminate, and
    // mdlTerminate frees blockSignals whenever it is not null.
    storage->blockSignals = nullptr;
    storage->word1 = nullptr;
    storage->word2 = nullptr;
    S->userData = storage;

    auto* signals = static_cast<double*>(std::malloc(sizeof(double)));
    if (signals == nullptr) {
        setErrorStatus(S, MSG_MEMORY);
        return;
    }
    storage->blockSignals = signals;
    *signals = 0.0;

    // Reached only when both allocations succeeded, so a failed start leaves the checksum slots
    // untouched.
    const std::uint32_t checksum[SIZES_CHECKSUM_COUNT] = {MODEL_CHECKSUM_0, MODEL_CHECKSUM_1,
                                                          MODEL_CHECKSUM_2, MODEL_CHECKSUM_3};
    for (int i = 0; i < SIZES_CHECKSUM_COUNT; ++i) {
        S->sizes[SIZES_CHECKSUM_0 + i] = static_cast<std::int32_t>(checksum[i]);
    }
}

void mdlTerminate(simstruct* S) {
    auto* storage = static_cast<modelData*>(S->userData);
    if (storage != nullptr && storage->blockSignals != nullptr) {
        // Freed before the storage, because the only pointer to it lives there.
        std::free(storage->blockSignals);
        storage->blockSignals = nullptr;
    }
    if (storage != nullptr) {
        std::free(storage);
        // Makes a second terminate find null and do nothing.
        S->userData = nullptr;
    }
}
