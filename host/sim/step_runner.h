// The session's major steps on one call path with one solver's stepper, made
// once a block starts (step_loop.cpp).
#pragma once

#include <cstdint>
#include <memory>

#include "sim/block_session.h"

class StepRunner {
  public:
    // Which part of the steps a run takes: step 0 up to its outputs; a number
    // of whole steps from one step's outputs to a later one's; the rest of the
    // step after its outputs.
    enum Leg : int { ENTER, ADVANCE, FINISH };

    virtual ~StepRunner() = default;
    // Runs the leg inside one call frame; the message the block raised, or null.
    // An exception of the host's own parts (a recorder's) is rethrown.
    virtual const char* run(int leg, std::int64_t count) = 0;
    // The time of the stage whose slopes `slopes` are, in the step from t.
    virtual double stageTime(const double* slopes, double t) const = 0;
};

std::unique_ptr<StepRunner> makeStepRunner(BlockSession& session, const SolverInfo& solver,
                                           bool slots);
