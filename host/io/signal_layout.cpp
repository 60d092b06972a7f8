#include "io/signal_layout.h"

#include <fmt/format.h>

namespace {

void addPortColumns(std::vector<std::string>& columns, const char* letter,
                    const std::vector<std::int32_t>& widths) {
    const std::size_t ports = widths.size();
    for (std::size_t p = 0; p < ports; ++p) {
        const std::int32_t width = widths[p];
        for (int e = 0; e < width; ++e) {
            if (ports == 1) {
                columns.push_back(width == 1 ? fmt::format("{}", letter)
                                             : fmt::format("{}{}", letter, e));
            } else {
                columns.push_back(width == 1 ? fmt::format("{}{}", letter, p)
                                             : fmt::format("{}{}_{}", letter, p, e));
            }
        }
    }
}

} // namespace

SignalLayout layoutOf(const SampleShape& shape) {
    SignalLayout layout;
    layout.columns.push_back("time");
    addPortColumns(layout.columns, "u", shape.inputWidths);
    layout.inputs = layout.columns.size() - 1;
    addPortColumns(layout.columns, "y", shape.outputWidths);
    layout.outputs = layout.columns.size() - 1 - layout.inputs;
    for (std::int32_t i = 0; i < shape.states; ++i) {
        layout.columns.push_back(fmt::format("x{}", i));
    }
    layout.states = static_cast<std::size_t>(shape.states);
    return layout;
}
