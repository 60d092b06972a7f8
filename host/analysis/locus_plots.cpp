/*
 * Builds gnuplot scripts as text and hands them to drawWithGnuplot. Each picture has a script
 * function, which touches no file itself, and a draw function that passes the script on with the
 * same path, title and `into`. A script starts with the output commands, then defines its numbers
 * as inline data blocks, then sets up the axes and ends with one plot command that refers to the
 * blocks by name, so the blocks have to come first.
 */
#include "analysis/locus_plots.h"

#include <fmt/format.h>

#include <cmath>
#include <iterator>

#include "io/gnuplot_script.h"
#include "io/html_page.h"

std::string nyquistScript(const FrequencyResponse& response, const std::string& path,
                          const std::string& title, const std::string& into) {
    std::string s;
    // Appends to `s` itself, so the formatted pieces and the plain `+=` ones land in the order
    // written.
    auto out = std::back_inserter(s);
    s += gnuplotOutputCommands(path, into);
    // The index names the block, $pair0, $pair1 and so on, and the plot loop below must count the
    // same way.
    for (std::size_t c = 0; c < response.pairs.size(); ++c) {
        fmt::format_to(out, "$pair{} << EOD\n", c);
        for (const std::complex<double>& g : response.pairs[c].values) {
            // A point that is infinite or NaN, as on a pole, is left out; the curve then joins its
            // neighbours directly.
            if (std::isfinite(g.real()) && std::isfinite(g.imag())) {
                fmt::format_to(out, "{} {}\n", g.real(), g.imag());
            }
        }
        s += "EOD\n";
    }
    fmt::format_to(out, "set title {}\n", gnuplotQuoted(title));
    // Ratio -1 gives both axes the same unit length, so angles and distances from -1 read true.
    s += "set grid\nset size ratio -1\nset key outside right top\n"
         "set xlabel 'real'\nset ylabel 'imaginary'\nset xzeroaxis\nset yzeroaxis\n"
         "set label 1 '-1' at -1,0 point pt 1 ps 2 lc rgb 'black' offset 0.5,0.8\n";
    s += "plot ";
    for (std::size_t c = 0; c < response.pairs.size(); ++c) {
        const std::string& colour = chartColour(c);
        // A real model has G(-jw) = conj G(jw), so the mirror needs no data of its own: the row
        // "0.5 -0.2" is drawn again at (0.5, 0.2). It has no title, which leaves one key entry per
        // pair.
        fmt::format_to(out,
                       "{}$pair{} using 1:2 with lines lw 2 lc rgb '{}' title {}, $pair{} using "
                       "1:(-$2) with lines lw 1 dt 2 lc rgb '{}' notitle",
                       c == 0 ? "" : ", ", c, colour,
                       gnuplotQuoted(response.pairs[c].name + " (w > 0)"), c, colour);
    }
    s += '\n';
    return s;
}

std::optional<std::string> drawNyquist(const FrequencyResponse& response, const std::string& path,
                                       const std::string& title, const std::string& into) {
    return drawWithGnuplot(path, nyquistScript(response, path, title, into), into, title);
}

std::string poleZeroScript(const std::vector<std::complex<double>>& poles,
                           const std::vector<std::complex<double>>& zeros, bool discrete,
                           const std::string& path, const std::string& title,
                           const std::string& into) {
    std::string s;
    auto out = std::back_inserter(s);
    s += gnuplotOutputCommands(path, into);
    auto block = [&](const char* name, const std::vector<std::complex<double>>& roots) {
        fmt::format_to(out, "${} << EOD\n", name);
        for (const std::complex<double>& r : roots) {
            fmt::format_to(out, "{} {}\n", r.real(), r.imag());
        }
        // gnuplot refuses to plot an empty block; a point far off stands in.
        if (roots.empty()) {
            s += "NaN NaN\n";
        }
        s += "EOD\n";
    };
    block("poles", poles);
    block("zeros", zeros);
    fmt::format_to(out, "set title {}\n", gnuplotQuoted(title));
    s += "set grid\nset size ratio -1\nset key outside right top\nset xzeroaxis\nset yzeroaxis\n";
    fmt::format_to(out, "set xlabel '{}'\nset ylabel 'imaginary'\n",
                   discrete ? "real (z)" : "real (s)");
    // Widens the autoscaled range by a tenth on each side, so that the outermost roots do not sit
    // on the border.
    s += "set offsets graph 0.1, graph 0.1, graph 0.1, graph 0.1\n";
    if (discrete) {
        s += "set object 1 circle at 0,0 size 1 fs empty border lc rgb '#888888' dt 2\n";
    }
    // Zeros are drawn after the poles, and their open circles leave a pole at the same place
    // visible as a cross inside.
    fmt::format_to(out,
                   "plot $poles using 1:2 with points pt 2 ps 2 lw 2 lc rgb '{}' title 'poles', "
                   "$zeros using 1:2 with points pt 6 ps 2 lw 2 lc rgb '{}' title 'zeros'\n",
                   chartColour(1), chartColour(0));
    return s;
}

std::optional<std::string> drawPoleZeroMap(const std::vector<std::complex<double>>& poles,
                                           const std::vector<std::complex<double>>& zeros,
                                           bool discrete, const std::string& path,
                                           const std::string& title, const std::string& into) {
    return drawWithGnuplot(path, poleZeroScript(poles, zeros, discrete, path, title, into), into,
                           title);
}
