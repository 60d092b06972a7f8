// The sampled-data view of a linear model: the block's input is sampled and
// held at the input ports' sample time, so what the block sees of a signal
// is the discrete model at that period. Zero-order hold (the exact model of
// a held input, as run and the FMUs give it) or Tustin's bilinear map.
#pragma once

#include <optional>
#include <string>

#include "analysis/linear_model.h"

enum class Discretisation { ZeroOrderHold, Tustin };

// "zoh" or "tustin".
const char* discretisationName(Discretisation method);

// The input ports' common sample period, as the block declared it; none when
// an input port is continuous (or inherits its time) or the block has no
// inputs, with why in `why`; ports of different periods are named there too.
std::optional<double> inputSamplePeriod(const BlockSession& session, std::string& why);

// The model at `period`, with `samplePeriod` and `discretisation` set:
//   zoh     [Ad Bd; 0 I] = exp([A B; 0 0] T), Cd = C, Dd = D
//   tustin  M = (I - A T/2)^-1: Ad = M (I + A T/2), Bd = M B T, Cd = C M,
//           Dd = D + C M B T/2
LinearModel discretised(const LinearModel& model, double period, Discretisation method);
