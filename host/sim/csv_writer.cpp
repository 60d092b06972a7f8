/*
 * Builds each line in row_ and hands it to the stream in one write, with end() flushing what stdio
 * still buffers.
 */
#include "csv_writer.h"

#include <iterator>

void CsvWriter::begin(const RunPlan& plan) {
    row_.clear();
    const auto& columns = plan.layout.columns;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        fmt::format_to(std::back_inserter(row_), "{}{}", i == 0 ? "" : ",", columns[i]);
    }
    flushRow();
}

void CsvWriter::sample(double time, std::span<const double> values) {
    row_.clear();
    // Time goes first and without a comma: t = 0.5 with 1.5 and 2.5 gives 0.5,1.5,2.5.
    fmt::format_to(std::back_inserter(row_), "{}", time);
    for (const double value : values) {
        fmt::format_to(std::back_inserter(row_), ",{}", value);
    }
    flushRow();
}

void CsvWriter::end() {
    std::fflush(stream_);
}

void CsvWriter::flushRow() {
    row_.push_back('\n');
    std::fwrite(row_.data(), 1, row_.size(), stream_);
}
