/*
 * Words a plot's title and writes it into an SVG that gnuplot has already drawn. The picture is
 * read whole, its stock title element is replaced in memory, and the file is written again.
 */
#include "plot_title.h"

#include <fmt/format.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "solvers/solver_table.h"

namespace {

// Escapes what would be read as markup in element text. Each source character is handled once, so
// the ampersands added here are not escaped again.
std::string xmlText(const std::string& text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

} // namespace

std::string plotTitle(const std::string& what, const RunPlan& plan) {
    const SolverInfo* solver = findSolver(plan.solver);
    // A solver missing from the table is shown by the name the plan gives it.
    return fmt::format("{}; {}, h = {} s", what,
                       solver != nullptr ? solver->description : plan.solver.c_str(), plan.step);
}

std::optional<std::string> setSvgTitle(const std::string& path, const std::string& title) {
    std::string svg;
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        // The block closes the input before the same path is opened for truncation below.
        if (!in) {
            return fmt::format("cannot read what gnuplot drew: {}", std::strerror(errno));
        }
        svg = text.str();
    }
    constexpr std::string_view GNUPLOT_TITLE = "<title>Gnuplot</title>";
    const std::size_t at = svg.find(GNUPLOT_TITLE);
    if (at == std::string::npos) {
        return std::nullopt; // a gnuplot that titles its pictures otherwise
    }
    svg.replace(at, GNUPLOT_TITLE.size(), "<title>" + xmlText(title) + "</title>");
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(svg.data(), static_cast<std::streamsize>(svg.size()));
    // Closing flushes what is still buffered, so the stream is tested only afterwards; a full disk
    // may show up no earlier.
    out.close();
    if (!out) {
        return fmt::format("cannot write the picture's title: {}", std::strerror(errno));
    }
    return std::nullopt;
}
