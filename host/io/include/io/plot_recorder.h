// Draws the chosen signals against time (plot_signals.h; by default the
// inputs and outputs): outputs in the upper panel, states below them, inputs
// in the lowest one. The file's extension chooses the drawing: .html a page
// the host writes itself (html_page.h), .svg or .png a picture gnuplot draws.
// A long run is thinned to at most MAX_POINTS points per curve that keep its
// extremes (plot_thinning.h), and the page says so.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sim/sample_observer.h"

#include "io/gnuplot_script.h"
#include "io/html_page.h"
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

    // Why `path` cannot be drawn with `title` (plot_file.h), or nothing.
    static std::optional<std::string> checkCanDraw(const std::string& path,
                                                   const std::string& title);

    void begin(const RunPlan& plan) override;
    void sample(double time, std::span<const double> values) override;

    // The gnuplot script for what was recorded, data included, drawing into the
    // file `into` (the plot's path, or a temporary file that takes its place later).
    std::string script(const std::string& into) const;
    // The panels as charts of an HTML page (ids outputs, states, inputs).
    std::vector<Chart> charts() const;
    // What the page says when the run was thinned, or nothing.
    std::optional<std::string> thinningNote() const;
    // The HTML page for what was recorded: the note and the charts.
    HtmlPage page() const;
    // Writes the page into `into`, or runs gnuplot on script(into) and looks
    // at the picture it wrote; returns why it failed or why the picture is not
    // whole, or nothing.
    std::optional<std::string> draw(const std::string& into) const;

    // At most this many points per curve reach gnuplot; a longer run is thinned.
    static constexpr std::size_t MAX_POINTS = 4000;

  private:
    // A panel: its curves' names, the first one's column, its axis label, its
    // share of the height and its first curve's colour.
    struct Panel {
        const std::vector<std::string>* names;
        std::size_t firstColumn;
        std::string label;
        double weight;
        std::size_t firstColour;
    };
    std::vector<Panel> panels() const;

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
    std::size_t samples_ = 0;  // the run's samples
    bool thin_ = false;        // the run has more than MAX_POINTS samples
    PlotThinning thinning_;
};
