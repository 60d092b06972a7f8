// The flag table of the host's method calls. Four kinds of row: the model's own
// method run directly; the model's own method behind a presence test of its slot;
// the function in an optional slot; and invalid codes.
#include "method_dispatch.h"

#include "model.h"

namespace {

// Bit 0 of the port flags decides how the two shared width slots are read: clear, they hold width
// methods for flags 115 and 116; set, dimension-info methods for 126 and 127. Both kinds have the
// same pointer type, so this bit is the only thing that tells them apart.
bool dimensionMethodsInstalled(const simstruct* S) {
    return (S->sizes[SIZES_PORT_FLAGS] & PORT_FLAG_DIMENSION_METHODS) != 0;
}

// The host must fill this slot before each port call. The same slot carries the task id for flag
// 104 and the pass argument for flag 142, so its meaning depends on the flag.
std::int32_t port(const simstruct* S) {
    return S->sizes[SIZES_HOST_INT_ARG];
}

// Runs `run` when `slot` is present, else reports `message`.
template <typename Slot, typename Run>
void throughSlot(simstruct* S, Slot slot, const char* message, Run run) {
    if (slot == nullptr) {
        // The record keeps the pointer, not a copy made here, so a message has to be constant text
        // that outlives the call.
        setErrorStatus(S, message);
        return;
    }
    run(slot);
}

// The slot's value is only compared with null and then dropped: `own` runs even when the host has
// put another function in the slot. Clearing the slot turns the method off; replacing it does not
// redirect the call.
template <typename Slot>
void presenceTest(simstruct* S, Slot slot, const char* message, void (*own)(simstruct*)) {
    throughSlot(S, slot, message, [S, own](Slot) { own(S); });
}

void portArgCall(simstruct* S, PortArgMethod slot, const char* message) {
    // The arguments are read inside the lambda, so runInfo is not touched when the slot is empty.
    throughSlot(S, slot, message, [S](PortArgMethod f) { f(S, port(S), S->runInfo->portArg); });
}

void dimsArgCall(simstruct* S, PortArgMethod slot, const char* message) {
    // Differs from portArgCall only in the word handed over: flags 126 and 127 take dimsInfoArg,
    // which the host sets separately from portArg.
    throughSlot(S, slot, message, [S](PortArgMethod f) { f(S, port(S), S->runInfo->dimsInfoArg); });
}

void sampleTimeCall(simstruct* S, PortSampleTimeMethod slot, const char* message) {
    throughSlot(S, slot, message, [S](PortSampleTimeMethod f) {
        f(S, port(S), S->runInfo->sampleTimeArg, S->runInfo->offsetTimeArg);
    });
}

void recordCall(simstruct* S, RecordMethod slot, const char* message) {
    throughSlot(S, slot, message, [S](RecordMethod f) { f(S); });
}

} // namespace

