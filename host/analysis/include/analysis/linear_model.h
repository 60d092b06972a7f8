// The block's linear model about an operating point,
//   dx/dt ~ f0 + A (x - x*) + B (u - u*),   y ~ y0 + C (x - x*) + D (u - u*),
// from its own derivatives and outputs: each state and input is moved by a
// step that scales with its value, both ways, and the slopes are the central
// differences. Where the two one-sided slopes disagree the block is not
// smooth at the point, and the entry is named.
#pragma once

#include <Eigen/Dense>

#include <string>
#include <vector>

#include "analysis/block_probe.h"

struct OperatingPoint {
    double time = 0.0;
    std::vector<double> states;
    std::vector<double> inputs;
};

// An entry whose forward and backward slopes disagree.
struct RoughEntry {
    char matrix = 'A'; // A, B, C or D
    int row = 0;
    int column = 0;
    double forward = 0.0;
    double backward = 0.0;
};

struct LinearModel {
    OperatingPoint point;
    Eigen::MatrixXd A, B, C, D;
    Eigen::VectorXd slopes;  // f0: the slopes at the point
    Eigen::VectorXd outputs; // y0: the outputs at the point
    std::vector<RoughEntry> rough;
    std::vector<std::string> inputNames; // u, y, x names of the block's sample
    std::vector<std::string> outputNames;
    std::vector<std::string> stateNames;
};

// The warning line for a rough entry: which entry, between which signals,
// and its two slopes.
std::string describeRoughEntry(const LinearModel& model, const RoughEntry& entry);

// Throws AnalysisFailure when the block fails at a point it is evaluated at;
// the point must have as many states and inputs as the block (checked).
LinearModel linearize(BlockProbe& probe, const OperatingPoint& point);
