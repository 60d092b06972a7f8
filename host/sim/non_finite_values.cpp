#include "non_finite_values.h"

#include <fmt/format.h>

#include <cmath>
#include <vector>

std::size_t firstNonFinite(std::span<const double> values) {
    std::size_t i = 0;
    while (i < values.size() && std::isfinite(values[i])) {
        ++i;
    }
    return i;
}

namespace {

// Element `index` of the ports of `widths`, or nothing past their end; the names
// follow the CSV columns: u for a single scalar port, u0 for its elements, u1_0
// for those of port 1 of several.
std::string portElementName(char letter, const std::vector<std::int32_t>& widths,
                            std::size_t& index) {
    for (std::size_t p = 0; p < widths.size(); ++p) {
        const auto width = static_cast<std::size_t>(widths[p]);
        if (index < width) {
            if (widths.size() == 1) {
                return width == 1 ? fmt::format("{}", letter) : fmt::format("{}{}", letter, index);
            }
            return width == 1 ? fmt::format("{}{}", letter, p)
                              : fmt::format("{}{}_{}", letter, p, index);
        }
        index -= width;
    }
    return {};
}

} // namespace

std::string sampleValueName(const SampleShape& shape, std::size_t index) {
    if (std::string name = portElementName('u', shape.inputWidths, index); !name.empty()) {
        return "input " + name;
    }
    if (std::string name = portElementName('y', shape.outputWidths, index); !name.empty()) {
        return "output " + name;
    }
    return fmt::format("state x{}", index);
}

const char* nonFiniteKind(double value) {
    if (std::isnan(value)) {
        return "NaN";
    }
    return value > 0 ? "inf" : "-inf";
}
