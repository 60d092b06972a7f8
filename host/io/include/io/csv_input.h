// Reading an input table: a CSV file whose header names the columns time and u
// (other columns are ignored), one row per line. Times never go backwards; a
// repeated time is a jump. Blank lines are skipped.
#pragma once

#include <string>
#include <vector>

struct InputTable {
    std::vector<double> time;
    std::vector<double> value;
};

// Throws InputError naming the file and line for a missing file, a short row, a
// cell that is not a finite number, or a time that goes backwards.
InputTable readInputTable(const std::string& path);

// The table's value at t: before the first row and after the last the end values
// hold; at a repeated time the later row counts. Hold keeps the last row at or
// before t; Linear interpolates between the rows around t.
double holdValue(const InputTable& table, double t);
double linearValue(const InputTable& table, double t);
