/*
 * Turns a computed frequency response into a picture, either through a gnuplot script or as charts
 * on an HTML page. drawBode picks the route from the path's extension, and both routes share the
 * magnitude range, the mark texts and the colour of each curve, so the two pictures agree.
 * Frequencies are drawn in the unit the response already carries, so a conversion to hertz has to
 * come before any of these calls.
 */
#include "analysis/bode_plot.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <iterator>

#include "io/gnuplot_script.h"
#include "io/html_page.h"
#include "io/printable.h"

namespace {

// The magnitude axis: the curves' range with headroom above for the peak's name.
std::optional<std::pair<double, double>> magnitudeRange(const FrequencyResponse& response) {
    double low = 0.0;
    double high = 0.0;
    // Tells the starting zeros from real values, so that a response lying wholly below 0 dB does
    // not get 0 as its top.
    bool any = false;
    for (const PairResponse& pair : response.pairs) {
        for (const double db : pair.magnitudeDb) {
            // A gain of 0 is -inf in dB, and one such value would make the range unusable.
            if (std::isfinite(db)) {
                low = any ? std::min(low, db) : db;
                high = any ? std::max(high, db) : db;
                any = true;
            }
        }
    }
    if (!any) {
        return std::nullopt;
    }
    // The extra 1 dB keeps the range open when the curves are flat. For values from -40 to 10 dB
    // the margin is 5, and the axis runs from -45 to 20.
    const double margin = 0.08 * (high - low) + 1.0;
    return std::pair{low - margin, high + 2.0 * margin};
}

std::string peakText(const std::pair<double, double>& peak, const std::string& unit) {
    return fmt::format("resonance peak {:.2f} dB at {:.4g} {}", peak.second, peak.first, unit);
}

std::string bandwidthText(double w, const std::string& unit) {
    return fmt::format("-3 dB bandwidth {:.4g} {}", w, unit);
}

} // namespace

std::string bodeScript(const FrequencyResponse& response, const std::string& path,
                       const std::string& title, const std::string& into) {
    std::string s;
    auto out = std::back_inserter(s);
    s += gnuplotOutputCommands(path, into);
    for (std::size_t c = 0; c < response.pairs.size(); ++c) {
        const PairResponse& pair = response.pairs[c];
        // Named data blocks have to be defined before the plot commands that read them; each
        // serves both panels.
        fmt::format_to(out, "$pair{} << EOD\n", c);
        for (std::size_t k = 0; k < response.omega.size(); ++k) {
            // Magnitude and phase share a row, so a point without a finite magnitude is missing
            // from the phase curve as well.
            if (std::isfinite(pair.magnitudeDb[k])) {
                fmt::format_to(out, "{} {} {}\n", response.omega[k], pair.magnitudeDb[k],
                               pair.phaseDeg[k]);
            }
        }
        s += "EOD\n";
    }
    // Fixed screen margins line up the frequency axes of the two panels, whatever the width of
    // their tick labels, and leave room on the right for the key.
    s += "set grid xtics mxtics ytics\nset logscale x\nset format x '%g'\n"
         "set key outside right top\nset lmargin at screen 0.09\nset rmargin at screen 0.84\n";
    fmt::format_to(out, "set multiplot title {}\n", gnuplotQuoted(title));

    // Magnitude, with the marks.
    s += "set origin 0,0.45\nset size 1,0.5\nset ylabel 'magnitude (dB)'\nunset xlabel\n"
         "set format x ''\n";
    if (const auto range = magnitudeRange(response)) {
        fmt::format_to(out, "set yrange [{}:{}]\n", range->first, range->second);
    }
    // One counter numbers the peak and bandwidth labels alike, because gnuplot replaces a label
    // whose number is used again.
    int label = 1;
    for (std::size_t c = 0; c < response.pairs.size(); ++c) {
        const PairResponse& pair = response.pairs[c];
        const std::string& colour = chartColour(c);
        if (pair.peak) {
            const auto [w, db] = *pair.peak;
            fmt::format_to(
                out, "set label {} {} at {},{} point pt 7 ps 1.2 lc rgb '{}' offset 1.2,0.6\n",
                label++, gnuplotQuoted(peakText(*pair.peak, response.unit)), w, db, colour);
        }
        if (pair.bandwidth) {
            const double w = *pair.bandwidth;
            // The x is a frequency but the y is a share of the panel's height, so the line spans
            // the panel whatever its range.
            fmt::format_to(out, "set arrow from {},graph 0 to {},graph 1 nohead dt 2 lc rgb '{}'\n",
                           w, w, colour);
            fmt::format_to(out,
                           "set label {} {} at {},graph 0.08 right offset -0.5,0 textcolor rgb "
                           "'{}' \n",
                           label++, gnuplotQuoted(bandwidthText(w, response.unit)), w, colour);
        }
    }
    // Draws every pair from one column of its data block: 2 is the magnitude, 3 the phase.
    auto plot = [&](int column) {
        s += "plot ";
        for (std::size_t c = 0; c < response.pairs.size(); ++c) {
            fmt::format_to(out, "{}$pair{} using 1:{} with lines lw 2 lc rgb '{}' title {}",
                           c == 0 ? "" : ", ", c, column, chartColour(c),
                           gnuplotQuoted(response.pairs[c].name));
        }
        s += '\n';
    };
    plot(2);
    // gnuplot keeps its settings from one plot to the next: without this the phase panel would
    // repeat the marks and be cut to the decibel range.
    s += "unset label\nunset arrow\nset autoscale y\n";
    // Phase, in steps of 45 degrees.
    s += "set origin 0,0\nset size 1,0.45\nset ylabel 'phase (deg)'\n"
         "set format x '%g'\nset ytics 45\n";
    fmt::format_to(out, "set xlabel 'frequency ({})'\n", response.unit);
    plot(3);
    s += "unset multiplot\n";
    return s;
}

