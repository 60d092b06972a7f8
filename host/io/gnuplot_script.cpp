#include "io/gnuplot_script.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <vector>

#include "io/output_path.h"
#include "io/picture_check.h"
#include "io/printable.h"
#include "platform/program_runner.h"
#include "plot_title.h"

namespace {

// `path` with .html in place of its extension: the page the user can ask for.
std::string htmlTwin(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    const std::size_t dot = path.rfind('.');
    const bool hasExtension =
        dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (hasExtension ? path.substr(0, dot) : path) + ".html";
}

// Whether `text` ends with the lower-case `suffix`, in either case (.svg, .SVG).
bool endsWith(const std::string& text, std::string_view suffix) {
    if (text.size() < suffix.size()) {
        return false;
    }
    const std::string_view tail = std::string_view(text).substr(text.size() - suffix.size());
    return std::equal(tail.begin(), tail.end(), suffix.begin(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == b;
    });
}

// Where gnuplot comes from, on the platform this build runs on.
constexpr const char* GNUPLOT_ADVICE =
#if defined(_WIN32)
    "install gnuplot for Windows from gnuplot.info and put its bin folder on PATH";
#elif defined(__APPLE__)
    "install gnuplot with: brew install gnuplot";
#else
    "install gnuplot (the package gnuplot-nox on Debian and Ubuntu, gnuplot on Fedora, RHEL and "
    "Arch)";
#endif

// One line: what is missing, the page that needs nothing, then how to get it.
std::string gnuplotMissing(const std::string& path) {
    return fmt::format("cannot draw '{}': the program '{}' was not found on PATH; --plot {} "
                       "draws an HTML page without it, or {}",
                       printable(path), GNUPLOT_PROGRAM, printable(htmlTwin(path)), GNUPLOT_ADVICE);
}

// The line of gnuplot's standard error that says what went wrong: the text
// after "line N:" where it names one, else the first line that is neither its
// echo of the script ("gnuplot> ...") nor the caret under it. Empty when it
// said nothing.
std::string gnuplotComplaint(const std::string& errorText) {
    std::vector<std::string> lines;
    std::size_t begin = 0;
    while (begin < errorText.size()) {
        std::size_t end = errorText.find('\n', begin);
        if (end == std::string::npos) {
            end = errorText.size();
        }
        std::string line = errorText.substr(begin, end - begin);
        begin = end + 1;
        const auto first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos) {
            continue;
        }
        line = line.substr(first, line.find_last_not_of(" \t\r") - first + 1);
        if (line.find_first_not_of("^ \t") == std::string::npos || line.starts_with("gnuplot>")) {
            continue;
        }
        lines.push_back(line);
    }
    for (const std::string& line : lines) {
        const auto at = line.find("line ");
        if (at == std::string::npos) {
            continue;
        }
        std::size_t digits = at + 5;
        while (digits < line.size() && std::isdigit(static_cast<unsigned char>(line[digits]))) {
            ++digits;
        }
        if (digits > at + 5 && digits < line.size() && line[digits] == ':') {
            const auto text = line.find_first_not_of(" \t", digits + 1);
            if (text != std::string::npos) {
                return line.substr(text);
            }
        }
    }
    return lines.empty() ? std::string() : lines.front();
}

// At most this many bytes of gnuplot's complaint reach the message.
constexpr std::size_t COMPLAINT_SHOWN = 200;

} // namespace

std::string gnuplotQuoted(std::string_view text) {
    std::string out = "'";
    for (const char c : text) {
        out += c;
        if (c == '\'') {
            out += '\'';
        }
    }
    out += "'";
    return out;
}

const char* gnuplotTerminalFor(const std::string& path) {
    if (endsWith(path, ".svg")) {
        return "svg size 960,640 dynamic noenhanced font 'Sans,12' background rgb 'white'";
    }
    if (endsWith(path, ".png")) {
        return "pngcairo size 960,640 noenhanced font 'Sans,11' background rgb 'white'";
    }
    return nullptr;
}

std::optional<std::string> checkCanDrawWithGnuplot(const std::string& path,
                                                   const std::string& title) {
    const std::string shown = printable(path);
    if (hasControlCharacter(path)) {
        return fmt::format("cannot draw '{}': the plot file's name holds a control character",
                           shown);
    }
    if (hasControlCharacter(title)) {
        return fmt::format("cannot draw '{}': the plot's title '{}' holds a control character",
                           shown, printable(title));
    }
    if (gnuplotTerminalFor(path) == nullptr) {
        return fmt::format("cannot draw '{}': the plot file must end in .html, .svg or .png",
                           shown);
    }
    if (!findProgram(GNUPLOT_PROGRAM)) {
        return gnuplotMissing(path);
    }
    // gnuplot opens the picture by its name, and the host reads it back to
    // know it whole and to title an SVG: a pipe, a device or a descriptor the
    // shell opened cannot be that file.
    if (!canHoldPicture(path)) {
        return fmt::format("cannot draw '{}': a picture is drawn into a regular file, not into a "
                           "pipe, a device or an open descriptor",
                           shown);
    }
    // Known before the run rather than after it.
    if (auto reason = whyNotWritable(path)) {
        return fmt::format("cannot draw '{}': {}", shown, *reason);
    }
    return std::nullopt;
}

std::string gnuplotOutputCommands(const std::string& path, const std::string& into) {
#if defined(_WIN32)
    // gnuplot for Windows reads a file name in its encoding, by default the
    // ANSI code page, which holds no name such as b雪.svg.
    constexpr const char* ENCODING = "set encoding utf8\n";
#else
    constexpr const char* ENCODING = "";
#endif
    return fmt::format("{}set terminal {}\nset output {}\n", ENCODING, gnuplotTerminalFor(path),
                       gnuplotQuoted(into));
}

bool isSvgPicture(const std::string& path) {
    return endsWith(path, ".svg");
}

std::optional<std::string> drawWithGnuplot(const std::string& shownPath, const std::string& script,
                                           const std::string& written, const std::string& title) {
    const auto gnuplot = findProgram(GNUPLOT_PROGRAM);
    if (!gnuplot) {
        return gnuplotMissing(shownPath);
    }
    // gnuplot's own words are folded into the one line that says the drawing
    // failed; they never reach the user beside it.
    std::string errorText;
    if (auto failure = runWithInput(*gnuplot, script, &errorText)) {
        const std::string complaint = gnuplotComplaint(errorText);
        return fmt::format(
            "cannot draw '{}': {}{}", printable(shownPath), *failure,
            complaint.empty() ? "" : ": gnuplot says: " + printable(complaint, COMPLAINT_SHOWN));
    }
    if (auto cut = whyPictureNotWhole(written, isSvgPicture(shownPath) ? PictureKind::Svg
                                                                       : PictureKind::Png)) {
        return fmt::format("cannot draw '{}': {}", printable(shownPath), *cut);
    }
    if (isSvgPicture(shownPath)) {
        if (auto failure = setSvgTitle(written, title)) {
            return fmt::format("cannot draw '{}': {}", printable(shownPath), *failure);
        }
    }
    return std::nullopt;
}
