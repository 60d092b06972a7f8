#include "io/csv_input.h"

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
// How much of a cell a message quotes.
constexpr std::size_t MAX_CELL_SHOWN = 40;

std::string_view trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// The cells of one line, trimmed, without allocating per cell beyond the vector.
void splitCells(std::string_view line, std::vector<std::string_view>& cells) {
    cells.clear();
    std::size_t begin = 0;
    while (true) {
        const std::size_t comma = line.find(',', begin);
        cells.push_back(trim(line.substr(begin, comma - begin)));
        if (comma == std::string_view::npos) {
            return;
        }
        begin = comma + 1;
    }
}

// A cell as a message quotes it: short, and with no byte that would break the line.
std::string shown(std::string_view cell) {
    return printable(cell, MAX_CELL_SHOWN);
}

double parseCell(std::string_view cell, const char* column, const std::string& where) {
    // Spreadsheets may write a leading '+', which std::from_chars takes no part of.
    const NumberReading number = readNumber(cell.starts_with('+') ? cell.substr(1) : cell);
    if (number.refusal == NumberRefusal::None) {
        return number.value;
    }
    const char* what = number.refusal == NumberRefusal::NotANumber ? "not a number"
                       : number.refusal == NumberRefusal::OutOfRange
                           ? "out of the range of a double"
                           : "not a finite number";
    throw InputError(
        fmt::format("{}: column {} holds '{}', which is {}", where, column, shown(cell), what));
}

// A header cell may stand in double quotes, as spreadsheets write it.
std::string_view unquoted(std::string_view cell) {
    if (cell.size() >= 2 && cell.front() == '"' && cell.back() == '"') {
        return cell.substr(1, cell.size() - 2);
    }
    return cell;
}

// Lines of a file read as bytes, none longer than MAX_LINE: memory stays bounded
// whatever the file holds, and every build reads the same bytes.
class LineReader {
  public:
    LineReader(std::FILE* file, const std::string& path) : file_(file), path_(path) {}

    // The next line without its '\n', or false at the end of the file.
    bool next(std::string& line) {
        line.clear();
        ++number_;
        while (true) {
            if (at_ == filled_ && !refill()) {
                return !line.empty();
            }
            const char* begin = buffer_.data() + at_;
            const auto* newline = static_cast<const char*>(std::memchr(begin, '\n', filled_ - at_));
            const std::size_t length =
                newline != nullptr ? static_cast<std::size_t>(newline - begin) : filled_ - at_;
            if (line.size() + length > MAX_LINE) {
                throw InputError(
                    fmt::format("{}:{}: the line is longer than 1 MiB", path_, number_));
            }
            line.append(begin, length);
            at_ += length;
            if (newline != nullptr) {
                ++at_;
                return true;
            }
        }
    }
    std::size_t number() const { return number_; }

  private:
    bool refill() {
        at_ = 0;
        filled_ = std::fread(buffer_.data(), 1, buffer_.size(), file_);
        if (filled_ == 0 && std::ferror(file_) != 0) {
            throw InputError(fmt::format("cannot read input file '{}': read error", path_));
        }
        return filled_ > 0;
    }

    std::FILE* file_;
    const std::string& path_;
    std::vector<char> buffer_ = std::vector<char>(64 * 1024);
    std::size_t at_ = 0;
    std::size_t filled_ = 0;
    std::size_t number_ = 0;
};

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// Whether a header cell names `column`, in any case (Time, U).
bool names(std::string_view cell, std::string_view column) {
    return std::equal(cell.begin(), cell.end(), column.begin(), column.end(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == b;
    });
}

// What a header that names neither column most likely holds instead.
std::string headerHint(std::string_view header) {
    if (header.starts_with('#')) {
        return "; comment lines are not read, the header comes first";
    }
    if (header.find(',') == std::string_view::npos && header.find(';') != std::string_view::npos) {
        return "; cells are separated by commas, not semicolons";
    }
    return "";
}

// Standard input in binary, so that every build reads the same bytes.
std::FILE* standardInput() {
#if defined(_WIN32)
    _setmode(_fileno(stdin), _O_BINARY);
#endif
    return stdin;
}

} // namespace

InputTable readInputTable(const std::string& path) {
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
    LineReader lines(file, name);
    std::string line;
    std::vector<std::string_view> cells;
    std::size_t timeColumn = 0;
    std::size_t valueColumn = 0;
    if (!lines.next(line)) {
        throw InputError(fmt::format("{}: the file is empty; its first line must be the "
                                     "header time,u",
                                     name));
    }
    {
        std::string_view header = line;
        if (header.substr(0, 3) == "\xEF\xBB\xBF") { // a byte-order mark some editors write
            header.remove_prefix(3);
        }
        splitCells(header, cells);
        for (std::string_view& cell : cells) {
            cell = unquoted(cell);
        }
        const auto timeAt =
            std::find_if(cells.begin(), cells.end(), [](auto c) { return names(c, "time"); });
        const auto valueAt =
            std::find_if(cells.begin(), cells.end(), [](auto c) { return names(c, "u"); });
        if (timeAt == cells.end() || valueAt == cells.end()) {
            throw InputError(fmt::format("{}:1: the header must name the columns time and u "
                                         "(for example time,u), but it reads '{}'{}",
                                         name, shown(trim(header)), headerHint(trim(header))));
        }
        timeColumn = static_cast<std::size_t>(timeAt - cells.begin());
        valueColumn = static_cast<std::size_t>(valueAt - cells.begin());
    }
    const std::size_t needed = std::max(timeColumn, valueColumn) + 1;

    InputTable table;
    while (lines.next(line)) {
        if (trim(line).empty()) {
            continue;
        }
        const std::string where = fmt::format("{}:{}", name, lines.number());
        splitCells(line, cells);
        if (cells.size() < needed) {
            throw InputError(fmt::format("{}: short row: {} cell{}, the header needs {}", where,
                                         cells.size(), cells.size() == 1 ? "" : "s", needed));
        }
        const double t = parseCell(cells[timeColumn], "time", where);
        const double u = parseCell(cells[valueColumn], "u", where);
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