std::vector<Chart> bodeCharts(const FrequencyResponse& response) {
    Chart magnitude;
    magnitude.id = "magnitude";
    magnitude.xLabel = "frequency (" + response.unit + ")";
    magnitude.yLabel = "magnitude (dB)";
    magnitude.logX = true;
    magnitude.group = "frequency";
    magnitude.yRange = magnitudeRange(response);
    // Copied before any series or mark is added, so the phase chart takes over only the axis
    // settings and the group. The decibel range comes along too and has to be reset.
    Chart phase = magnitude;
    phase.id = "phase";
    phase.yLabel = "phase (deg)";
    phase.yRange.reset();
    phase.yStep = 45.0;
    phase.height = 260;
    for (std::size_t c = 0; c < response.pairs.size(); ++c) {
        const PairResponse& pair = response.pairs[c];
        const std::string& colour = chartColour(c);
        magnitude.series.push_back({pair.name, response.omega, pair.magnitudeDb, colour});
        phase.series.push_back({pair.name, response.omega, pair.phaseDeg, colour});
        if (pair.peak) {
            magnitude.marks.push_back({ChartMark::Kind::Point, pair.peak->first, pair.peak->second,
                                       0.0, peakText(*pair.peak, response.unit), colour});
        }
        if (pair.bandwidth) {
            magnitude.marks.push_back({ChartMark::Kind::VerticalLine, *pair.bandwidth, 0.0, 0.0,
                                       bandwidthText(*pair.bandwidth, response.unit), colour});
        }
    }
    return {magnitude, phase};
}

std::optional<std::string> drawBode(const FrequencyResponse& response, const std::string& path,
                                    const std::string& title, const std::string& into) {
    // The extension is tested on `path`, which also names the plot in the failure message below,
    // while the output itself goes to `into`.
    if (isHtmlPage(path)) {
        HtmlPage page(title);
        for (const Chart& chart : bodeCharts(response)) {
            page.chart(chart);
        }
        if (auto failure = writeHtmlPage(page, into)) {
            return fmt::format("cannot draw '{}': {}", printable(path), *failure);
        }
        return std::nullopt;
    }
    return drawWithGnuplot(path, bodeScript(response, path, title, into), into, title);
}
