#include "io/csv_input.h"

// The parser copies a file name for its own messages, which are not used here;
// GCC takes that copy for a cut string.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wstringop-truncation"
#endif
#include <libfccp/csv.h>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <string_view>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

#include "io/input_error.h"
#include "io/printable.h"
#include "number_text.h"
#include "platform/file_names.h"

namespace {

// A longer line is refused rather than read into memory.
constexpr std::size_t MAX_LINE = 1024 * 1024;
// How much of a cell, and of a row, a message quotes.
constexpr std::size_t MAX_CELL_SHOWN = 40;
constexpr std::size_t MAX_ROW_SHOWN = 60;

std::string_view trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// What the parser's lines cannot tell: its lines end at a NUL byte, and it
// takes lines of up to 16 MiB. The source notes the first line holding a NUL
// and the first longer than MAX_LINE as the bytes pass, so that such a line is
// refused when it is reached.
struct LineWatch {
    std::size_t line = 1;
    std::size_t length = 0;
    std::size_t firstWithNul = 0; // 0: none so far
    std::size_t firstTooLong = 0;
};

class WatchedFile final : public io::ByteSourceBase {
  public:
    WatchedFile(std::FILE* file, const std::string& name, LineWatch& watch)
        : file_(file), name_(name), watch_(watch) {}

    int read(char* buffer, int size) override {
        const std::size_t got = std::fread(buffer, 1, static_cast<std::size_t>(size), file_);
        if (got == 0 && std::ferror(file_) != 0) {
            throw InputError(fmt::format("cannot read input file '{}': read error", name_));
        }
        for (std::size_t i = 0; i < got; ++i) {
            if (buffer[i] == '\n') {
                ++watch_.line;
                watch_.length = 0;
                continue;
            }
            if (buffer[i] == '\0' && watch_.firstWithNul == 0) {
                watch_.firstWithNul = watch_.line;
            }
            if (++watch_.length > MAX_LINE && watch_.firstTooLong == 0) {
                watch_.firstTooLong = watch_.line;
            }
        }
        return static_cast<int>(got);
    }

