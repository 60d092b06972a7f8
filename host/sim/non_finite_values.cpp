/*
 * Scans values for the first NaN or infinity and turns its index and kind into the words a message
 * needs.
 */
#include "non_finite_values.h"

#include <fmt/format.h>

#include <cmath>

#include "sim/sample_columns.h"

std::size_t firstNonFinite(std::span<const double> values) {
    std::size_t i = 0;
    while (i < values.size() && std::isfinite(values[i])) {
        ++i;
    }
    return i;
}

std::string sampleValueName(const SampleShape& shape, std::size_t index) {
    const std::size_t inputs = shape.inputValues();
    const std::size_t outputs = shape.outputValues();
    // With 2 input values and 1 output value, index 1 is an input, 2 the output and 3 the first
    // state.
    const char* group = index < inputs ? "input " : index < inputs + outputs ? "output " : "state ";
    return group + sampleValueNames(shape).at(index);
}

const char* nonFiniteKind(double value) {
    if (std::isnan(value)) {
        return "NaN";
    }
    return value > 0 ? "inf" : "-inf";
}