// The step flags never get here: dispatchMethodCall runs them in line.
void dispatchOtherMethodCall(simstruct* S, std::int32_t flag) {
    // A reference, so each call sees the slots as the host has them now.
    modelMethods& mm = S->modelMethods;
    switch (flag) {
    case FLAG_INITIALIZE_SAMPLE_TIMES:
        mdlInitializeSampleTimes(S);
        return;
    case FLAG_INITIALIZE_CONDITIONS:
        presenceTest(S, mm.mdlInitializeConditions,
                     MSG_UNEXPECTED_CALL_TO("mdlInitializeConditions"), mdlInitializeConditions);
        return;
    case FLAG_GET_TIME_OF_NEXT_VAR_HIT:
        // Runs without looking at the slot, which holds a placeholder; flag 108 works the same
        // way.
        mdlGetTimeOfNextVarHit(S);
        return;
    case FLAG_TERMINATE:
        mdlTerminate(S);
        return;
    case FLAG_ZERO_CROSSINGS:
        mdlZeroCrossings(S);
        return;
    case FLAG_SET_WORK_WIDTHS:
        recordCall(S, mm.mdlSetWorkWidths, MSG_UNEXPECTED_CALL_TO("mdlSetWorkWidths"));
        return;
    case FLAG_CHECK_PARAMETERS:
        recordCall(S, mm.mdlCheckParameters, MSG_UNEXPECTED_CALL_TO("mdlCheckParameters"));
        return;
    case FLAG_SET_INPUT_PORT_DATA_TYPE:
        portArgCall(S, mm.mdlSetInputPortDataType,
                    MSG_UNEXPECTED_CALL_TO("mdlSetInputPortDataType"));
        return;
    case FLAG_SET_OUTPUT_PORT_DATA_TYPE:
        portArgCall(S, mm.mdlSetOutputPortDataType,
                    MSG_UNEXPECTED_CALL_TO("mdlSetOutputPortDataType"));
        return;
    case FLAG_SET_INPUT_PORT_WIDTH:
        // A slot holding the other kind of method is passed as null and so reported as empty. With
        // port flags 3, flag 115 gives "Unexpected call to mdlSetInputPortWidth" while 126 runs
        // the slot; with port flags 2 it is the reverse.
        portArgCall(S, dimensionMethodsInstalled(S) ? nullptr : mm.inputPortWidthSlot,
                    MSG_UNEXPECTED_CALL_TO("mdlSetInputPortWidth"));
        return;
    case FLAG_SET_OUTPUT_PORT_WIDTH:
        portArgCall(S, dimensionMethodsInstalled(S) ? nullptr : mm.outputPortWidthSlot,
                    MSG_UNEXPECTED_CALL_TO("mdlSetOutputPortWidth"));
        return;
    case FLAG_START:
        presenceTest(S, mm.mdlStart, MSG_UNEXPECTED_CALL_TO("mdlStart"), mdlStart);
        return;
    case FLAG_SET_INPUT_PORT_COMPLEX_SIGNAL:
        portArgCall(S, mm.mdlSetInputPortComplexSignal,
                    MSG_UNEXPECTED_CALL_TO("mdlSetInputPortComplexSignal"));
        return;
    case FLAG_SET_OUTPUT_PORT_COMPLEX_SIGNAL:
        portArgCall(S, mm.mdlSetOutputPortComplexSignal,
                    MSG_UNEXPECTED_CALL_TO("mdlSetOutputPortComplexSignal"));
        return;
    case FLAG_SET_INPUT_PORT_SAMPLE_TIME:
        sampleTimeCall(S, mm.mdlSetInputPortSampleTime,
                       MSG_UNEXPECTED_CALL_TO("mdlSetInputPortSampleTime"));
        return;
    case FLAG_SET_OUTPUT_PORT_SAMPLE_TIME:
        sampleTimeCall(S, mm.mdlSetOutputPortSampleTime,
                       MSG_UNEXPECTED_CALL_TO("mdlSetOutputPortSampleTime"));
        return;
    case FLAG_SET_INPUT_PORT_DIMENSION_INFO:
        // The condition is the mirror of the one for flag 115, and the two must stay opposite, or
        // a method would receive the wrong kind of argument word.
        dimsArgCall(S, dimensionMethodsInstalled(S) ? mm.inputPortWidthSlot : nullptr,
                    MSG_UNEXPECTED_CALL_TO("mdlSetInputPortDimensionInfo"));
        return;
    case FLAG_SET_OUTPUT_PORT_DIMENSION_INFO:
        dimsArgCall(S, dimensionMethodsInstalled(S) ? mm.outputPortWidthSlot : nullptr,
                    MSG_UNEXPECTED_CALL_TO("mdlSetOutputPortDimensionInfo"));
        return;
    case FLAG_SET_INPUT_PORT_FRAME_DATA:
        // From here on the slots come from the host's separate table, which is read before the
        // presence test, so portMethods must point to a table even if its slots are null.
        portArgCall(S, S->portMethods->mdlSetInputPortFrameData,
                    MSG_UNEXPECTED_CALL_TO("mdlSetInputPortFrameData"));
        return;
    case FLAG_SET_DEFAULT_PORT_DIMENSION_INFO:
        recordCall(S, S->portMethods->mdlSetDefaultPortDimensionInfo,
                   MSG_UNEXPECTED_CALL_TO("mdlSetDefaultPortDimensionInfo"));
        return;
    case FLAG_SET_DEFAULT_PORT_DATA_TYPES:
        recordCall(S, S->portMethods->mdlSetDefaultPortDataTypes,
                   MSG_UNEXPECTED_CALL_TO("mdlSetDefaultPortDataTypes"));
        return;
    case FLAG_SET_DEFAULT_PORT_COMPLEX_SIGNALS:
        recordCall(S, S->portMethods->mdlSetDefaultPortComplexSignals,
                   MSG_UNEXPECTED_CALL_TO("mdlSetDefaultPortComplexSignals"));
        return;
    case FLAG_INITIALIZE_PROPAGATION_PASS:
        // Written out because this method takes one integer and no argument word, which none of
        // the helpers above passes.
        throughSlot(S, S->portMethods->mdlInitializePropagationPass,
                    MSG_UNEXPECTED_CALL_TO("mdlInitializePropagationPass"),
                    [S](PropagationPassMethod f) { f(S, S->sizes[SIZES_HOST_INT_ARG]); });
        return;
    default: // below 101, above 142, and the unused codes in between
        // A NaN FLAG converted by doubleToInt32 becomes -2^31 and ends here. So would 104 to 106
        // if passed straight to this function, as they have no case above.
        setErrorStatus(S, MSG_INVALID_FLAG);
        return;
    }
}
