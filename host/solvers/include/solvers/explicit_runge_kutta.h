// One fixed step of an explicit Runge-Kutta method over a number of states known
// at run time, written for a step loop that calls a block at every stage.
//
// The arithmetic is that of Boost.Odeint's generic stepper over the same
// tableau, operation for operation, so the results are its results bit for bit:
// each stage state is x plus (a[i][j] * h) * k[j] summed over every earlier
// stage in order, zero weights included (0 * inf is NaN, and -0 + 0 is +0); the
// step sums (b[j] * h) * k[j] the same way. The weights times h are formed once,
// as the step never changes within a run. The stage loops over j are unrolled
// at compile time, and a stage may stop the step: it is then abandoned with x as
// it was.
//
// A stepper may also be made for a number of states fixed at compile time
// (FixedStates > 0): its slopes then live in the stepper itself and the state
// loops have a known length, with the same arithmetic in the same order.
#pragma once

#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

#include "solvers/butcher_tableau.h"

template <std::size_t Stages, std::size_t FixedStates = 0> class ExplicitRungeKutta {
  public:
    static constexpr std::size_t STAGES = Stages;

    ExplicitRungeKutta(const ButcherTableau<Stages>& tableau, std::size_t states, double h)
        : states_(states) {
        if constexpr (FixedStates == 0) {
            slopes_.resize(Stages * states);
            stage_.resize(Stages > 1 ? states : 0);
        } else {
            assert(states == FixedStates);
        }
        for (std::size_t i = 0; i < Stages; ++i) {
            for (std::size_t j = 0; j < Stages; ++j) {
                ah_[i][j] = tableau.a[i][j] * h;
            }
            bh_[i] = tableau.b[i] * h;
            ch_[i] = tableau.c[i] * h;
        }
    }

    // The time at which stage `stage` of the step from t evaluates.
    double stageTime(std::size_t stage, double t) const { return stage == 0 ? t : t + ch_[stage]; }

    // Advances x (states() values) by the step. `slope(stage, state, dxdt)`
    // writes the slope at `state` (at time stageTime(stage, t) of the step from
    // t) and returns false to stop; the step is then abandoned and step()
    // returns false with x unchanged.
    template <class Slope> bool step(Slope&& slope, double* x) {
        return stepStages(slope, x, std::make_index_sequence<Stages>{});
    }

    std::size_t states() const { return FixedStates != 0 ? FixedStates : states_; }
    // Where the first stage's slopes go, at every step.
    double* firstSlopes() { return k(0); }
    // The slopes of the last stage of the last step taken.
    const double* lastSlopes() const { return slopes_.data() + (Stages - 1) * states(); }
    // The stage whose slope `dxdt` is (one a slope callback was handed).
    std::size_t stageOf(const double* dxdt) const {
        // Pointers are compared as addresses: one outside the slopes is stage 0.
        const auto at = reinterpret_cast<std::uintptr_t>(dxdt);
        const auto first = reinterpret_cast<std::uintptr_t>(slopes_.data());
        const auto end = reinterpret_cast<std::uintptr_t>(slopes_.data() + slopes_.size());
        if (states() == 0 || at < first || at >= end) {
            return 0;
        }
        return (at - first) / sizeof(double) / states();
    }

  private:
    double* k(std::size_t stage) { return slopes_.data() + stage * states(); }

    template <class Slope, std::size_t... S>
    bool stepStages(Slope& slope, double* x, std::index_sequence<S...>) {
        // Stage 0 at x itself; every later stage at its own state.
        if (!slope(std::size_t{0}, static_cast<const double*>(x), k(0))) {
            return false;
        }
        if (!(laterStage<S>(slope, x) && ...)) {
            return false;
        }
        sum<Stages>(x, x, bh_);
        return true;
    }

    template <std::size_t S, class Slope> bool laterStage(Slope& slope, const double* x) {
        if constexpr (S == 0) {
            return true;
        } else {
            sum<S>(stage_.data(), x, ah_[S]);
            return slope(S, static_cast<const double*>(stage_.data()), k(S));
        }
    }

    // out = x + w[0]*k0 + ... + w[Terms-1]*k[Terms-1], left to right, per state.
    template <std::size_t Terms>
    void sum(double* out, const double* x, const std::array<double, Stages>& weights) {
        const double* const slopes = slopes_.data();
        const std::size_t n = states();
        // A copy, as out may alias anything as far as the compiler knows.
        const std::array<double, Stages> w = weights;
        // Two states a turn: a block has few, and a loop branch per state costs
        // about as much as the state's arithmetic.
#pragma GCC unroll 2
        for (std::size_t i = 0; i < n; ++i) {
            double value = x[i];
            for (std::size_t j = 0; j < Terms; ++j) {
                value = value + w[j] * slopes[j * n + i];
            }
            out[i] = value;
        }
    }

    std::size_t states_;
    std::array<std::array<double, Stages>, Stages> ah_{};
    std::array<double, Stages> bh_{};
    std::array<double, Stages> ch_{};
    template <std::size_t Size>
    using Storage = std::conditional_t<FixedStates == 0, std::vector<double>,
                                       std::array<double, FixedStates == 0 ? 0 : Size>>;
    Storage<Stages * FixedStates> slopes_{};          // k[0], k[1], ...: states() values each
    Storage<(Stages > 1 ? FixedStates : 0)> stage_{}; // the state a later stage evaluates at
};
