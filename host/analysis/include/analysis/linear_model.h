// The block's linear model about an operating point,
//   dx/dt ~ f0 + A (x - x*) + B (u - u*),   y ~ y0 + C (x - x*) + D (u - u*),
// from its own derivatives and outputs: each state and input is moved both
// ways by a step that scales with its value, and grown towards the point's
// magnitude while rounding in the values hides the change; the slopes are the
// central differences. An entry is named when the block is not smooth there
// (the one-sided slopes disagree), when a quarter of the step gives another
// slope, or when no step resolves it.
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

// An entry that cannot be taken at its word.
struct RoughEntry {
    enum class Kind {
        NotSmooth,     // forward and backward slopes disagree: `forward`, `backward`
        StepDependent, // the step and a quarter of it disagree: `forward`, `backward`
        Unresolved,    // rounding in values of size `forward` hides changes below `backward`
    };
    Kind kind = Kind::NotSmooth;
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
    // 0 for the continuous model; the period of a discrete one (discrete_model.h),
    // whose A, B, C, D then step x[k+1] = A x[k] + B u[k], and how it was made.
    double samplePeriod = 0.0;
    std::string discretisation;
};

// The warning line for a rough entry: which entry, between which signals,
// and what was seen.
std::string describeRoughEntry(const LinearModel& model, const RoughEntry& entry);

// Throws AnalysisFailure when the block fails at a point it is evaluated at
// or an entry of the model is not finite (the block's values overflow in the
// differences); the point must have as many states and inputs as the block
// (checked).
LinearModel linearize(BlockProbe& probe, const OperatingPoint& point);
