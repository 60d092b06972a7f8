// The block's shape: two states, two sample times, one input and one output port
// of width 1, no dialog parameters. The output side is declared first, and a port
// record is touched only after its count and width were accepted.
#include "model.h"
#include "model_constants.h"

namespace {

constexpr dimsInfo UNSET_DIMS = {-1, -1, nullptr, nullptr};

std::int32_t requestPortWidth(simstruct* S, PortDimensionsService service, std::int32_t port,
                              std::int32_t width) {
    dimsInfo dims = UNSET_DIMS;
    dims.numDims = 1;
    // The dimension list is the record's own width field, so the width set next is also the single
    // dimension. It points into this local and is valid only until the function returns.
    dims.dims = &dims.width;
    dims.width = width;
    if (service != nullptr) {
        return service(S, port, &dims);
    }
    // Without a service the request counts as accepted, since callers take 0 as the refusal.
    return 1;
}

} // namespace

std::int32_t requestOutputPortWidth(simstruct* S, std::int32_t port, std::int32_t width) {
    return requestPortWidth(S, S->runInfo->setOutputPortDimensionsFcn, port, width);
}

std::int32_t requestInputPortWidth(simstruct* S, std::int32_t port, std::int32_t width) {
    return requestPortWidth(S, S->runInfo->setInputPortDimensionsFcn, port, width);
}

void mdlInitializeSizes(simstruct* S) {
    S->sizes[SIZES_NUM_SAMPLE_TIMES] = MODEL_NUM_SAMPLE_TIMES;
    S->sizes[SIZES_NUM_CONT_STATES] = MODEL_NUM_CONT_STATES;
    S->sizes[SIZES_SLOT_20] = 0;

    // A refusal here or below returns at once: what was already written stays, and the options
    // word is not written.
    if (S->numOutputPortsSetter(S->numOutputPortsSetterArg, MODEL_NUM_OUTPUT_PORTS) == 0) {
        return;
    }
    if (requestOutputPortWidth(S, 0, MODEL_PORT_WIDTH) == 0) {
        return;
    }
    outputPortInfo& out = S->outputPorts[0];
    // In a sizes-only run the word keeps the value it had.
    if (S->runInfo->runMode != RUN_MODE_SIZES_ONLY) {
        out.hostCallWord = 0;
    }
    out.sampleTime = 0.0;
    out.offsetTime = 0.0;
    // The whole field is cleared first so that no earlier bit of it survives, while flags outside
    // it are kept.
    out.flags &= ~OUTPUT_PORT_FLAGS_FIELD;
    out.flags |= OUTPUT_PORT_FLAGS_DECLARED;

    if (S->numInputPortsSetter(S->numInputPortsSetterArg, MODEL_NUM_INPUT_PORTS) == 0) {
        return;
    }
    if (requestInputPortWidth(S, 0, MODEL_PORT_WIDTH) == 0) {
        return;
    }
    inputPortInfo& in = S->inputPorts[0];
    if (S->runInfo->runMode != RUN_MODE_SIZES_ONLY) {
        in.hostCallWord = 0;
    }
    in.sampleTime = MODEL_INPUT_PORT_SAMPLE_TIME;
    in.offsetTime = 0.0;
    in.flags &= ~INPUT_PORT_FLAG_BIT_0;
    in.flags &= ~INPUT_PORT_FLAGS_BITS_1_2;

    S->sizes[SIZES_SLOT_30] = 1;
    S->sizes[SIZES_NUM_DIALOG_PARAMS] = MODEL_NUM_DIALOG_PARAMS;
    // The expected count is stored before the comparison, so it stays in the record on a mismatch:
    // with 0 expected and 1 given, the method returns here.
    if (S->sizes[SIZES_NUM_DIALOG_PARAMS] != S->dialogParamCount) {
        return;
    }
    // An error already set on the root record also leaves the options unwritten, even when each
    // request was accepted.
    if (S->root->errorStatus != nullptr) {
        return;
    }
    S->sizes[SIZES_OPTIONS] = static_cast<std::int32_t>(OPTIONS_DECLARED);
}
