// What the analysis commands (linearize, bode) share: the operating point's
// options, the block opened and started at it, and a failure's exit status.
#pragma once

#include <CLI/CLI.hpp>

#include <memory>
#include <string>
#include <vector>

#include "analysis/analysis_failure.h"
#include "analysis/block_probe.h"
#include "analysis/linear_model.h"

#include <optional>

struct OperatingPointOptions {
    double time = 0.0;
    std::vector<double> states;
    std::vector<double> inputs;
    CLI::Option* stateOption = nullptr;
    CLI::Option* inputOption = nullptr;

    // --time, --state and --input on `cmd`.
    void addTo(CLI::App& cmd);
};

// The module loaded, its block opened and started at the options' time, and
// linearised about the point they name (default: the initial states, zero
// input). Throws AnalysisFailure; ModuleLoadError for a module that cannot
// be loaded.
struct LinearisedBlock {
    std::unique_ptr<Module> module;
    std::unique_ptr<BlockProbe> probe;
    LinearModel model;
    // The input ports' common sample period as the block declared it, or
    // why there is none (discrete_model.h).
    std::optional<double> inputPeriod;
    std::string noInputPeriod;
};
LinearisedBlock lineariseBlock(const std::string& modulePath, const OperatingPointOptions& point);

// The exit status for a failure: 1 for the block's, 2 for the user's.
int exitStatusOf(const AnalysisFailure& failure);

// "blockhost NAME: MESSAGE" on standard error.
void printCommandError(const char* command, const std::string& message);
