#include "io/plot_recorder.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <iterator>

#include "io/gnuplot_script.h"
#include "io/printable.h"
#include "io/signal_layout.h"

namespace {

// Outputs take the first colours, inputs the ones after them.
constexpr std::array<const char*, 6> COLOURS = {"#1f5fa8", "#c0392b", "#2e8b57",
                                                "#8e44ad", "#d35400", "#555555"};

} // namespace

// The value range of `count` curves from `first`, widened to include 0 and by a
// margin, so that a constant signal still gets an axis and a step shows its base.
std::pair<double, double>
PlotRecorder::paddedRange(const std::vector<std::vector<std::pair<double, double>>>& curves,
                          std::size_t first, std::size_t count) {
    double low = 0.0;
    double high = 0.0;
    for (std::size_t c = first; c < first + count; ++c) {
        for (const auto& [time, v] : curves[c]) {
            if (std::isfinite(v)) {
                low = std::min(low, v);
                high = std::max(high, v);
            }
        }
    }
    const double margin = high > low ? 0.05 * (high - low) : 1.0;
    return {low - margin, high + margin};
}

std::vector<std::vector<std::pair<double, double>>> PlotRecorder::curves() const {
    std::vector<std::vector<std::pair<double, double>>> all(width_ - 1);
    for (std::size_t c = 0; c + 1 < width_; ++c) {
        if (thin_) {
            all[c] = thinning_.points(c);
            continue;
        }
        all[c].reserve(data_.size() / width_);
        for (std::size_t row = 0; row * width_ < data_.size(); ++row) {
            all[c].emplace_back(data_[row * width_], data_[row * width_ + 1 + c]);
        }
    }
    return all;
}

PlotRecorder::PlotRecorder(std::string path, std::string title)
    : path_(std::move(path)), title_(std::move(title)) {}

std::optional<std::string> PlotRecorder::checkCanDraw(const std::string& path,
                                                      const std::string& title) {
    return checkCanDrawWithGnuplot(path, title);
}

void PlotRecorder::begin(const RunPlan& plan) {
    const SignalLayout layout = layoutOf(plan.shape);
    inputNames_.assign(layout.columns.begin() + 1,
                       layout.columns.begin() + 1 + static_cast<std::ptrdiff_t>(layout.inputs));
    outputNames_.assign(layout.columns.begin() + 1 + static_cast<std::ptrdiff_t>(layout.inputs),
                        layout.columns.begin() + 1 +
                            static_cast<std::ptrdiff_t>(layout.inputs + layout.outputs));
    width_ = 1 + layout.inputs + layout.outputs;
    fullTitle_ = fmt::format("{} (solver {}, step {})", title_, plan.solver, plan.step);
    data_.clear();
    thin_ = static_cast<std::size_t>(plan.samples) > MAX_POINTS;
    if (thin_) {
        thinning_.reset(plan.start, plan.stop, MAX_POINTS / 4, width_ - 1);
    } else {
        data_.reserve(static_cast<std::size_t>(plan.samples) * width_);
    }
}

void PlotRecorder::sample(double time, std::span<const double> values) {
    if (thin_) {
        thinning_.add(time, values.first(width_ - 1));
        return;
    }
    data_.push_back(time);
    data_.insert(data_.end(), values.begin(),
                 values.begin() + static_cast<std::ptrdiff_t>(width_ - 1));
}

std::string PlotRecorder::script(const std::string& into) const {
    std::string s;
    auto out = std::back_inserter(s);
    fmt::format_to(out, "set terminal {}\nset output {}\n", gnuplotTerminalFor(path_),
                   gnuplotQuoted(into));
    const auto points = curves();
    for (std::size_t c = 0; c < points.size(); ++c) {
        fmt::format_to(out, "$curve{} << EOD\n", c);
        for (const auto& [time, value] : points[c]) {
            fmt::format_to(out, "{} {}\n", time, value);
        }
        s += "EOD\n";
    }
    // Both panels share their margins, so their time axes line up, and the key
    // stands in the right margin, clear of the curves.
    s += "set grid\nset key outside right top\nset lmargin at screen 0.09\n"
         "set rmargin at screen 0.86\n";
    fmt::format_to(out, "set multiplot title {}\n", gnuplotQuoted(fullTitle_));

    // A panel per group; outputs take the larger, upper share of the height.
    auto panel = [&](const std::vector<std::string>& names, std::size_t firstColumn,
                     const char* label, bool withTimeAxis, std::size_t firstColour) {
        fmt::format_to(out, "set ylabel {}\n", gnuplotQuoted(label));
        const auto [low, high] = paddedRange(points, firstColumn - 1, names.size());
        fmt::format_to(out, "set yrange [{}:{}]\n", low, high);
        s += withTimeAxis ? "set xlabel 'time (s)'\nset format x\n"
                          : "unset xlabel\nset format x ''\n";
        s += "plot ";
        for (std::size_t i = 0; i < names.size(); ++i) {
            fmt::format_to(out, "{}$curve{} using 1:2 with lines lw 2 lc rgb '{}' title {}",
                           i == 0 ? "" : ", ", firstColumn - 1 + i,
                           COLOURS[(firstColour + i) % COLOURS.size()], gnuplotQuoted(names[i]));
        }
        s += '\n';
    };
    const bool both = !inputNames_.empty() && !outputNames_.empty();
    if (!outputNames_.empty()) {
        s += both ? "set origin 0,0.36\nset size 1,0.58\n" : "set origin 0,0\nset size 1,0.94\n";
        panel(outputNames_, 1 + inputNames_.size(), "output", !both, 0);
    }
    if (!inputNames_.empty()) {
        s += both ? "set origin 0,0\nset size 1,0.36\n" : "set origin 0,0\nset size 1,0.94\n";
        panel(inputNames_, 1, "input", true, outputNames_.size());
    }
    s += "unset multiplot\n";
    return s;
}

std::optional<std::string> PlotRecorder::draw(const std::string& into) const {
    if (hasControlCharacter(into)) { // never as a line of the script
        return fmt::format("cannot draw '{}': the file's name holds a control character",
                           printable(into));
    }
    return drawWithGnuplot(path_, script(into));
}
