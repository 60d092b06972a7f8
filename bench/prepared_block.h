// A block of the built module, taken through its first call, allocation, sample
// times, start and initial conditions, ready for outputs, update and
// derivatives at a fixed step; terminated when it goes.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>

#include "sim/host_block.h"
#include "sim/module.h"

class PreparedBlock {
  public:
    explicit PreparedBlock(double step = 0.001)
        : module_(ZAVIK_MODULE_PATH), block_(module_, "Zavik_sf") {
        if (auto message = block_.firstCall()) {
            throw std::runtime_error(*message);
        }
        if (auto message = block_.allocate()) {
            throw std::runtime_error(*message);
        }
        block_.runInfo().fixedStepSize = step;
        block_.runInfo().variableStepSolver = 0;
        for (std::int32_t flag :
             {FLAG_INITIALIZE_SAMPLE_TIMES, FLAG_START, FLAG_INITIALIZE_CONDITIONS}) {
            block_.callFlag(flag);
            if (block_.errorStatus() != nullptr) {
                throw std::runtime_error(block_.errorStatus());
            }
        }
        for (std::int32_t t = 0; t < block_.numSampleTimes(); ++t) {
            block_.sampleHits()[t] = 1;
        }
        block_.inputValues(0)[0] = 1.0;
    }
    PreparedBlock(const PreparedBlock&) = delete;
    PreparedBlock& operator=(const PreparedBlock&) = delete;
    ~PreparedBlock() { block_.callFlag(FLAG_TERMINATE); }

    HostBlock& block() { return block_; }

  private:
    Module module_;
    HostBlock block_;
};
