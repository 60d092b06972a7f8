// The slopes the solver's stages evaluate: the record's contStates and
// derivatives are pointed at the stage's state and slope and the block's
// derivatives run. A report stops the step, which the loop then abandons. A
// raise is put down to its stage by the slope the record points at.
// Defined here, in line, so that each solver's stepper makes its stage calls
// with no call between it and the block's.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sim/method_calls.h"
#include "sim/simulation.h"

template <class Calls, class Stepper, bool Traced> class StageDerivatives {
  public:
    StageDerivatives(Simulation& sim, Calls& calls, const Stepper& stepper)
        : sim_(sim), calls_(calls), stepper_(stepper), record_(sim.block_.record()),
          root_(*record_.root) {}

    bool operator()(std::size_t stage, const double* x, double* dxdt) {
        // The block only reads its states here, as the record's contract says.
        // The first stage is at the step's own states, where the loop points
        // the record; with one stage, the record points at them and at its
        // slopes for the whole run.
        if (stage != 0) {
            record_.contStates = const_cast<double*>(x);
        }
        if constexpr (Stepper::STAGES > 1) {
            record_.derivatives = dxdt;
        }
        calls_.derivatives();
        if (!Traced && root_.errorStatus == nullptr) [[likely]] {
            return true;
        }
        // The stage's time is worked out only when it is reported.
        return sim_.checkReport(FLAG_DERIVATIVES,
                                stepper_.stageTime(stage, sim_.stepTime(sim_.step_)));
    }

  private:
    Simulation& sim_;
    Calls& calls_;
    const Stepper& stepper_;
    simstruct& record_;
    const simstruct& root_;
};
