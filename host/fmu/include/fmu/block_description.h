// What an FMU of a block offers, learnt from the block itself: a probe opens a
// block session (the first call and the sample times), starts the block at
// its fastest discrete sample time and reads the four checksum words it leaves
// in its sizes, then terminates it. The model description and every instance of
// the FMU take their variables, step and token from here.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/module.h"
#include "simstruct.h"

// The name the host puts into the record; the block compares it with its own.
inline constexpr const char* FMU_MODEL_IDENTIFIER = "Zavik_sf";

struct BlockDescription {
    std::vector<std::int32_t> inputWidths;
    std::vector<std::int32_t> outputWidths;
    // Per input port: whether the block's outputs read it in the same step.
    std::vector<bool> directFeedthrough;
    std::int32_t states = 0;
    double step = 0.0; // the internal step: the fastest discrete sample time
    std::array<std::uint32_t, SIZES_CHECKSUM_COUNT> checksum{};

    std::int32_t inputCount() const;
    std::int32_t outputCount() const;
    // The checksum words as a GUID, "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}".
    std::string token() const;
};

// Either a description or the reason there is none (the block's own text
// where it reported its error or sent it through mexErrMsgTxt).
struct DescribeResult {
    std::optional<BlockDescription> description;
    std::string error;
};

// `step` replaces the fastest discrete sample time, for blocks that have none.
DescribeResult describeBlock(const Module& module, std::optional<double> step = std::nullopt);

// How an FMU steps its block: the classic Runge-Kutta solver at the internal
// step, through the record's method slots once the first call has filled them
// (the leaner path, the same results bit for bit; the flag protocol where a
// slot is empty), every sample checked for NaN and ±inf.
struct StepSettings;
StepSettings fmuStepping(double step, double start);

// What ended a session's call, for the importer's log: the block's own text
// with the method, flag and time of its error.
struct RunOutcome;
std::string blockProblem(const RunOutcome& outcome);

// Value references, the same in both FMI versions: 0 is the time, then one
// per input element, output element and continuous state, in that order.
struct VariableKind {
    enum Kind { Time, Input, Output, State, None } kind = None;
    int port = 0;    // for inputs and outputs
    int element = 0; // within the port, or the state index
};

class VariableMap {
  public:
    explicit VariableMap(const BlockDescription& d);
    VariableKind at(std::uint32_t valueReference) const {
        return valueReference < kinds_.size() ? kinds_[valueReference] : VariableKind{};
    }
    std::uint32_t count() const { return static_cast<std::uint32_t>(kinds_.size()); }
    // "u", "u[2]", "u1[2]" ... for inputs, likewise "y" for outputs; "x0", "x1" for states.
    std::string name(std::uint32_t valueReference) const;
    // The inputs an output depends on at the same instant, in ascending
    // order: every element of each port the block declares direct
    // feedthrough for (it declares no finer dependency).
    const std::vector<std::uint32_t>& directInputs() const { return directInputs_; }

  private:
    std::vector<VariableKind> kinds_;
    std::vector<std::uint32_t> directInputs_;
    std::vector<std::int32_t> inputWidths_;
    std::vector<std::int32_t> outputWidths_;
};
