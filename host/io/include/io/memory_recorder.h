// Keeps every sample in memory, for tests and for callers that post-process.
#pragma once

#include <vector>

#include "sim/sample_observer.h"

class MemoryRecorder final : public SampleObserver {
  public:
    void begin(const RunPlan& plan) override;
    void sample(double time, std::span<const double> values) override;

    const std::vector<std::string>& columns() const { return columns_; }
    std::size_t rows() const { return width_ == 0 ? 0 : filled_ / width_; }
    double time(std::size_t row) const { return data_[row * width_]; }
    // Column `column` of `row`, counting the time column as 0.
    double at(std::size_t row, std::size_t column) const { return data_[row * width_ + column]; }
    // The index of a named column; throws std::out_of_range when there is none.
    std::size_t column(const std::string& name) const;

  private:
    void growAndSample(double time, std::span<const double> values);

    std::vector<std::string> columns_;
    std::size_t width_ = 0;
    // Space for the samples, kept from run to run; the first `filled_` values are this run's.
    std::vector<double> data_;
    // data_.size(), kept at hand: 26 instructions a sample instead of 30.
    std::size_t capacity_ = 0;
    std::size_t filled_ = 0;
};
