// Constants of the generated model, compiled in. The check battery reads its
// expectations of this block from here too.
#pragma once

#include <cstdint>

inline constexpr char S_FUNCTION_NAME[] = "Zavik_sf";

// Solver configuration the model was generated for.
inline constexpr double MODEL_FIXED_STEP_SIZE = 0.001;
inline constexpr double MODEL_STEP_TOLERANCE_FACTOR = 100.0;

// Sample times: 0 is continuous, 1 is discrete at the model's step.
inline constexpr double MODEL_SAMPLE_PERIOD_0 = 0.0;
inline constexpr double MODEL_SAMPLE_PERIOD_1 = 0.001;
inline constexpr double MODEL_SAMPLE_OFFSET = 0.0;

// The dynamics: dx0/dt = u + (A00*x0 + A01*x1), dx1/dt = x0, y = C0*x0 + C1*x1.
inline constexpr double MODEL_A00 = -5.0;
inline constexpr double MODEL_A01 = -100.0;
inline constexpr double MODEL_C0 = 0.0;
inline constexpr double MODEL_C1 = 1000.0;

// Block shape.
inline constexpr std::int32_t MODEL_NUM_CONT_STATES = 2;
inline constexpr std::int32_t MODEL_NUM_SAMPLE_TIMES = 2;
inline constexpr std::int32_t MODEL_NUM_DIALOG_PARAMS = 0;
inline constexpr std::int32_t MODEL_NUM_OUTPUT_PORTS = 1;
inline constexpr std::int32_t MODEL_NUM_INPUT_PORTS = 1;
inline constexpr std::int32_t MODEL_PORT_WIDTH = 1;
inline constexpr double MODEL_INPUT_PORT_SAMPLE_TIME = 0.001;

// The model checksum, written into sizes slots 15 to 18 at every successful start.
inline constexpr std::uint32_t MODEL_CHECKSUM_0 = 0x9E3779B9u;
inline constexpr std::uint32_t MODEL_CHECKSUM_1 = 0x2545F491u;
inline constexpr std::uint32_t MODEL_CHECKSUM_2 = 0xC2B2AE35u;
inline constexpr std::uint32_t MODEL_CHECKSUM_3 = 0x165667B1u;

// Texts the block methods report.
inline constexpr char MSG_VARIABLE_STEP[] =
    "This Real-Time Workshop generated S-function cannot be used in a simulation with a solver "
    "type of variable-step because this S-function was created from a model with solver type "
    "of fixed-step and it has continuous time blocks. See the Solver page of the simulation "
    "parameters dialog.";
inline constexpr char MSG_STEP_SIZE[] =
    "This Real-Time Workshop generated S-function cannot be used in a simulation with the "
    "current fixed step size because this S-function was created from a model with a fixed "
    "step size of 0.001 and had both continuous blocks and discrete blocks running at this "
    "rate. See the Solver page of the simulation parameters dialog.";
inline constexpr char MSG_MEMORY[] = "memory allocation error in RTW generated S-Function";
inline constexpr char MSG_NEXT_VAR_HIT[] =
    "To have a variable sample time, you must define MDL_GET_TIME_OF_NEXT_VAR_HIT and add a "
    "mdlGetTimeOfNextVarHit routine";
inline constexpr char MSG_ZERO_CROSSINGS[] =
    "To have nonsampled zero crossings, you must define MDL_ZERO_CROSSINGS and have a "
    "mdlZeroCrossings routine";
