// The block record shared by the simulation host and the module.
//
// Only the fields the module uses are laid out here, in record order. A host may
// keep further fields of its own around them; the module neither reads nor
// writes such fields. Every field carries one line: who sets it, who reads it.
#pragma once

#include <cstdint>

struct mxArray_tag;
using mxArray = mxArray_tag; // the host's opaque array handle

struct simstruct;
struct dimsInfo;

// ---- Constants of the record -------------------------------------------------

inline constexpr std::int32_t SS_RECORD_VERSION = 5200229; // version tag of this layout
inline constexpr int SS_NUM_SIZES = 38;                    // slots in `sizes`

// `sizes` slot indices. Slot i is also element i of the command-line sizes vector.
inline constexpr int SIZES_NUM_CONT_STATES = 0;
inline constexpr int SIZES_NUM_OUTPUT_PORTS = 2;
inline constexpr int SIZES_NUM_INPUT_PORTS = 3;
inline constexpr int SIZES_HOST_INT_ARG = 4;
inline constexpr int SIZES_NUM_SAMPLE_TIMES = 6;
inline constexpr int SIZES_NUM_DIALOG_PARAMS = 7;
inline constexpr int SIZES_CHECKSUM_0 = 15; // checksum words: slots 15 to 18
inline constexpr int SIZES_CHECKSUM_COUNT = 4;
inline constexpr int SIZES_VERSION = 19;
inline constexpr int SIZES_SLOT_20 = 20;
inline constexpr int SIZES_OPTIONS = 23;
inline constexpr int SIZES_SLOT_30 = 30;
inline constexpr int SIZES_PORT_FLAGS = 31;

// True for the slots whose value is an unsigned 32-bit word (checksum, options).
constexpr bool isUnsignedSizesSlot(int slot) {
    return (slot >= SIZES_CHECKSUM_0 && slot < SIZES_CHECKSUM_0 + SIZES_CHECKSUM_COUNT) ||
           slot == SIZES_OPTIONS;
}

// `options` bits.
inline constexpr std::uint32_t OPTION_BIT_8 = 0x100;
inline constexpr std::uint32_t OPTION_BIT_11 = 0x800;
inline constexpr std::uint32_t OPTIONS_DECLARED = OPTION_BIT_8 | OPTION_BIT_11; // 0x900
inline constexpr std::uint32_t OPTION_SET_BY_ENTRY = 0x2000; // ORed in by the command-line call

// `portFlags` bits.
inline constexpr std::int32_t PORT_FLAG_DIMENSION_METHODS =
    1;                                                 // width slots hold dimension-info methods
inline constexpr std::int32_t PORT_FLAG_COUNT_SET = 2; // a port count has been set

// `outputPortInfo.flags`: bits 0 and 1 hold one two-bit value, which the block
// declares as 1.
inline constexpr std::uint32_t OUTPUT_PORT_FLAGS_FIELD = 0x3;
inline constexpr std::uint32_t OUTPUT_PORT_FLAGS_DECLARED = 0x1;

// `inputPortInfo.flags`: bit 0, and bits 1 and 2, which the block declares clear.
inline constexpr std::uint32_t INPUT_PORT_FLAG_BIT_0 = 0x1;
inline constexpr std::uint32_t INPUT_PORT_FLAGS_BITS_1_2 = 0x6;

// `runInfo.flags` bit that every error report clears.
inline constexpr std::uint32_t RUN_FLAG_BIT_12 = 0x1000;

// `runInfo.runMode` of a record built for a sizes-only command-line call.
inline constexpr std::int32_t RUN_MODE_SIZES_ONLY = 1;

// Task id the host passes in `hostIntArg` for an outputs call that is not a
// major time step.
inline constexpr std::int32_t TASK_ID_MINOR = -2;

