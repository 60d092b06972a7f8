#include "io/memory_recorder.h"

#include <algorithm>
#include <stdexcept>

#include "io/signal_layout.h"

void MemoryRecorder::begin(const RunPlan& plan) {
    columns_ = layoutOf(plan.shape).columns;
    width_ = columns_.size();
    data_.clear();
    // Room for the whole run up front, so that sample() never allocates.
    data_.reserve(static_cast<std::size_t>(plan.samples) * width_);
}

void MemoryRecorder::sample(double time, std::span<const double> values) {
    // Element by element: the room is there, and a row is too short to be
    // worth a call to copy it.
    data_.push_back(time);
    for (const double value : values) {
        data_.push_back(value);
    }
}

std::size_t MemoryRecorder::column(const std::string& name) const {
    const auto found = std::find(columns_.begin(), columns_.end(), name);
    if (found == columns_.end()) {
        throw std::out_of_range("no column " + name);
    }
    return static_cast<std::size_t>(found - columns_.begin());
}
