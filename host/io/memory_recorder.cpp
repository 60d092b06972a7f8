#include "io/memory_recorder.h"

#include <algorithm>
#include <stdexcept>

#include "io/signal_layout.h"

void MemoryRecorder::begin(const RunPlan& plan) {
    columns_ = layoutOf(plan.shape).columns;
    width_ = columns_.size();
    filled_ = 0;
    // Room for the whole run up front, so that sample() never allocates. A
    // recorder used again keeps its room and touches none of it here.
    const std::size_t needed = static_cast<std::size_t>(plan.samples) * width_;
    if (data_.size() < needed) {
        data_.resize(needed);
    }
}

namespace {

// Element by element: a row is too short to be worth a call to copy it.
void copyRow(double* out, double time, std::span<const double> values) {
    *out++ = time;
#pragma GCC unroll 4
    for (const double value : values) {
        *out++ = value;
    }
}

} // namespace

void MemoryRecorder::sample(double time, std::span<const double> values) {
    const std::size_t end = filled_ + 1 + values.size();
    if (end > data_.size()) [[unlikely]] {
        return growAndSample(time, values);
    }
    copyRow(data_.data() + filled_, time, values);
    filled_ = end;
}

// More samples than planned: never from the step loop, which plans them all.
void MemoryRecorder::growAndSample(double time, std::span<const double> values) {
    const std::size_t end = filled_ + 1 + values.size();
    data_.resize(std::max(end, 2 * data_.size()));
    copyRow(data_.data() + filled_, time, values);
    filled_ = end;
}

std::size_t MemoryRecorder::column(const std::string& name) const {
    const auto found = std::find(columns_.begin(), columns_.end(), name);
    if (found == columns_.end()) {
        throw std::out_of_range("no column " + name);
    }
    return static_cast<std::size_t>(found - columns_.begin());
}
