// Makes the session's step runner (StepRunner, sim/block_session.h) for one
// solver's stepper on one call path (step_loop.cpp).
#pragma once

#include <memory>

#include "sim/block_session.h"

std::unique_ptr<StepRunner> makeStepRunner(BlockSession& session, const SolverInfo& solver,
                                           bool slots);