  private:
    std::FILE* file_;
    const std::string& name_;
    LineWatch& watch_;
};

// The cells of one line, split at `separator` with RFC 4180 quoting ("a,b" is
// one cell, "" a quote inside one), trimmed and unquoted. The line is cut
// into its cells in place.
template <char separator> void splitCells(char* line, std::vector<std::string_view>& cells) {
    using Quoting = io::double_quote_escape<separator, '"'>;
    using Trimming = io::trim_chars<' ', '\t'>;
    cells.clear();
    char* begin = line;
    while (true) {
        char* const columnEnd = begin + (Quoting::find_next_column_end(begin) - begin);
        const bool last = *columnEnd == '\0';
        char* end = columnEnd;
        Trimming::trim(begin, end);
        Quoting::unescape(begin, end);
        cells.push_back(trim(std::string_view(begin, static_cast<std::size_t>(end - begin))));
        if (last) {
            return;
        }
        begin = columnEnd + 1;
    }
}

void splitCells(CsvSeparator separator, char* line, std::vector<std::string_view>& cells) {
    switch (separator) {
    case CsvSeparator::Semicolon:
        return splitCells<';'>(line, cells);
    case CsvSeparator::Tab:
        return splitCells<'\t'>(line, cells);
    default:
        return splitCells<','>(line, cells);
    }
}

// The separator a header line uses: the one of comma, semicolon and tab it
// holds most often outside quotes (a comma when it holds none).
CsvSeparator separatorOf(std::string_view header) {
    std::size_t commas = 0;
    std::size_t semicolons = 0;
    std::size_t tabs = 0;
    bool quoted = false;
    for (const char c : header) {
        quoted = c == '"' ? !quoted : quoted;
        if (!quoted) {
            commas += c == ',' ? 1 : 0;
            semicolons += c == ';' ? 1 : 0;
            tabs += c == '\t' ? 1 : 0;
        }
    }
    if (tabs > commas && tabs >= semicolons) {
        return CsvSeparator::Tab;
    }
    return semicolons > commas ? CsvSeparator::Semicolon : CsvSeparator::Comma;
}

const char* separatorName(CsvSeparator separator) {
    return separator == CsvSeparator::Semicolon ? "semicolons"
           : separator == CsvSeparator::Tab     ? "tabs"
                                                : "commas";
}

// A cell or a row as a message quotes it: short, and with no byte that would
// break the line.
std::string shown(std::string_view text, std::size_t limit = MAX_CELL_SHOWN) {
    return printable(text, limit);
}

// Whether a header cell names `column` in any case, with a unit in brackets or
// parentheses after it left out ("Time [s]", "u (V)").
bool names(std::string_view cell, std::string_view column) {
    if (cell.ends_with(']') || cell.ends_with(')')) {
        const auto open = cell.rfind(cell.back() == ']' ? '[' : '(');
        if (open != std::string_view::npos) {
            cell = trim(cell.substr(0, open));
        }
    }
    return std::equal(cell.begin(), cell.end(), column.begin(), column.end(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == b;
    });
}

bool namesTime(std::string_view cell) {
    return names(cell, "time") || names(cell, "t");
}

// "0,5" in a table separated by semicolons or tabs: a decimal comma.
bool hasDecimalComma(std::string_view cell) {
    const auto comma = cell.find(',');
    const auto digit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
    return comma != std::string_view::npos && comma > 0 && comma + 1 < cell.size() &&
           digit(cell[comma - 1]) && digit(cell[comma + 1]);
}

// Whether every cell of a line reads as a number: data where the header
// should be.
bool allNumbers(const std::vector<std::string_view>& cells) {
    return std::ranges::all_of(cells, [](std::string_view cell) {
        return readNumber(cell.starts_with('+') ? cell.substr(1) : cell).refusal !=
               NumberRefusal::NotANumber;
    });
}

// Standard input in binary, so that every build reads the same bytes.
std::FILE* standardInput() {
#if defined(_WIN32)
    _setmode(_fileno(stdin), _O_BINARY);
#endif
    return stdin;
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// The table's lines as the parser gives them, without comment lines (those
// whose first visible character is '#') and blank lines; a line the parser
// cannot take is refused with its number.
class TableLines {
  public:
    TableLines(std::FILE* file, const std::string& name)
        : name_(name), lines_(name, std::make_unique<WatchedFile>(file, name, watch_)) {}

    // The next line of the table, or null at the end of the file.
    char* next() {
        while (true) {
            char* line = nullptr;
            try {
                line = lines_.next_line();
            } catch (const io::error::line_length_limit_exceeded&) {
                throw tooLong(lines_.get_file_line());
            }
            if (line == nullptr) {
                return nullptr;
            }
            read_ = true;
            const std::size_t number = lines_.get_file_line();
            if (watch_.firstTooLong == number) {
                throw tooLong(number);
            }
            if (watch_.firstWithNul == number) {
                throw InputError(fmt::format("{}:{}: the line holds a NUL byte, so this is no "
                                             "text file: '{}'",
                                             name_, number, shown(trim(line), MAX_ROW_SHOWN)));
            }
            const std::string_view visible = trim(line);
            if (!visible.empty() && !visible.starts_with('#')) {
                return line;
            }
        }
    }
    std::size_t number() const { return lines_.get_file_line(); }
    // Whether the file held any line at all.
    bool readAny() const { return read_; }

  private:
    InputError tooLong(std::size_t number) const {
        return InputError(fmt::format("{}:{}: the line is longer than 1 MiB", name_, number));
    }

    const std::string& name_;
    LineWatch watch_;
    io::LineReader lines_;
    bool read_ = false;
};

// The columns a table is read from: found by name in its header.
struct Columns {
    CsvSeparator separator = CsvSeparator::Comma;
    std::vector<std::string> header; // the header's cells, unquoted
    std::size_t time = 0;
    std::size_t value = 0;
    std::string note;
};

// What a header that names no column u most likely holds instead.
std::string headerHint(std::string_view text, CsvSeparator asked,
                       const std::vector<std::string_view>& cells) {
    if (allNumbers(cells)) {
        return "; the first line is a row, and a header must come before it";
    }
    const CsvSeparator used = separatorOf(text);
    if (asked != CsvSeparator::Detect && cells.size() == 1 && used != asked) {
        return fmt::format("; --csv-separator asks for {}, but the header uses {}",
                           separatorName(asked), separatorName(used));
    }
    return "";
}

Columns columnsOf(char* line, CsvSeparator separator, const std::string& name, std::size_t number) {
    // The parser has left out a byte-order mark at the file's start.
    const std::string_view text = line;
    const std::string headerText(trim(text));
    Columns columns;
    columns.separator = separator == CsvSeparator::Detect ? separatorOf(text) : separator;
    std::vector<std::string_view> cells;
    try {
        splitCells(columns.separator, line, cells);
    } catch (const io::error::escaped_string_not_closed&) {
        throw InputError(fmt::format("{}:{}: a quote in the header is not closed: '{}'", name,
                                     number, shown(headerText)));
    }
    columns.header.assign(cells.begin(), cells.end());
    const auto valueAt = std::ranges::find_if(cells, [](auto c) { return names(c, "u"); });
    const auto timeAt = std::ranges::find_if(cells, namesTime);
    if (valueAt == cells.end()) {
        throw InputError(fmt::format(
            "{}:{}: the header must name the columns time and u (for example time,u), but it "
            "reads '{}'{}",
            name, number, shown(headerText), headerHint(text, separator, cells)));
    }
    columns.value = static_cast<std::size_t>(valueAt - cells.begin());
    if (timeAt != cells.end()) {
        columns.time = static_cast<std::size_t>(timeAt - cells.begin());
        return columns;
    }
    if (columns.value == 0) {
        throw InputError(fmt::format("{}:{}: no column is named time (time, t or Time [s]), and "
                                     "the first column, which would be taken as time, is u: '{}'",
                                     name, number, shown(headerText)));
    }
    columns.time = 0;
    columns.note = fmt::format("{}: no column is named time, so the first column, '{}', is taken "
                               "as time",
                               name, shown(cells.front()));
    return columns;
}

// The reason a cell is no time or value, or empty for a finite number.
const char* refusalOf(std::string_view cell, double& value) {
    // Spreadsheets may write a leading '+', which std::from_chars takes no part of.
    const NumberReading number = readNumber(cell.starts_with('+') ? cell.substr(1) : cell);
    value = number.value;
    switch (number.refusal) {
    case NumberRefusal::None:
        return nullptr;
    case NumberRefusal::OutOfRange:
        return "which is out of the range of a double";
    case NumberRefusal::NotFinite:
        return "which is not a finite number";
    default:
        return hasDecimalComma(cell) ? "which is not a number (write the decimal point as '.')"
                                     : "which is not a number";
    }
}

double cellValue(const Columns& columns, const std::vector<std::string_view>& cells,
                 std::size_t column, const std::string& where, const std::string& row) {
    const std::string_view cell = cells[column];
    const std::string header = shown(columns.header[column]);
    if (cell.empty()) {
        throw InputError(fmt::format("{}: column {} ({}) is empty; the row reads '{}'", where,
                                     column + 1, header, shown(row, MAX_ROW_SHOWN)));
    }
    double value = 0.0;
    if (const char* refusal = refusalOf(cell, value)) {
        throw InputError(fmt::format("{}: column {} ({}) holds '{}', {}; the row reads '{}'", where,
                                     column + 1, header, shown(cell), refusal,
                                     shown(row, MAX_ROW_SHOWN)));
    }
    return value;
}

} // namespace

InputTable readInputTable(const std::string& path, CsvSeparator separator) {
    const bool fromStandardInput = path == "-";
    const std::string name = fromStandardInput ? std::string("standard input") : printable(path);
    std::error_code ignored;
    if (!fromStandardInput && std::filesystem::is_directory(filePath(path), ignored)) {
        throw InputError(fmt::format("cannot read input file '{}': it is a directory", name));
    }
    const std::unique_ptr<std::FILE, FileCloser> opened(fromStandardInput ? nullptr
                                                                          : openFile(path, "rb"));
    std::FILE* file = fromStandardInput ? standardInput() : opened.get();
    if (file == nullptr) {
        throw InputError(
            fmt::format("cannot read input file '{}': {}", name, std::strerror(errno)));
    }
    TableLines lines(file, name);
    char* line = lines.next();
    if (line == nullptr) {
        throw InputError(
            lines.readAny()
                ? fmt::format("{}: the file holds comment and blank lines only; its first other "
                              "line must be the header time,u",
                              name)
                : fmt::format("{}: the file is empty; its first line must be the header time,u",
                              name));
    }
    const Columns columns = columnsOf(line, separator, name, lines.number());
    const std::size_t needed = std::max(columns.time, columns.value) + 1;

    InputTable table;
    table.note = columns.note;
    std::vector<std::string_view> cells;
    std::string row; // the line as it was, for messages
    while ((line = lines.next()) != nullptr) {
        const std::string where = fmt::format("{}:{}", name, lines.number());
        row.assign(trim(line));
        try {
            splitCells(columns.separator, line, cells);
        } catch (const io::error::escaped_string_not_closed&) {
            throw InputError(fmt::format("{}: a quote is not closed on its line: '{}'", where,
                                         shown(row, MAX_ROW_SHOWN)));
        }
        if (cells.size() < needed) {
            throw InputError(fmt::format("{}: the row has {} cell{} where the header needs {} "
                                         "(time in column {}, u in column {}); it reads '{}'",
                                         where, cells.size(), cells.size() == 1 ? "" : "s", needed,
                                         columns.time + 1, columns.value + 1,
                                         shown(row, MAX_ROW_SHOWN)));
        }
        const double t = cellValue(columns, cells, columns.time, where, row);
        const double u = cellValue(columns, cells, columns.value, where, row);
        if (!table.time.empty() && t < table.time.back()) {
            throw InputError(fmt::format("{}: time {} goes backwards (the row before has {})",
                                         where, t, table.time.back()));
        }
        table.time.push_back(t);
        table.value.push_back(u);
    }
    if (table.time.empty()) {
        throw InputError(fmt::format("{}: no rows after the header", name));
    }
    return table;
}

std::optional<CsvSeparator> csvSeparatorNamed(std::string_view name) {
    std::string lower;
    for (const char c : name) {
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    if (lower == "," || lower == "comma") {
        return CsvSeparator::Comma;
    }
    if (lower == ";" || lower == "semicolon") {
        return CsvSeparator::Semicolon;
    }
    if (lower == "\t" || lower == "tab" || lower == "\\t") {
        return CsvSeparator::Tab;
    }
    return std::nullopt;
}

namespace {

// Index of the last row at or before t; -1 when t is before the first row.
std::ptrdiff_t rowAtOrBefore(const InputTable& table, double t) {
    const auto after = std::upper_bound(table.time.begin(), table.time.end(), t);
    return (after - table.time.begin()) - 1;
}

} // namespace

double holdValue(const InputTable& table, double t) {
    return heldValue(table, t).value;
}

InputSignal::Held heldValue(const InputTable& table, double t) {
    const std::ptrdiff_t row = rowAtOrBefore(table, t);
    const auto next = static_cast<std::size_t>(row + 1); // the row that takes over
    return {table.value[static_cast<std::size_t>(std::max<std::ptrdiff_t>(row, 0))],
            next < table.time.size() ? table.time[next] : std::numeric_limits<double>::infinity()};
}

double linearValue(const InputTable& table, double t) {
    const std::ptrdiff_t row = rowAtOrBefore(table, t);
    if (row < 0) {
        return table.value.front();
    }
    const auto i = static_cast<std::size_t>(row);
    if (i + 1 >= table.time.size()) {
        return table.value.back();
    }
    // time[i] <= t < time[i + 1], so the two times differ. Cells are finite but
    // may be huge: the difference of two times can overflow, so it is then taken
    // of their halves, and std::lerp keeps the value between the two rows where
    // v1 - v0 would overflow.
    const double t0 = table.time[i];
    const double t1 = table.time[i + 1];
    const double fraction =
        std::isfinite(t1 - t0) ? (t - t0) / (t1 - t0) : (t / 2 - t0 / 2) / (t1 / 2 - t0 / 2);
    return std::lerp(table.value[i], table.value[i + 1], fraction);
}
