/*
 * Builds a zeroed block record from the host allocator for a sizes-only call, and supplies the two
 * port-count setters it carries. createStandaloneRecord installs the setters with the record
 * itself as their argument; a later call to one stores the count and allocates the matching port
 * array in that same record.
 */
#include "standalone_record.h"

#include "host_library.h"
#include "model_constants.h"

namespace {

constexpr int FIRST_DIALOG_PARAM = 4; // right-hand arguments from the 5th on

template <typename Port>
std::int32_t setPortCount(void* record, std::int32_t count, int countSlot, Port*& ports) {
    // A negative count is refused before anything is written; zero is accepted and recorded but
    // leaves the port pointer as it was.
    if (count < 0) {
        return 0;
    }
    auto* S = static_cast<simstruct*>(record);
    S->sizes[countSlot] = count;
    S->sizes[SIZES_PORT_FLAGS] |= PORT_FLAG_COUNT_SET;
    if (count > 0) {
        ports = static_cast<Port*>(mxCalloc(static_cast<std::size_t>(count), sizeof(Port)));
    }
    return 1;
}

} // namespace

simstruct* createStandaloneRecord(std::int32_t nrhs, const mxArray* prhs[]) {
    // Six right-hand arguments give 2 parameters, taken from prhs[4] and prhs[5]; four or fewer
    // give 0, and dialogParams stays null.
    const std::int32_t paramCount = nrhs > FIRST_DIALOG_PARAM ? nrhs - FIRST_DIALOG_PARAM : 0;
    auto* S = static_cast<simstruct*>(mxCalloc(1, sizeof(simstruct)));
    auto* run = static_cast<runInfo*>(mxCalloc(1, sizeof(runInfo)));
    // The record is its own root, so setErrorStatus writes here and needs the runInfo set on the
    // next line.
    S->root = S;
    S->runInfo = run;
    run->runMode = RUN_MODE_SIZES_ONLY;
    S->dialogParamCount = paramCount;
    S->path = S_FUNCTION_NAME;
    S->modelName = S_FUNCTION_NAME;
    if (paramCount > 0) {
        auto* params = static_cast<const mxArray**>(
            mxCalloc(static_cast<std::size_t>(paramCount), sizeof(const mxArray*)));
        S->dialogParams = params;
        for (std::int32_t i = 0; i < paramCount; ++i) {
            params[i] = prhs[FIRST_DIALOG_PARAM + i];
        }
    }
    S->numInputPortsSetter = setNumInputPortsStandalone;
    S->numInputPortsSetterArg = S;
    S->numOutputPortsSetter = setNumOutputPortsStandalone;
    S->numOutputPortsSetterArg = S;
    return S;
}

std::int32_t setNumInputPortsStandalone(void* record, std::int32_t count) {
    return setPortCount(record, count, SIZES_NUM_INPUT_PORTS,
                        static_cast<simstruct*>(record)->inputPorts);
}

std::int32_t setNumOutputPortsStandalone(void* record, std::int32_t count) {
    return setPortCount(record, count, SIZES_NUM_OUTPUT_PORTS,
                        static_cast<simstruct*>(record)->outputPorts);
}
