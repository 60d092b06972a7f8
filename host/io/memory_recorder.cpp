#include "io/memory_recorder.h"

#include <algorithm>
#include <stdexcept>

#include "io/signal_layout.h"

void MemoryRecorder::begin(const RunPlan& plan) {
    columns_ = layoutOf(plan.shape).columns;
    width_ = columns_.size();
    filled_ = 0;
    // Space for the whole run up front, so that sample() never allocates. A
    // recorder used again keeps its capacity and touches none of it here.
    const std::size_t needed = static_cast<std::size_t>(plan.samples) * width_;
    if (data_.size() < needed) {
        data_.resize(needed);
    }
    capacity_ = data_.size();
}

namespace {

// Value by value, four at a turn with the last four copied whatever came
// before them (some twice when the count is not a multiple of four): a row is
// too short to be worth a call to copy it, and most rows have four values or a
// few more. Each value moves on its own, as the block stored it (this file is
// built without vectorisation): a wider load of values just stored one by one
// would have to wait for them to reach the cache.
inline void copyFour(double* out, const double* in) {
    out[0] = in[0];
    out[1] = in[1];
    out[2] = in[2];
    out[3] = in[3];
}

inline void copyRow(double* out, double time, std::span<const double> values) {
    *out++ = time;
    const double* in = values.data();
    const std::size_t n = values.size();
    if (n < 4) {
        for (std::size_t i = 0; i < n; ++i) {
            out[i] = in[i];
        }
        return;
    }
    for (std::size_t i = 0; i + 4 < n; i += 4) {
        copyFour(out + i, in + i);
    }
    copyFour(out + n - 4, in + n - 4);
}

} // namespace

void MemoryRecorder::sample(double time, std::span<const double> values) {
    const std::size_t end = filled_ + 1 + values.size();
    if (end > capacity_) {
        return growAndSample(time, values);
    }
    copyRow(data_.data() + filled_, time, values);
    filled_ = end;
}

// More samples than planned: never from the step loop, which plans them all.
void MemoryRecorder::growAndSample(double time, std::span<const double> values) {
    const std::size_t end = filled_ + 1 + values.size();
    data_.resize(std::max(end, 2 * data_.size()));
    capacity_ = data_.size();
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
