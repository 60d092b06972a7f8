// Streams samples as CSV: a header row, then one row per sample, every double in
// its shortest form that reads back to the same bits.
#pragma once

#include <cstdio>

#include <fmt/format.h>

#include "sample_observer.h"

class CsvWriter final : public SampleObserver {
  public:
    explicit CsvWriter(std::FILE* stream) : stream_(stream) {}
    void begin(const RunPlan& plan) override;
    void sample(double time, std::span<const double> values) override;
    void end() override;

  private:
    void flushRow();

    std::FILE* stream_;
    fmt::memory_buffer row_; // reused for every row: grows once, then never again
};
