// The slopes the solver's stages evaluate: the record's contStates and
// derivatives are pointed at the stage's state and slope and the block's
// derivatives run. A report stops the step, which the steps then abandon. A
// raise is put down to its stage by the slope the record points at.
// Defined here, in line, so that each solver's stepper makes its stage calls
// with no call between it and the block's.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sim/block_session.h"
#include "sim/method_calls.h"

template <class Calls, class Stepper, bool Traced> class StageDerivatives {
  public:
    StageDerivatives(BlockSession& session, Calls calls, const Stepper& stepper)
        : session_(session), calls_(calls), stepper_(stepper), record_(session.block().record()),
          root_(*record_.root) {}

    bool operator()(std::size_t stage, const double* x, double* dxdt) {
        // The block only reads its states here, as the record's contract says.
        // The first stage is at the step's own states, where the steps point
        // the record; with one stage, the record points at them and at its
        // slopes for the whole leg.
        if (stage != 0) {
            record_.contStates = const_cast<double*>(x);
        }
        if constexpr (Stepper::STAGES > 1) {
            record_.derivatives = dxdt;
        }
        calls_.derivatives(record_);
        if (!Traced && root_.errorStatus == nullptr) [[likely]] {
            return true;
        }
        // The stage's time is worked out only when it is reported.
        return session_.reported(FLAG_DERIVATIVES, stepper_.stageTime(stage, session_.time()));
    }

  private:
    BlockSession& session_;
    Calls calls_; // a copy: at hand where the stages are, with no reference to follow
    const Stepper& stepper_;
    simstruct& record_;
    const simstruct& root_;
};
