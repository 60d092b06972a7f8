// Reading an input table: a CSV file whose header names the columns time and u
// in any case (other columns are ignored), one row per line; the path "-"
// reads standard input. Times never go backwards; a
// repeated time is a jump. Blank lines are skipped.
#pragma once

#include <string>
#include <vector>

#include "sim/input_signal.h"

struct InputTable {
    std::vector<double> time;
    std::vector<double> value;
};

// Throws InputError naming the file and line for a missing file, a header
// without both columns (quoting what it reads), a short row, a cell that is not
// a finite number, or a time that goes backwards.
InputTable readInputTable(const std::string& path);

// The table's value at t: before the first row and after the last the end values
// hold; at a repeated time the later row counts. Hold keeps the last row at or
// before t; Linear interpolates between the rows around t.
double holdValue(const InputTable& table, double t);
double linearValue(const InputTable& table, double t);
// holdValue(table, t), and the time of the row that takes over from it
// (infinity after the last): the value it holds until then.
InputSignal::Held heldValue(const InputTable& table, double t);
