#include "help_formatter.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace {

// Narrower than this, help cannot be laid out; wider, lines are hard to read.
constexpr int NARROWEST = 40;
constexpr int WIDEST = 100;
constexpr int NOT_A_TERMINAL = 80;

// Text beside a term gets at least this many columns, else it goes under it.
constexpr int LEAST_TEXT = 30;
constexpr int UNDER_TERM = 4; // how much deeper text under a term is indented

int terminalWidth() {
#if defined(_WIN32)
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info) != 0) {
        return info.srWindow.Right - info.srWindow.Left + 1;
    }
#else
    winsize size{};
    if (isatty(STDOUT_FILENO) != 0 && ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0) {
        return size.ws_col;
    }
#endif
    return 0;
}

std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        const std::size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end - start));
        if (end == std::string_view::npos) {
            return parts;
        }
        start = end + 1;
    }
}

std::vector<std::string_view> wordsOf(std::string_view text) {
    std::vector<std::string_view> words;
    for (std::string_view word : split(text, ' ')) {
        if (!word.empty()) {
            words.push_back(word);
        }
    }
    return words;
}

std::size_t indentOf(std::string_view line) {
    const std::size_t first = line.find_first_not_of(' ');
    return first == std::string_view::npos ? line.size() : first;
}

// Where a term's text starts ("  euler    explicit Euler": at "explicit"), or 0.
std::size_t termTextColumn(std::string_view line) {
    const std::size_t gap = line.find("  ", indentOf(line));
    if (gap == std::string_view::npos) {
        return 0;
    }
    const std::size_t text = line.find_first_not_of(' ', gap);
    return text == std::string_view::npos ? 0 : text;
}

// `words` filled into lines that start with `first` and then `indent` spaces.
void fill(std::vector<std::string>& out, std::string first, std::size_t indent,
          const std::vector<std::string_view>& words, int width) {
    std::string line = std::move(first);
    bool empty = true;
    for (std::string_view word : words) {
        if (!empty && line.size() + 1 + word.size() > static_cast<std::size_t>(width)) {
            out.push_back(line);
            line.assign(indent, ' ');
            empty = true;
        }
        line.append(empty ? "" : " ").append(word);
        empty = false;
    }
    out.push_back(line);
}

void wrapProse(std::vector<std::string>& out, std::string_view line, int width) {
    const std::size_t indent = indentOf(line);
    const std::size_t text = termTextColumn(line);
    // Text under its term when beside it there are too few columns, whether
    // this entry's text would fit or not, so that a list keeps one layout.
    if (text > 0 && width - static_cast<int>(text) < LEAST_TEXT) {
        std::string term(line.substr(0, text));
        term.erase(term.find_last_not_of(' ') + 1);
        out.push_back(term);
        fill(out, std::string(indent + UNDER_TERM, ' '), indent + UNDER_TERM,
             wordsOf(line.substr(text)), width);
        return;
    }
    if (static_cast<int>(line.size()) <= width) {
        out.emplace_back(line);
        return;
    }
    if (text == 0) {
        fill(out, std::string(indent, ' '), indent, wordsOf(line), width);
        return;
    }
    fill(out, std::string(line.substr(0, text)), text, wordsOf(line.substr(text)), width);
}

// A command too long for a line is continued after a backslash, never inside
// quotes, where the backslash would be taken as text.
void wrapCommand(std::vector<std::string>& out, std::string_view line, int width) {
    const std::size_t indent = indentOf(line);
    std::vector<std::string> pieces; // the command cut where it may be cut
    std::string piece;
    char quote = 0;
    for (const char c : line.substr(indent)) {
        if (c == ' ' && quote == 0) {
            if (!piece.empty()) {
                pieces.push_back(piece);
            }
            piece.clear();
            continue;
        }
        if ((c == '\'' || c == '"') && (quote == 0 || quote == c)) {
            quote = quote == 0 ? c : 0;
        }
        piece += c;
    }
    if (!piece.empty()) {
        pieces.push_back(piece);
    }
    std::string current(indent, ' ');
    bool empty = true;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const std::size_t fits = static_cast<std::size_t>(width) - (i + 1 < pieces.size() ? 2 : 0);
        if (!empty && current.size() + 1 + pieces[i].size() > fits) {
            out.push_back(current + " \\");
            current.assign(indent + UNDER_TERM, ' ');
            empty = true;
        }
        current.append(empty ? "" : " ").append(pieces[i]);
        empty = false;
    }
    out.push_back(current);
}

} // namespace

