/*
 * Lists a block's signals as columns, time first, then inputs, outputs and states, and counts the
 * values in each group. The counts come from how far the column list has grown, so the groups must
 * be appended in this order.
 */
#include "signal_layout.h"

#include <fmt/format.h>

#include "host_block.h"

namespace {

void addPortColumns(std::vector<std::string>& columns, const char* letter, int ports,
                    auto widthOf) {
    for (int p = 0; p < ports; ++p) {
        const int width = widthOf(p);
        for (int e = 0; e < width; ++e) {
            // Two ports of widths 1 and 2 give "y0", "y1_0", "y1_1"; a lone port of width 2 gives
            // "y0", "y1".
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

SignalLayout layoutOf(const HostBlock& block) {
    SignalLayout layout;
    layout.columns.push_back("time");
    addPortColumns(layout.columns, "u", block.numInputPorts(),
                   [&](int p) { return block.inputWidth(p); });
    layout.inputs = layout.columns.size() - 1;
    addPortColumns(layout.columns, "y", block.numOutputPorts(),
                   [&](int p) { return block.outputWidth(p); });
    // Takes off the time column and the inputs: 6 columns with 2 inputs leave 3 outputs.
    layout.outputs = layout.columns.size() - 1 - layout.inputs;
    for (int i = 0; i < block.numContStates(); ++i) {
        layout.columns.push_back(fmt::format("x{}", i));
    }
    layout.states = static_cast<std::size_t>(block.numContStates());
    return layout;
}
