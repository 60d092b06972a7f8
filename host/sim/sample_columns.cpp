/*
 * Builds the flat list of names for a sample's values: inputs first, then outputs, then states, so
 * that a position in the list is a position in the sample.
 */
#include "sim/sample_columns.h"

#include <fmt/format.h>

#include <cstddef>
#include <cstdint>

namespace {

void addPortElementNames(std::vector<std::string>& names, char letter,
                         const std::vector<std::int32_t>& widths) {
    const std::size_t ports = widths.size();
    for (std::size_t p = 0; p < ports; ++p) {
        const std::int32_t width = widths[p];
        for (std::int32_t e = 0; e < width; ++e) {
            // A lone port drops its port number: width 1 gives "u", width 3 gives "u0" to "u2".
            // Widths {1, 2} give "u0", "u1_0", "u1_1".
            if (ports == 1) {
                names.push_back(width == 1 ? fmt::format("{}", letter)
                                           : fmt::format("{}{}", letter, e));
            } else {
                names.push_back(width == 1 ? fmt::format("{}{}", letter, p)
                                           : fmt::format("{}{}_{}", letter, p, e));
            }
        }
    }
}

} // namespace

std::vector<std::string> sampleValueNames(const SampleShape& shape) {
    std::vector<std::string> names;
    addPortElementNames(names, 'u', shape.inputWidths);
    addPortElementNames(names, 'y', shape.outputWidths);
    for (std::int32_t i = 0; i < shape.states; ++i) {
        names.push_back(fmt::format("x{}", i));
    }
    return names;
}
