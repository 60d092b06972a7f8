/*
 * Declares a test block's ports through services in the host's record, and routes the host's calls
 * to the block's method table. The sizes call has to come first: it finds the record by an address
 * passed as a number, fills in its method pointers, runs the sizes method and returns the sizes as
 * a column. Later calls pass the record directly, with a flag that picks the method.
 */
#include "block_kit.h"

#include <cstdlib>

namespace {

dimsInfo oneWide() {
    // Static because the returned struct keeps a pointer to it after this function ends; all
    // callers share the one value.
    static std::int32_t width = 1;
    return dimsInfo{1, 1, &width, nullptr};
}

} // namespace

// Unlike declarePorts, this leaves the ports' sample and offset times untouched.
bool declareSisoPorts(simstruct* S) {
    if (S->numOutputPortsSetter(S->numOutputPortsSetterArg, 1) == 0) {
        return false;
    }
    dimsInfo dims = oneWide();
    // A host without this service is not a refusal: the call is skipped and the declaration goes
    // on.
    if (S->runInfo->setOutputPortDimensionsFcn != nullptr &&
        S->runInfo->setOutputPortDimensionsFcn(S, 0, &dims) == 0) {
        return false;
    }
    if (S->numInputPortsSetter(S->numInputPortsSetterArg, 1) == 0) {
        return false;
    }
    if (S->runInfo->setInputPortDimensionsFcn != nullptr &&
        S->runInfo->setInputPortDimensionsFcn(S, 0, &dims) == 0) {
        return false;
    }
    return true;
}

bool declarePorts(simstruct* S, std::int32_t outputs, std::int32_t inputs) {
    dimsInfo dims = oneWide();
    // The count goes first, as the loop below indexes the ports it announces.
    if (S->numOutputPortsSetter(S->numOutputPortsSetterArg, outputs) == 0) {
        return false;
    }
    for (std::int32_t p = 0; p < outputs; ++p) {
        if (S->runInfo->setOutputPortDimensionsFcn != nullptr &&
            S->runInfo->setOutputPortDimensionsFcn(S, p, &dims) == 0) {
            return false;
        }
        S->outputPorts[p].sampleTime = 0.0;
        S->outputPorts[p].offsetTime = 0.0;
    }
    if (S->numInputPortsSetter(S->numInputPortsSetterArg, inputs) == 0) {
        return false;
    }
    for (std::int32_t p = 0; p < inputs; ++p) {
        if (S->runInfo->setInputPortDimensionsFcn != nullptr &&
            S->runInfo->setInputPortDimensionsFcn(S, p, &dims) == 0) {
            return false;
        }
        S->inputPorts[p].sampleTime = 0.0;
        S->inputPorts[p].offsetTime = 0.0;
    }
    return true;
}

double envNumber(const char* name, double fallback) {
    const char* text = std::getenv(name);
    // Text that starts with no number gives 0, not the fallback; "2.5s" gives 2.5.
    return text != nullptr ? std::strtod(text, nullptr) : fallback;
}

// Whether the 2nd right-hand argument is a host's record vector: 2 rows of
// doubles, the record's version in element 1.
bool isRecordVector(int nrhs, const mxArray* prhs[]) {
    // The count is checked before prhs[1] is touched, and the shape before element 1 is read.
    return nrhs >= 4 && mxIsDouble(prhs[1]) && mxGetM(prhs[1]) == 2 && mxGetN(prhs[1]) >= 1 &&
           mxGetPr(prhs[1])[1] == static_cast<double>(SS_RECORD_VERSION);
}

void serveEntry(const TestBlockMethods& m, int nlhs, mxArray* plhs[], int nrhs,
                const mxArray* prhs[]) {
    // A negative nlhs marks a method call; zero or more is the sizes call.
    if (nlhs >= 0) {
        // A test block has no stand-alone sizes: without a host's record it refuses.
        if (!isRecordVector(nrhs, prhs)) {
            mexErrMsgTxt("test block: a command-line call needs a host's record vector");
            return;
        }
        auto* S = reinterpret_cast<simstruct*>(static_cast<std::intptr_t>(mxGetPr(prhs[1])[0]));
        modelMethods& mm = S->modelMethods;
        mm.mdlInitializeSizes = m.sizes;
        mm.mdlInitializeSampleTimes = m.sampleTimes;
        mm.mdlInitializeConditions = m.conditions;
        mm.mdlStart = m.start;
        mm.mdlOutputs = m.outputs;
        mm.mdlUpdate = m.update;
        mm.mdlDerivatives = m.derivatives;
        mm.mdlTerminate = m.terminate;
        S->sizes[SIZES_VERSION] = SS_RECORD_VERSION;
        m.sizes(S);
        // Built after the sizes method has run, so the copy holds what it set.
        plhs[0] = mxCreateDoubleMatrix_700(SS_NUM_SIZES, 1, 0);
        double* out = mxGetPr(plhs[0]);
        for (int i = 0; i < SS_NUM_SIZES; ++i) {
            out[i] = S->sizes[i];
        }
        return;
    }
    // Here plhs[1] is the record itself, not an array.
    auto* S = reinterpret_cast<simstruct*>(plhs[1]);
    switch (static_cast<std::int32_t>(mxGetPr(prhs[3])[0])) {
    case FLAG_INITIALIZE_SAMPLE_TIMES:
        m.sampleTimes(S);
        break;
    case FLAG_INITIALIZE_CONDITIONS:
        m.conditions(S);
        break;
    case FLAG_START:
        m.start(S);
        break;
    case FLAG_OUTPUTS:
        m.outputs(S, 0);
        break;
    case FLAG_UPDATE:
        m.update(S, 0);
        break;
    case FLAG_DERIVATIVES:
        m.derivatives(S);
        break;
    case FLAG_TERMINATE:
        m.terminate(S);
        break;
    default:
        // A literal outlives the call, as a report text must.
        setErrorStatus(S, "test block: unexpected flag");
        break;
    }
}
