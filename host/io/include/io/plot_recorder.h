// Draws the chosen signals against time through gnuplot (plot_signals.h; by
// default the inputs and outputs): outputs in the upper panel, states below
// them, inputs in the lowest one. The picture's format follows the
// file's extension (.svg or .png, in either case). A long run is thinned to at
// most MAX_POINTS points per curve that keep its extremes (plot_thinning.h).
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sim/sample_observer.h"

#include "io/gnuplot_script.h"
#include "io/plot_signals.h"
#include "io/plot_thinning.h"
#include "sim/input_signal.h"

class PlotRecorder final : public SampleObserver {
  public:
    // The picture's title is `title` followed by the solver and step of the run;
    // it draws the signals `signals` names (parsePlotSignals).
    PlotRecorder(std::string path, std::string title,
                 std::vector<std::string> signals = {"u", "y"});
    // The run's input, whose value just before the start begins the input
    // curves, so that a step at the start shows as one.
    void setInput(const InputSignal* input) { input_ = input; }

    // Why `path` cannot be drawn with `title` (a control character in either,
    // not .svg or .png, gnuplot missing, the file not writable), or nothing.
    static std::optional<std::string> checkCanDraw(const std::string& path,
                                                   const std::string& title);

    void begin(const RunPlan& plan) override;
    void sample(double time, std::span<const double> values) override;

    // The gnuplot script for what was recorded, data included, drawing into the
    // file `into` (the plot's path, or a temporary file that takes its place later).
    std::string script(const std::string& into) const;
    // Runs gnuplot on script(into) and looks at the picture it wrote; returns
    // why it failed or why the picture is not whole, or nothing.
    std::optional<std::string> draw(const std::string& into) const;

    // At most this many points per curve reach gnuplot; a longer run is thinned.
    static constexpr std::size_t MAX_POINTS = 4000;

  private:
    // Each curve's points (time, value): every sample, or those thinning kept.
    std::vector<std::vector<std::pair<double, double>>> curves() const;
    static std::pair<double, double>
    paddedRange(const std::vector<std::vector<std::pair<double, double>>>& curves,
                std::size_t first, std::size_t count);

    // Each curve's first point, the value before the start, where it differs.
    void beginAtValueBeforeStart(std::vector<std::vector<std::pair<double, double>>>& all) const;

    std::string path_;
    std::string title_;
    std::string fullTitle_; // the title with the solver and step the run used
    std::vector<std::string> signalNames_;
    const InputSignal* input_ = nullptr;
    double start_ = 0.0;
    double beforeStart_ = 0.0;   // the input just before the start
    SignalChoice choice_;        // the chosen signals, once the block's columns are known
    std::vector<double> picked_; // one sample's chosen values
    std::vector<std::string> inputNames_;
    std::vector<std::string> stateNames_;
    std::vector<std::string> outputNames_;
    std::size_t width_ = 0;    // time + chosen inputs + outputs + states, in the sample's order
    std::vector<double> data_; // every sample's row, while the run is short enough
    bool thin_ = false;        // the run has more than MAX_POINTS samples
    PlotThinning thinning_;
};
