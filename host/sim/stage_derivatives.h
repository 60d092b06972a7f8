// The slopes the solver's stages evaluate: the record's contStates and
// derivatives are pointed at the stage's state and slope and the block's
// derivatives run. A report stops the step, which the loop then abandons.
// Defined here, in line, so that each solver's stepper makes its stage calls
// with no call between it and the block's.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sim/method_calls.h"
#include "sim/simulation.h"

template <class Calls, bool Traced> class StageDerivatives {
  public:
    StageDerivatives(Simulation& sim, Calls& calls)
        : sim_(sim), calls_(calls), record_(sim.block_.record()) {}

    bool operator()(std::size_t stage, const double* x, double* dxdt, double t) {
        // The block only reads its states here, as the record's contract says.
        record_.contStates = const_cast<double*>(x);
        record_.derivatives = dxdt;
        sim_.callAt_ = static_cast<std::int32_t>(stage);
        calls_.derivatives();
        return sim_.template returned<Traced>(FLAG_DERIVATIVES, t);
    }

  private:
    Simulation& sim_;
    Calls& calls_;
    simstruct& record_;
};
