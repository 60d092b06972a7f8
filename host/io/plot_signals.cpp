/*
 * Turns the text of --plot-signals into the signals a plot draws, in two steps. The first needs
 * only the text: it splits at commas, lowers case and throws InputError on a malformed name. The
 * second matches the names against a block's layout and returns its failure as text beside an
 * empty list. Both rest on the layout's order of values: inputs, then outputs, then states.
 */
#include "io/plot_signals.h"

#include <fmt/format.h>

#include <algorithm>

#include "io/input_error.h"
#include "io/printable.h"
#include "io/word_match.h"

namespace {

SignalGroup groupOf(const SignalLayout& layout, std::size_t value) {
    return value < layout.inputs                    ? SignalGroup::Input
           : value < layout.inputs + layout.outputs ? SignalGroup::Output
                                                    : SignalGroup::State;
}

char letterOf(SignalGroup group) {
    return group == SignalGroup::Input ? 'u' : group == SignalGroup::Output ? 'y' : 'x';
}

} // namespace

std::vector<std::string> parsePlotSignals(std::string_view text) {
    std::vector<std::string> names;
    std::size_t begin = 0;
    while (true) {
        // Without a further comma the count is huge and substr stops at the end of the text. Empty
        // text or a trailing comma ("u,") gives an empty name, which is refused.
        const std::size_t comma = text.find(',', begin);
        // Signal names are read in any case (U,Y).
        const std::string lowered = lowerCase(text.substr(begin, comma - begin));
        const std::string_view name = lowered;
        const bool wellFormed = !name.empty() &&
                                (name[0] == 'u' || name[0] == 'y' || name[0] == 'x') &&
                                name.find_first_not_of("0123456789_", 1) == std::string_view::npos;
        if (!wellFormed) {
            throw InputError(fmt::format("--plot-signals: '{}' is not a signal; name columns "
                                         "such as u, y, x0 or a group u, y or x, separated by "
                                         "commas",
                                         printable(name, 40)));
        }
        names.emplace_back(name);
        if (comma == std::string_view::npos) {
            return names;
        }
        begin = comma + 1;
    }
}

SignalChoice chooseSignals(const SignalLayout& layout, const std::vector<std::string>& names) {
    // One flag per value, so a signal named twice, or by name and by group, is drawn once.
    std::vector<bool> chosen(layout.values(), false);
    for (const std::string& name : names) {
        bool found = false;
        for (std::size_t v = 0; v < layout.values(); ++v) {
            const bool whole = name.size() == 1 && name[0] == letterOf(groupOf(layout, v));
            // Column 0 is no signal, so value v has its name in column v + 1. With two inputs, "u"
            // takes values 0 and 1.
            if (whole || layout.columns[v + 1] == name) {
                chosen[v] = true;
                found = true;
            }
        }
        if (!found) {
            std::string known;
            for (std::size_t c = 1; c < layout.columns.size(); ++c) {
                known += (known.empty() ? "" : ", ") + layout.columns[c];
            }
            return {{},
                    fmt::format("--plot-signals: the block has no signal '{}'; its signals are "
                                "{}",
                                name, known.empty() ? std::string("none") : known)};
        }
    }
    SignalChoice choice;
    // Signals come out in layout order, not as typed: "y,u" lists the inputs first.
    for (std::size_t v = 0; v < layout.values(); ++v) {
        if (chosen[v]) {
            choice.signals.push_back({v, layout.columns[v + 1], groupOf(layout, v)});
        }
    }
    return choice;
}
