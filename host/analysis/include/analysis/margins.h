// Gain and phase margins of one input-output pair, as a loop closed around it
// with unit negative feedback sees them: the gain margin 1/|G| where the phase
// crosses -180 degrees (the phase crossover), the phase margin 180 degrees plus
// the phase where |G| crosses 1 (the gain crossover). Of several crossings the
// smallest margin is given; none (infinite) where there is no crossing.
#pragma once

#include <optional>

#include "analysis/linear_model.h"

struct Margins {
    std::optional<double> gainMargin;     // a ratio; none: infinite
    std::optional<double> phaseCrossover; // rad/s
    std::optional<double> phaseMargin;    // degrees; none: infinite
    std::optional<double> gainCrossover;  // rad/s
};

// Searched on a logarithmic grid four decades beyond the poles' and zeros'
// natural frequencies either way (to pi/T for a discrete model), each
// crossing refined by bisection.
Margins marginsOf(const LinearModel& model, int output, int input);
