// Recorders watch the step loop: it hands each recorded sample to every observer
// and knows nothing of files or plots.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "signal_layout.h"

// The settings a run actually uses, once the defaults are resolved.
struct RunPlan {
    std::string solver;
    double step = 0.0;
    double outputInterval = 0.0;
    double start = 0.0;
    double stop = 0.0;
    std::int64_t steps = 0;   // major steps after the start one
    std::int64_t samples = 0; // samples handed to the observers in a complete run
    SignalLayout layout;
};

class SampleObserver {
  public:
    virtual ~SampleObserver() = default;
    // Once the block has started, before the first sample.
    virtual void begin(const RunPlan& plan) = 0;
    // `values` follows plan.layout (without the time column). Must not allocate.
    virtual void sample(double time, std::span<const double> values) = 0;
    // After the last sample, also when the run stopped early.
    virtual void end() {}
};
