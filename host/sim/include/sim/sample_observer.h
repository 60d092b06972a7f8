// Recorders watch the step loop: it hands each recorded sample to every observer
// and knows nothing of files or plots.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// What each sample holds, in this order: the elements of every input port, port
// by port, those of every output port, and the continuous states.
struct SampleShape {
    std::vector<std::int32_t> inputWidths;  // one per input port
    std::vector<std::int32_t> outputWidths; // one per output port
    std::int32_t states = 0;

    std::size_t inputValues() const { return elements(inputWidths); }
    std::size_t outputValues() const { return elements(outputWidths); }
    std::size_t values() const {
        return inputValues() + outputValues() + static_cast<std::size_t>(states);
    }

  private:
    static std::size_t elements(const std::vector<std::int32_t>& widths) {
        std::size_t total = 0;
        for (const std::int32_t width : widths) {
            total += static_cast<std::size_t>(width);
        }
        return total;
    }
};

// The settings a run actually uses, once the defaults are resolved.
struct RunPlan {
    std::string solver;
    double step = 0.0;
    double outputInterval = 0.0;
    double start = 0.0;
    double stop = 0.0;
    std::int64_t steps = 0;   // major steps after the start one
    std::int64_t samples = 0; // samples handed to the observers in a complete run
    SampleShape shape;
};

class SampleObserver {
  public:
    virtual ~SampleObserver() = default;
    // Once the block has started, before the first sample.
    virtual void begin(const RunPlan& plan) = 0;
    // `values` follows plan.shape. Must not allocate.
    virtual void sample(double time, std::span<const double> values) = 0;
    // After the last sample, also when the run stopped early.
    virtual void end() {}
};
