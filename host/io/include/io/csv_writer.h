// Streams samples as CSV: a header row, then one row per sample, every double in
// its shortest form that reads back to the same bits. Rows are formatted into a
// buffer of a fixed size and written a buffer at a time, so memory stays the
// same however long the run.
#pragma once

#include <cstddef>
#include <cstdio>
#include <vector>

#include "sim/sample_observer.h"

class CsvWriter final : public SampleObserver {
  public:
    explicit CsvWriter(std::FILE* stream) : stream_(stream) {}
    void begin(const RunPlan& plan) override;
    void sample(double time, std::span<const double> values) override;
    void end() override;

  private:
    // Rows are written once this much has gathered.
    static constexpr std::size_t CHUNK = 64 * 1024;

    void write();

    std::FILE* stream_;
    std::vector<char> buffer_; // a chunk and room for the longest row, sized by begin()
    char* end_ = nullptr;      // where the next cell goes
};
