/*
 * Turns a flag number into the name of the block method it stands for, for traces and error
 * messages. The lookup keeps no state and returns string literals, so a caller may hold the
 * pointer without copying or freeing it. No number yields null, so the result can go straight to a
 * formatter.
 */
#include "sim/flag_names.h"

#include "simstruct.h"

const char* methodNameOfFlag(std::int32_t flag) {
    switch (flag) {
    // BlockSession::open reports the module's first call under 0, before it calls the block by
    // flag.
    case 0:
        return "first call";
    case FLAG_INITIALIZE_SAMPLE_TIMES:
        return "mdlInitializeSampleTimes";
    case FLAG_INITIALIZE_CONDITIONS:
        return "mdlInitializeConditions";
    case FLAG_GET_TIME_OF_NEXT_VAR_HIT:
        return "mdlGetTimeOfNextVarHit";
    case FLAG_OUTPUTS:
        return "mdlOutputs";
    case FLAG_UPDATE:
        return "mdlUpdate";
    // Messages about non-finite values use this name too: a state gone NaN after the start time is
    // put down to mdlDerivatives, one at the start time to mdlInitializeConditions.
    case FLAG_DERIVATIVES:
        return "mdlDerivatives";
    case FLAG_TERMINATE:
        return "mdlTerminate";
    case FLAG_ZERO_CROSSINGS:
        return "mdlZeroCrossings";
    case FLAG_SET_WORK_WIDTHS:
        return "mdlSetWorkWidths";
    case FLAG_CHECK_PARAMETERS:
        return "mdlCheckParameters";
    case FLAG_SET_INPUT_PORT_DATA_TYPE:
        return "mdlSetInputPortDataType";
    case FLAG_SET_OUTPUT_PORT_DATA_TYPE:
        return "mdlSetOutputPortDataType";
    case FLAG_SET_INPUT_PORT_WIDTH:
        return "mdlSetInputPortWidth";
    case FLAG_SET_OUTPUT_PORT_WIDTH:
        return "mdlSetOutputPortWidth";
    case FLAG_START:
        return "mdlStart";
    case FLAG_SET_INPUT_PORT_COMPLEX_SIGNAL:
        return "mdlSetInputPortComplexSignal";
    case FLAG_SET_OUTPUT_PORT_COMPLEX_SIGNAL:
        return "mdlSetOutputPortComplexSignal";
    case FLAG_SET_INPUT_PORT_SAMPLE_TIME:
        return "mdlSetInputPortSampleTime";
    case FLAG_SET_OUTPUT_PORT_SAMPLE_TIME:
        return "mdlSetOutputPortSampleTime";
    case FLAG_SET_INPUT_PORT_DIMENSION_INFO:
        return "mdlSetInputPortDimensionInfo";
    case FLAG_SET_OUTPUT_PORT_DIMENSION_INFO:
        return "mdlSetOutputPortDimensionInfo";
    case FLAG_SET_INPUT_PORT_FRAME_DATA:
        return "mdlSetInputPortFrameData";
    case FLAG_SET_DEFAULT_PORT_DIMENSION_INFO:
        return "mdlSetDefaultPortDimensionInfo";
    case FLAG_SET_DEFAULT_PORT_DATA_TYPES:
        return "mdlSetDefaultPortDataTypes";
    case FLAG_SET_DEFAULT_PORT_COMPLEX_SIGNALS:
        return "mdlSetDefaultPortComplexSignals";
    case FLAG_INITIALIZE_PROPAGATION_PASS:
        return "mdlInitializePropagationPass";
    // A flag without a case is still traceable, because onCall and blockReportOutcome print the
    // number beside this text.
    default:
        return "unknown method";
    }
}
