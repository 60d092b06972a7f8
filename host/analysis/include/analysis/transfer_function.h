// The transfer function of a model with one input and one output, from its
// poles, its zeros and its gain rather than from the matrices' coefficients:
// expanding the roots keeps every coefficient to its own relative precision
// (there is no difference of large numbers to lose the small ones in), and
// the result is held to the model's own response before it is given.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "analysis/linear_model.h"

// num(s) / den(s), highest power first, den monic; or, when the coefficients
// cannot be trusted (they overflow a double, or the function does not give
// back the model's response), why not, in `refused`, and no coefficients.
struct TransferFunction {
    std::vector<double> numerator;
    std::vector<double> denominator;
    std::string refused;
};

// None for a model of another shape than one input and one output.
std::optional<TransferFunction> transferFunctionOf(const LinearModel& model);
