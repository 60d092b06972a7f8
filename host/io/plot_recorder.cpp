#include "io/plot_recorder.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <iterator>
#include <limits>

#include "io/gnuplot_script.h"
#include "io/html_page.h"
#include "io/plot_file.h"
#include "io/printable.h"
#include "io/signal_layout.h"
#include "plot_title.h"

namespace {

// One point of a curve's data block. gnuplot refuses "inf" and reads "NaN" as
// a point it cannot draw, breaking the curve there: a value that is NaN or
// infinite (with --allow-nonfinite) is drawn as a gap.
void appendPoint(std::string& script, double time, double value) {
    if (std::isfinite(value)) {
        fmt::format_to(std::back_inserter(script), "{} {}\n", time, value);
    } else {
        fmt::format_to(std::back_inserter(script), "{} NaN\n", time);
    }
}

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
    // gnuplot draws no axis wider than about half the largest double: values
    // beyond a quarter of it (which --allow-nonfinite lets a run reach) run off
    // the panel's edge. The margin is taken from each end apart, so that it
    // does not overflow either.
    constexpr double LIMIT = std::numeric_limits<double>::max() / 4;
    const double margin = high > low ? 0.05 * high - 0.05 * low : 1.0;
    return {std::max(low - margin, -LIMIT), std::min(high + margin, LIMIT)};
}

std::vector<std::vector<std::pair<double, double>>> PlotRecorder::curves() const {
    std::vector<std::vector<std::pair<double, double>>> all(width_ - 1);
    for (std::size_t c = 0; c + 1 < width_; ++c) {
        if (thin_) {
            all[c] = thinning_.points(c);
            continue;
        }
        all[c].reserve(data_.size() / width_ + 1);
        for (std::size_t row = 0; row * width_ < data_.size(); ++row) {
            all[c].emplace_back(data_[row * width_], data_[row * width_ + 1 + c]);
        }
    }
    beginAtValueBeforeStart(all);
    return all;
}

void PlotRecorder::beginAtValueBeforeStart(
    std::vector<std::vector<std::pair<double, double>>>& all) const {
    if (input_ == nullptr) {
        return;
    }
    for (std::size_t c = 0; c < choice_.signals.size(); ++c) {
        auto& curve = all[c];
        if (choice_.signals[c].group == SignalGroup::Input && !curve.empty() &&
            curve.front().first == start_ && curve.front().second != beforeStart_) {
            curve.insert(curve.begin(), {start_, beforeStart_});
        }
    }
}

PlotRecorder::PlotRecorder(std::string path, std::string title, std::vector<std::string> signals)
    : path_(std::move(path)), title_(std::move(title)), signalNames_(std::move(signals)) {}

std::optional<std::string> PlotRecorder::checkCanDraw(const std::string& path,
                                                      const std::string& title) {
    return checkCanDrawPlot(path, title);
}

void PlotRecorder::begin(const RunPlan& plan) {
    const SignalLayout layout = layoutOf(plan.shape);
    choice_ = chooseSignals(layout, signalNames_);
    inputNames_.clear();
    outputNames_.clear();
    stateNames_.clear();
    for (const ChosenSignal& chosen : choice_.signals) {
        (chosen.group == SignalGroup::Input    ? inputNames_
         : chosen.group == SignalGroup::Output ? outputNames_
                                               : stateNames_)
            .push_back(chosen.name);
    }
    width_ = 1 + choice_.signals.size();
    picked_.assign(choice_.signals.size(), 0.0);
    fullTitle_ = plotTitle(title_, plan);
    start_ = plan.start;
    // The value the input would have had one half step earlier.
    beforeStart_ = input_ != nullptr ? input_->at(plan.start - 0.5 * plan.step) : 0.0;
    data_.clear();
    samples_ = static_cast<std::size_t>(plan.samples);
    thin_ = samples_ > MAX_POINTS;
    if (thin_) {
        thinning_.reset(plan.start, plan.stop, MAX_POINTS / 4, width_ - 1);
    } else {
        data_.reserve(static_cast<std::size_t>(plan.samples) * width_);
    }
}

void PlotRecorder::sample(double time, std::span<const double> values) {
    for (std::size_t c = 0; c < picked_.size(); ++c) {
        picked_[c] = values[choice_.signals[c].value];
    }
    if (thin_) {
        thinning_.add(time, picked_);
        return;
    }
    data_.push_back(time);
    data_.insert(data_.end(), picked_.begin(), picked_.end());
}

