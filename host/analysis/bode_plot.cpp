/*
 * Turns a frequency response into one gnuplot script and hands it to gnuplot. The script first
 * holds the data as one named block per input-output pair, then draws two stacked plots from those
 * blocks, magnitude above and phase below. The marks and the vertical range belong to the
 * magnitude plot alone, so they are cleared before the phase is drawn.
 */
#include "analysis/bode_plot.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>

#include "io/gnuplot_script.h"

namespace {

constexpr std::array<const char*, 6> COLOURS = {"#1f5fa8", "#c0392b", "#2e8b57",
                                                "#8e44ad", "#d35400", "#555555"};

} // namespace

std::string bodeScript(const FrequencyResponse& response, const std::string& path,
                       const std::string& title, const std::string& into) {
    std::string s;
    auto out = std::back_inserter(s);
    s += gnuplotOutputCommands(path, into);
    for (std::size_t c = 0; c < response.pairs.size(); ++c) {
        const PairResponse& pair = response.pairs[c];
        fmt::format_to(out, "$pair{} << EOD\n", c);
        for (std::size_t k = 0; k < response.omega.size(); ++k) {
            // A response of exactly 0 has a magnitude of -inf dB. Such a row is left out whole,
            // phase included, so both curves join the neighbouring points across it.
            if (std::isfinite(pair.magnitudeDb[k])) {
                fmt::format_to(out, "{} {} {}\n", response.omega[k], pair.magnitudeDb[k],
                               pair.phaseDeg[k]);
            }
        }
        s += "EOD\n";
    }
    // The side margins are fixed to the screen so that both frequency axes line up, however wide
    // the tick labels of each plot are.
    s += "set grid xtics mxtics ytics\nset logscale x\nset format x '%g'\n"
         "set key outside right top\nset lmargin at screen 0.09\nset rmargin at screen 0.84\n";
    fmt::format_to(out, "set multiplot title {}\n", gnuplotQuoted(title));

    // Magnitude, with the marks.
    s += "set origin 0,0.45\nset size 1,0.5\nset ylabel 'magnitude (dB)'\nunset xlabel\n"
         "set format x ''\n";
    // Headroom above the curves for the peak's name.
    double low = 0.0;
    double high = 0.0;
    // The first finite value sets both bounds. Starting from 0 instead would stretch the range of
    // curves that lie wholly between -60 and -40 dB.
    bool any = false;
    for (const PairResponse& pair : response.pairs) {
        for (const double db : pair.magnitudeDb) {
            if (std::isfinite(db)) {
                low = any ? std::min(low, db) : db;
                high = any ? std::max(high, db) : db;
                any = true;
            }
        }
    }
    if (any) {
        // For curves from -40 to 10 dB the margin is 0.08 * 50 + 1 = 5, giving the range -45 to
        // 20. The added 1 keeps the range open when the curves are flat.
        const double margin = 0.08 * (high - low) + 1.0;
        fmt::format_to(out, "set yrange [{}:{}]\n", low - margin, high + 2.0 * margin);
    }
    // One counter numbers the labels of all pairs, since gnuplot replaces a label when its number
    // is used again.
    int label = 1;
    for (std::size_t c = 0; c < response.pairs.size(); ++c) {
        const PairResponse& pair = response.pairs[c];
        const char* colour = COLOURS[c % COLOURS.size()];
        if (pair.peak) {
            const auto [w, db] = *pair.peak;
            fmt::format_to(
                out, "set label {} {} at {},{} point pt 7 ps 1.2 lc rgb '{}' offset 1.2,0.6\n",
                label++,
                gnuplotQuoted(fmt::format("resonance peak {:.2f} dB at {:.4g} rad/s", db, w)), w,
                db, colour);
        }
        if (pair.bandwidth) {
            const double w = *pair.bandwidth;
            // The ends are given in graph units vertically, so the line spans the full height
            // whatever the dB range.
            fmt::format_to(out, "set arrow from {},graph 0 to {},graph 1 nohead dt 2 lc rgb '{}'\n",
                           w, w, colour);
            fmt::format_to(out,
                           "set label {} {} at {},graph 0.08 right offset -0.5,0 textcolor rgb "
                           "'{}' \n",
                           label++, gnuplotQuoted(fmt::format("-3 dB bandwidth {:.4g} rad/s", w)),
                           w, colour);
        }
    }
    auto plot = [&](int column) {
        s += "plot ";
        for (std::size_t c = 0; c < response.pairs.size(); ++c) {
            fmt::format_to(out, "{}$pair{} using 1:{} with lines lw 2 lc rgb '{}' title {}",
                           c == 0 ? "" : ", ", c, column, COLOURS[c % COLOURS.size()],
                           gnuplotQuoted(response.pairs[c].name));
        }
        s += '\n';
    };
    plot(2);
    // These settings outlive a plot in gnuplot; without the reset the dB range and the marks would
    // carry over to the phase.
    s += "unset label\nunset arrow\nset autoscale y\n";
    // Phase, in steps of 45 degrees.
    s += "set origin 0,0\nset size 1,0.45\nset ylabel 'phase (deg)'\n"
         "set xlabel 'frequency (rad/s)'\nset format x '%g'\nset ytics 45\n";
    plot(3);
    s += "unset multiplot\n";
    return s;
}

std::optional<std::string> drawBode(const FrequencyResponse& response, const std::string& path,
                                    const std::string& title, const std::string& into) {
    return drawWithGnuplot(path, bodeScript(response, path, title, into), into, title);
}
