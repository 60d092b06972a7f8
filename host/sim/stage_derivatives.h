// The right-hand side the solver's stages evaluate: the record's contStates and
// derivatives are pointed at the stage's state and slope vectors and the block's
// derivatives run. After a report no further call is made; the step is
// abandoned by the loop. Defined here, in line, so that each solver's stepper
// makes its stage calls without a virtual call between it and the block.
#pragma once

#include <algorithm>
#include <memory>

#include "sim/method_calls.h"
#include "sim/simulation.h"
#include "solvers/solver.h"

template <class Calls> class StageDerivatives {
  public:
    StageDerivatives(Simulation& sim, Calls& calls)
        : sim_(sim), calls_(calls), record_(sim.block_.record()), root_(*record_.root),
          watched_(sim.trace_ != nullptr) {}

    void operator()(const SolverState& x, SolverState& dxdt, double t) {
        if (!stopped_) {
            // The block only reads its states here, as the record's contract says.
            record_.contStates = const_cast<double*>(x.data());
            record_.derivatives = dxdt.data();
            sim_.callFlag_ = FLAG_DERIVATIVES;
            sim_.callTime_ = t;
            calls_.derivatives();
            if (!watched_ && root_.errorStatus == nullptr) {
                return;
            }
            if (sim_.checkReport(FLAG_DERIVATIVES, t)) {
                return;
            }
            stopped_ = true;
        }
        std::fill(dxdt.begin(), dxdt.end(), 0.0);
    }

    // Whether a call reported, so that the step is to be abandoned.
    bool stopped() const { return stopped_; }

  private:
    Simulation& sim_;
    Calls& calls_;
    simstruct& record_;
    const simstruct& root_; // read once, as the step loop does
    const bool watched_;    // every call is traced, so each one goes through checkReport
    bool stopped_ = false;
};

// The run's solver for the stages of one call path. Made in stage_solvers.cpp,
// which compiles the steppers with these stages in line, as the solvers'
// arithmetic must be compiled.
template <class Calls>
std::unique_ptr<FixedStepSolver<StageDerivatives<Calls>>> makeStageSolver(const SolverInfo& info);
