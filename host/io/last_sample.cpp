#include "io/last_sample.h"

#include <algorithm>

void LastSample::begin(const RunPlan& plan) {
    count_ = 0;
    values_.assign(plan.shape.values(), 0.0); // sized here, so the step loop allocates nothing
}

void LastSample::sample(double time, std::span<const double> values) {
    ++count_;
    time_ = time;
    std::copy_n(values.begin(), std::min(values.size(), values_.size()), values_.begin());
}
