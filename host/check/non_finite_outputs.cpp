/*
 * Scans the output ports in order, element by element, and returns the first NaN or infinity with
 * its position, or nothing if all are finite.
 */
#include "check/non_finite_outputs.h"

#include <cmath>

std::optional<NonFiniteOutput> firstNonFiniteOutput(const HostBlock& block) {
    for (int port = 0; port < block.numOutputPorts(); ++port) {
        const double* values = block.outputValues(port);
        for (int element = 0; element < block.outputWidth(port); ++element) {
            if (!std::isfinite(values[element])) {
                return NonFiniteOutput{port, element, values[element]};
            }
        }
    }
    return std::nullopt;
}
