// The FMU floor: the least an FMU of the block's equations can do per call, as
// an importer reaches it through its calls. doStep checks the instance (null,
// mode), that h is a whole number of internal steps (one division when h
// differs from the last call's, none when it repeats), and takes the classic
// Runge-Kutta steps with the equations behind an out-of-line call that reads
// the states and the input from a record and writes the slopes and the output
// into it, as the block does; getReal and setReal switch on the value
// reference. No session, no call frame, no logger. It computes the FMU's y bit
// for bit, which the benchmark checks.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fmu_floor {

struct Instance;

// The calls, reached through pointers as an importer reaches an FMU's.
struct Calls {
    Instance* (*instantiate)(double internalStep);
    void (*freeInstance)(Instance* instance);
    int (*setReal)(Instance* instance, const std::uint32_t vr[], std::size_t n,
                   const double values[]);
    int (*getReal)(Instance* instance, const std::uint32_t vr[], std::size_t n, double values[]);
    int (*doStep)(Instance* instance, double t, double h);
};

const Calls& calls();
// The inline floor: the same calls, with doStep's equations written in line
// (the states in locals for the whole call, no record): what an FMU without
// the block's record protocol would do, so that FMU / inline floor tells
// what the record itself costs.
const Calls& inlineCalls();

// The value references of the FMU's own description: the input u and the output y.
inline constexpr std::uint32_t U = 1;
inline constexpr std::uint32_t Y = 2;

} // namespace fmu_floor