// Method flags: the host's method codes for a call with a negative left-hand count.
inline constexpr std::int32_t FLAG_FIRST = 101;
inline constexpr std::int32_t FLAG_INITIALIZE_SAMPLE_TIMES = 101;
inline constexpr std::int32_t FLAG_INITIALIZE_CONDITIONS = 102;
inline constexpr std::int32_t FLAG_GET_TIME_OF_NEXT_VAR_HIT = 103;
inline constexpr std::int32_t FLAG_OUTPUTS = 104;
inline constexpr std::int32_t FLAG_UPDATE = 105;
inline constexpr std::int32_t FLAG_DERIVATIVES = 106;
inline constexpr std::int32_t FLAG_TERMINATE = 107;
inline constexpr std::int32_t FLAG_ZERO_CROSSINGS = 108;
inline constexpr std::int32_t FLAG_SET_WORK_WIDTHS = 111;
inline constexpr std::int32_t FLAG_CHECK_PARAMETERS = 112;
inline constexpr std::int32_t FLAG_SET_INPUT_PORT_DATA_TYPE = 113;
inline constexpr std::int32_t FLAG_SET_OUTPUT_PORT_DATA_TYPE = 114;
inline constexpr std::int32_t FLAG_SET_INPUT_PORT_WIDTH = 115;
inline constexpr std::int32_t FLAG_SET_OUTPUT_PORT_WIDTH = 116;
inline constexpr std::int32_t FLAG_START = 117;
inline constexpr std::int32_t FLAG_SET_INPUT_PORT_COMPLEX_SIGNAL = 120;
inline constexpr std::int32_t FLAG_SET_OUTPUT_PORT_COMPLEX_SIGNAL = 121;
inline constexpr std::int32_t FLAG_SET_INPUT_PORT_SAMPLE_TIME = 122;
inline constexpr std::int32_t FLAG_SET_OUTPUT_PORT_SAMPLE_TIME = 123;
inline constexpr std::int32_t FLAG_SET_INPUT_PORT_DIMENSION_INFO = 126;
inline constexpr std::int32_t FLAG_SET_OUTPUT_PORT_DIMENSION_INFO = 127;
inline constexpr std::int32_t FLAG_SET_INPUT_PORT_FRAME_DATA = 128;
inline constexpr std::int32_t FLAG_SET_DEFAULT_PORT_DIMENSION_INFO = 131;
inline constexpr std::int32_t FLAG_SET_DEFAULT_PORT_DATA_TYPES = 132;
inline constexpr std::int32_t FLAG_SET_DEFAULT_PORT_COMPLEX_SIGNALS = 133;
inline constexpr std::int32_t FLAG_INITIALIZE_PROPAGATION_PASS = 142;
inline constexpr std::int32_t FLAG_LAST = 142;

// ---- Function slot types ----------------------------------------------------

using RecordMethod = void (*)(simstruct* S);
using TaskMethod = void (*)(simstruct* S, std::int32_t taskId);
using PortArgMethod = void (*)(simstruct* S, std::int32_t port, void* argWord);
using PortSampleTimeMethod = void (*)(simstruct* S, std::int32_t port, double period,
                                      double offset);
using PropagationPassMethod = void (*)(simstruct* S, std::int32_t arg);
// Host service: non-zero accepted, 0 refused.
using PortCountSetter = std::int32_t (*)(void* setterArg, std::int32_t count);
using PortDimensionsService = std::int32_t (*)(simstruct* S, std::int32_t port,
                                               const dimsInfo* dims);

// ---- Sub-records ------------------------------------------------------------

// Dimensions handed to a port-dimension service; valid only while the service runs.
struct dimsInfo {
    std::int32_t width;   // total number of elements; -1 when unset
    std::int32_t numDims; // number of dimensions; -1 when unset
    std::int32_t* dims;   // the dimension sizes; null when unset
    void* auxWord;        // fourth word; stays null
};

// The host's run state and the arguments of the current port-method call.
struct runInfo {
    std::int32_t runMode;            // host (stand-alone builder: 1); read by mdlInitializeSizes
    std::int32_t* sampleHits;        // host: one hit flag per task; mdlOutputs reads element 0
    std::int32_t variableStepSolver; // host: non-zero for a variable-step solver; mdlStart
    std::uint32_t flags;             // host; setErrorStatus clears bit 12 on the root's
    double fixedStepSize;            // host: the solver's step; mdlStart checks it
    void* dimsInfoArg;               // host, before flags 126/127; passed through
    void* portArg;                   // host, before flags 113-116, 120, 121, 128; passed through
    PortDimensionsService setInputPortDimensionsFcn;  // host (null stand-alone); sizes
    PortDimensionsService setOutputPortDimensionsFcn; // host (null stand-alone); sizes
    double sampleTimeArg; // host, before flags 122/123; passed through as the period
    double offsetTimeArg; // host, before flags 122/123; passed through as the offset
};

// One per input port; the module touches entry 0 only.
struct inputPortInfo {
    std::int32_t hostCallWord;       // mdlInitializeSizes: 0 unless runMode is 1; host reads
    const double* const* signalPtrs; // host: one pointer per element; mdlDerivatives reads [0]
    std::uint32_t flags;             // mdlInitializeSizes clears bits 0-2; host reads
    double sampleTime;               // mdlInitializeSizes: 0.001; host reads
    double offsetTime;               // mdlInitializeSizes: 0.0; host reads
};

// One per output port; the module touches entry 0 only.
struct outputPortInfo {
    std::int32_t hostCallWord; // mdlInitializeSizes: 0 unless runMode is 1; host reads
    double* signal;            // host: the output's doubles; mdlOutputs writes [0]
    std::uint32_t flags;       // mdlInitializeSizes sets bit 0, clears bit 1; host reads
    double sampleTime;         // mdlInitializeSizes: 0.0; host reads
    double offsetTime;         // mdlInitializeSizes: 0.0; host reads
};

