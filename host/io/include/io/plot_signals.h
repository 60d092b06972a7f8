// Which of a sample's signals a plot draws (--plot-signals): a comma-separated
// list of column names as the CSV has them (u, y, x0, x1, y1_0 ...), or a
// group's letter for all of its columns: u the inputs, y the outputs, x the
// continuous states. The default is u,y.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "io/signal_layout.h"

inline constexpr std::string_view DEFAULT_PLOT_SIGNALS = "u,y";

// The names of a --plot-signals text; throws InputError for an empty name or
// one that no block's sample could have (not u, y or x followed by digits
// and underscores).
std::vector<std::string> parsePlotSignals(std::string_view text);

enum class SignalGroup { Input, Output, State };

struct ChosenSignal {
    std::size_t value; // index into a sample's values (the columns after time)
    std::string name;
    SignalGroup group;
};

// The columns of `layout` that `names` choose, each once, in the sample's
// order; why not, when a name is no column of this block.
struct SignalChoice {
    std::vector<ChosenSignal> signals;
    std::optional<std::string> problem;
};
SignalChoice chooseSignals(const SignalLayout& layout, const std::vector<std::string>& names);