int helpWidth() {
    int width = 0;
    if (const char* columns = std::getenv("COLUMNS")) {
        const std::string_view text(columns);
        int value = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (error == std::errc() && end == text.data() + text.size()) {
            width = value;
        }
    }
    if (width <= 0) {
        width = terminalWidth();
    }
    if (width <= 0) {
        width = NOT_A_TERMINAL;
    }
    return std::clamp(width, NARROWEST, WIDEST);
}

std::string wrapHelpText(std::string_view text, int width) {
    struct Line {
        std::string text;
        bool command = false; // under "Examples:"
    };
    // Prose at the margin runs on to the next blank line, whatever its line
    // breaks in the source.
    std::vector<Line> lines;
    bool examples = false;
    bool runsOn = false;
    for (std::string_view line : split(text, '\n')) {
        const bool margin = !line.empty() && indentOf(line) == 0;
        const bool prose = margin && termTextColumn(line) == 0;
        if (line.empty()) {
            examples = false;
        } else if (margin) {
            examples = line == "Examples:";
        }
        if (runsOn && prose) {
            lines.back().text.append(" ").append(line);
        } else {
            lines.push_back({std::string(line), examples && !margin && !line.empty()});
        }
        runsOn = prose && !line.ends_with(':');
    }
    std::vector<std::string> out;
    for (const Line& line : lines) {
        if (line.command) {
            wrapCommand(out, line.text, width);
        } else {
            wrapProse(out, line.text, width);
        }
    }
    std::string wrapped;
    for (std::size_t i = 0; i < out.size(); ++i) {
        wrapped.append(i == 0 ? "" : "\n").append(out[i]);
    }
    return wrapped;
}

HelpFormatter::HelpFormatter(int width) : width_(width) {
    column_width(30);
    label("TEXT", "WORD");
    label("REQUIRED", "(required)");
}

std::string HelpFormatter::make_help(const CLI::App* app, std::string name,
                                     CLI::AppFormatMode mode) const {
    std::string help = CLI::Formatter::make_help(app, std::move(name), mode);
    // One blank line between parts, also after a group of hidden options.
    for (auto at = help.find("\n\n\n"); at != std::string::npos; at = help.find("\n\n\n")) {
        help.erase(at, 1);
    }
    return help;
}

std::string HelpFormatter::entry(const std::string& name, const std::string& description) const {
    // The names' column, or text under each name when the width leaves too
    // little beside it.
    const std::size_t column = width_ - static_cast<int>(column_width_) >= LEAST_TEXT
                                   ? column_width_
                                   : static_cast<std::size_t>(2 + UNDER_TERM);
    std::string text = "  " + name;
    const std::vector<std::string_view> lines = split(description, '\n');
    std::size_t next = 0;
    if (!description.empty() && text.size() + 2 <= column) {
        text.resize(column, ' ');
        text.append(lines[next++]);
    }
    for (; next < lines.size() && !description.empty(); ++next) {
        text.append("\n");
        if (!lines[next].empty()) {
            text.append(column, ' ').append(lines[next]);
        }
    }
    return wrapHelpText(text, width_) + "\n";
}

std::string HelpFormatter::make_option(const CLI::Option* option, bool positional) const {
    return entry(make_option_name(option, positional) + make_option_opts(option),
                 make_option_desc(option));
}

// Option names as a user types them: no parser syntax such as a flag's
// default value in braces (--trace{calls}).
std::string HelpFormatter::make_option_name(const CLI::Option* option, bool positional) const {
    std::string name = CLI::Formatter::make_option_name(option, positional);
    for (auto open = name.find('{'); open != std::string::npos; open = name.find('{')) {
        const auto close = name.find('}', open);
        name.erase(open, close == std::string::npos ? std::string::npos : close - open + 1);
    }
    return name;
}

// A value's name as a user reads it: without the names of the checks on it
// (N, not N:POSITIVE).
std::string HelpFormatter::make_option_opts(const CLI::Option* option) const {
    std::string opts = CLI::Formatter::make_option_opts(option);
    if (option->get_option_text().empty()) {
        for (auto colon = opts.find(':'); colon != std::string::npos; colon = opts.find(':')) {
            opts.erase(colon, opts.find(' ', colon) - colon);
        }
    }
    return opts;
}

std::string HelpFormatter::make_subcommand(const CLI::App* command) const {
    return entry(command->get_display_name(true), command->get_description());
}

std::string HelpFormatter::make_description(const CLI::App* app) const {
    return wrapHelpText(CLI::Formatter::make_description(app), width_);
}

std::string HelpFormatter::make_usage(const CLI::App* app, std::string name) const {
    return wrapHelpText(CLI::Formatter::make_usage(app, std::move(name)), width_);
}

std::string HelpFormatter::make_footer(const CLI::App* app) const {
    return wrapHelpText(CLI::Formatter::make_footer(app), width_);
}