// The block's method slots; an empty slot is null. Filled by the host's first call
// (ten of them) or by the host itself; read by the dispatch.
struct modelMethods {
    RecordMethod mdlInitializeSizes; // entry: the sizes method; never dispatched
    // Input-port width slot: mdlSetInputPortWidth while portFlags bit 0 is clear,
    // mdlSetInputPortDimensionInfo while it is set. Host; flags 115 and 126.
    PortArgMethod inputPortWidthSlot;
    PortArgMethod outputPortWidthSlot;               // likewise for output ports; flags 116, 127
    PortArgMethod mdlSetInputPortDataType;           // host; flag 113
    PortArgMethod mdlSetOutputPortDataType;          // host; flag 114
    RecordMethod mdlInitializeSampleTimes;           // entry; 101 runs the model's own
    PortSampleTimeMethod mdlSetInputPortSampleTime;  // host; flag 122
    PortSampleTimeMethod mdlSetOutputPortSampleTime; // host; flag 123
    RecordMethod mdlSetWorkWidths;                   // host; flag 111
    RecordMethod mdlInitializeConditions;            // entry; presence marker for 102
    RecordMethod mdlStart;                           // entry; presence marker for 117
    RecordMethod mdlCheckParameters;                 // host; flag 112
    RecordMethod mdlGetTimeOfNextVarHit;             // entry: the placeholder; 103 runs the model's
    TaskMethod mdlOutputs;                           // entry; 104 runs the model's own
    TaskMethod mdlUpdate;                            // entry; presence marker for 105
    RecordMethod mdlDerivatives;                     // entry; presence marker for 106
    RecordMethod mdlZeroCrossings;                   // entry: the placeholder; 108 runs the model's
    RecordMethod mdlTerminate;                       // entry; 107 runs the model's own
    PortArgMethod mdlSetInputPortComplexSignal;      // host; flag 120
    PortArgMethod mdlSetOutputPortComplexSignal;     // host; flag 121
};

// The host's port-default method table; the module fills none of its slots.
struct portMethods {
    PortArgMethod mdlSetInputPortFrameData;             // host; flag 128
    RecordMethod mdlSetDefaultPortDimensionInfo;        // host; flag 131
    RecordMethod mdlSetDefaultPortDataTypes;            // host; flag 132
    RecordMethod mdlSetDefaultPortComplexSignals;       // host; flag 133
    PropagationPassMethod mdlInitializePropagationPass; // host; flag 142
};

// The model's own storage, hung on `userData` from a successful start to terminate.
struct modelData {
    double* blockSignals; // word 0: the block's last output; null until it exists
    void* word1;          // zero; unused by this model
    void* word2;          // zero; unused by this model
};

// ---- The block record -------------------------------------------------------

struct simstruct {
    const char* modelName;            // host / stand-alone builder; the entry compares it
    const char* path;                 // host / stand-alone builder; not read by the module
    simstruct* root;                  // host (stand-alone: itself); receives error reports
    const char* errorStatus;          // setErrorStatus only, on a root; host reads after each call
    std::int32_t sizes[SS_NUM_SIZES]; // see the SIZES_* indices
    PortCountSetter numInputPortsSetter;  // host / stand-alone; mdlInitializeSizes calls it
    void* numInputPortsSetterArg;         // host / stand-alone; the setter's first argument
    PortCountSetter numOutputPortsSetter; // host / stand-alone; mdlInitializeSizes calls it
    void* numOutputPortsSetterArg;        // host / stand-alone; the setter's first argument
    inputPortInfo* inputPorts;       // the input-port count setter; sizes and derivatives read [0]
    outputPortInfo* outputPorts;     // the output-port count setter; sizes and outputs read [0]
    std::int32_t dialogParamCount;   // host / stand-alone; mdlInitializeSizes compares it
    const mxArray** dialogParams;    // host / stand-alone; not read by the module
    double* contStates;              // host; initial conditions write, outputs and derivatives read
    double* derivatives;             // host; mdlDerivatives writes
    struct portMethods* portMethods; // host; the dispatch reads
    void* userData;                  // mdlStart hangs modelData here; mdlTerminate clears it
    struct runInfo* runInfo;         // host / stand-alone; see runInfo
    double* sampleTimes;             // host; mdlInitializeSampleTimes writes the periods
    double* offsetTimes;             // host; mdlInitializeSampleTimes writes the offsets
    struct modelMethods modelMethods; // the entry fills ten on the host's first call
};

// Reads a sizes slot as the unsigned word it may hold.
inline std::uint32_t sizesWord(const simstruct* S, int slot) {
    return static_cast<std::uint32_t>(S->sizes[slot]);
}

// The one way block methods report an error: clears bit 12 of the root's runInfo
// flags and stores the constant text in the root's errorStatus.
void setErrorStatus(simstruct* S, const char* message);
