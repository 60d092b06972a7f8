// Reading an input table: a CSV file as people write it, one row per line;
// the path "-" reads standard input.
//   - Cells are separated by commas, semicolons or tabs: the one the header
//     uses most, unless the caller names it. Cells may stand in double quotes
//     (RFC 4180: "" is a quote inside one), numbers too; a quoted cell ends on
//     its line.
//   - Lines whose first visible character is '#' and blank lines are skipped
//     wherever they are; a byte-order mark and CRLF line ends are read.
//   - The header names the column u and the time column (time or t, in any
//     case, a unit in brackets or parentheses left out: Time [s]). With no
//     column so named, the first column is taken as time and the table says so
//     in its note. Other columns are ignored.
//   - Times never go backwards; a repeated time is a jump.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/input_signal.h"

enum class CsvSeparator { Detect, Comma, Semicolon, Tab };

// ",", ";", tab, or their names (comma, semicolon, tab) in any case.
std::optional<CsvSeparator> csvSeparatorNamed(std::string_view name);

struct InputTable {
    std::vector<double> time;
    std::vector<double> value;
    // What the reader took on trust and the user should hear, led by the file's
    // name (the first column taken as time), or empty.
    std::string note;
};

// Throws InputError naming the file and line for a missing file, a header
// without the column u (quoting what it reads), a short row, an empty cell or
// one that is not a finite number (naming its column and header and quoting
// the row), an unclosed quote, a line longer than 1 MiB or holding a NUL
// byte, or a time that goes backwards.
InputTable readInputTable(const std::string& path, CsvSeparator separator = CsvSeparator::Detect);

// The table's value at t: before the first row and after the last the end values
// hold; at a repeated time the later row counts. Hold keeps the last row at or
// before t; Linear interpolates between the rows around t.
double holdValue(const InputTable& table, double t);
double linearValue(const InputTable& table, double t);
// holdValue(table, t), and the time of the row that takes over from it
// (infinity after the last): the value it holds until then.
InputSignal::Held heldValue(const InputTable& table, double t);