// Curves follow the sample's order (inputs, outputs, states); the panels
// stand outputs, states, inputs from the top, outputs taking the larger share
// of the height.
std::vector<PlotRecorder::Panel> PlotRecorder::panels() const {
    const std::size_t inputsAt = 1;
    const std::size_t outputsAt = inputsAt + inputNames_.size();
    const std::size_t statesAt = outputsAt + outputNames_.size();
    std::vector<Panel> panels;
    if (!outputNames_.empty()) {
        panels.push_back({&outputNames_, outputsAt, "output", 0.58, 0});
    }
    if (!stateNames_.empty()) {
        panels.push_back({&stateNames_, statesAt, "state", 0.36, outputNames_.size()});
    }
    if (!inputNames_.empty()) {
        panels.push_back(
            {&inputNames_, inputsAt, "input", 0.36, outputNames_.size() + stateNames_.size()});
    }
    return panels;
}

std::string PlotRecorder::script(const std::string& into) const {
    std::string s;
    auto out = std::back_inserter(s);
    s += gnuplotOutputCommands(path_, into);
    const auto points = curves();
    for (std::size_t c = 0; c < points.size(); ++c) {
        fmt::format_to(out, "$curve{} << EOD\n", c);
        for (const auto& [time, value] : points[c]) {
            appendPoint(s, time, value);
        }
        s += "EOD\n";
    }
    // Both panels share their margins, so their time axes line up, and the key
    // stands in the right margin, clear of the curves.
    // The time axis spans the run alone, with a margin before its start in
    // which a step at the start stands clear of the border.
    s += "set autoscale xfix\nset offsets graph 0.01, 0, 0, 0\n";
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
                           i == 0 ? "" : ", ", firstColumn - 1 + i, chartColour(firstColour + i),
                           gnuplotQuoted(names[i]));
        }
        s += '\n';
    };
    const std::vector<Panel> panels = this->panels();
    double weights = 0.0;
    for (const Panel& p : panels) {
        weights += p.weight;
    }
    double top = 0.94;
    for (std::size_t i = 0; i < panels.size(); ++i) {
        const double height = 0.94 * panels[i].weight / weights;
        top -= height;
        fmt::format_to(out, "set origin 0,{}\nset size 1,{}\n", std::max(0.0, top), height);
        panel(*panels[i].names, panels[i].firstColumn, panels[i].label.c_str(),
              i + 1 == panels.size(), panels[i].firstColour);
    }
    s += "unset multiplot\n";
    return s;
}

std::optional<std::string> PlotRecorder::thinningNote() const {
    if (!thin_) {
        return std::nullopt;
    }
    return fmt::format("The run has {} samples; each curve shows at most {} of them: the first, "
                       "lowest, highest and last of each of {} equal slices of time, so that no "
                       "peak is lost.",
                       samples_, MAX_POINTS, MAX_POINTS / 4);
}

std::vector<Chart> PlotRecorder::charts() const {
    std::vector<Chart> charts;
    const auto points = curves();
    for (const Panel& p : panels()) {
        Chart chart;
        chart.id = p.label + "s";
        chart.xLabel = "time (s)";
        chart.yLabel = p.label;
        chart.group = "time";
        chart.height = static_cast<int>(620 * p.weight);
        chart.yRange = paddedRange(points, p.firstColumn - 1, p.names->size());
        for (std::size_t i = 0; i < p.names->size(); ++i) {
            ChartSeries series;
            series.label = (*p.names)[i];
            series.colour = chartColour(p.firstColour + i);
            for (const auto& [time, value] : points[p.firstColumn - 1 + i]) {
                series.x.push_back(time);
                series.y.push_back(value);
            }
            chart.series.push_back(std::move(series));
        }
        charts.push_back(std::move(chart));
    }
    return charts;
}

HtmlPage PlotRecorder::page() const {
    HtmlPage page(fullTitle_);
    if (const auto note = thinningNote()) {
        page.paragraph(*note, true);
    }
    for (const Chart& chart : charts()) {
        page.chart(chart);
    }
    return page;
}

std::optional<std::string> PlotRecorder::draw(const std::string& into) const {
    if (choice_.problem) {
        return fmt::format("cannot draw '{}': {}", printable(path_), *choice_.problem);
    }
    if (isHtmlPage(path_)) {
        if (auto failure = writeHtmlPage(page(), into)) {
            return fmt::format("cannot draw '{}': {}", printable(path_), *failure);
        }
        return std::nullopt;
    }
    if (hasControlCharacter(into)) { // never as a line of the script
        return fmt::format("cannot draw '{}': the file's name holds a control character",
                           printable(into));
    }
    if (choice_.problem) {
        return fmt::format("cannot draw '{}': {}", printable(path_), *choice_.problem);
    }
    return drawWithGnuplot(path_, script(into), into, fullTitle_);
}
