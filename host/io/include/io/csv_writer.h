// Streams samples as CSV: a header row, then one row per sample, every double in
// its shortest form that reads back to the same bits. Rows are formatted into a
// buffer of a fixed size and written a buffer at a time, so memory stays the
// same however long the run.
#pragma once

#include <cstddef>
#include <cstdio>
#include <vector>

#include "sim/sample_observer.h"
#include "sim/stop_request.h"

class CsvWriter final : public SampleObserver {
  public:
    // The first write that fails asks `stop` (when given) to end the run; later
    // rows are dropped.
    explicit CsvWriter(std::FILE* stream, StopRequest* stop = nullptr)
        : stream_(stream), stop_(stop) {}
    void begin(const RunPlan& plan) override;
    void sample(double time, std::span<const double> values) override;
    void end() override;

    // Whether a write or the last flush failed, and the errno it left.
    bool failed() const { return failed_; }
    int error() const { return error_; }

  private:
    // Rows are written once this much has gathered.
    static constexpr std::size_t CHUNK = 64 * 1024;

    void write();
    void fail();

    std::FILE* stream_;
    StopRequest* stop_;
    bool failed_ = false;
    int error_ = 0;
    std::vector<char> buffer_; // a chunk and space for the longest row, sized by begin()
    char* end_ = nullptr;      // where the next cell goes
};
