// blockhost run --stepinfo: the step characteristics of the run, measured by
// an observer of every step, with the final values from the block's linear
// model where it can give them; printed once the run is over.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "analysis/step_characteristics.h"
#include "sim/simulation.h"

class StepInfoReport {
  public:
    // Why --stepinfo cannot be given with this input text, or nothing.
    static std::optional<std::string> checkInput(const InputSignal* input);

    // Opens a session of its own on the block to find where a step of the
    // input's amplitude settles, then watches every step of `sim`. Returns
    // the failure's line and exit status when the block fails there.
    std::optional<std::pair<std::string, int>> attach(const Module& module,
                                                      const std::string& modelName,
                                                      const InputSignal& input, double start,
                                                      Simulation& sim);
    // Prints the characteristics (text, or JSON keyed by output name) on
    // standard output; false with the line printed when the input never stepped.
    bool print(bool json) const;
    // What was measured, once attached and run.
    const StepCharacteristics& characteristics() const { return *observer_; }

  private:
    std::unique_ptr<StepCharacteristics> observer_;
};
