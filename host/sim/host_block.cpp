#include "sim/host_block.h"

#include <algorithm>
#include <cstddef>

#include "sim/fp_environment.h"

HostBlock::HostBlock(const Module& module, std::string modelName)
    : module_(module), modelName_(std::move(modelName)) {
    owned_.owner = this;
    // Points into the member, since the parameter has been moved from. The class cannot be copied,
    // so these pointers and those to run_ and portMethods_ stay valid for its lifetime.
    record_.modelName = modelName_.c_str();
    record_.path = modelName_.c_str();
    record_.root = &record_;
    record_.runInfo = &run_;
    record_.portMethods = &portMethods_;
    record_.numInputPortsSetter = setNumInputPorts;
    record_.numInputPortsSetterArg = this;
    record_.numOutputPortsSetter = setNumOutputPorts;
    record_.numOutputPortsSetterArg = this;
    run_.setInputPortDimensionsFcn = setInputPortDimensions;
    run_.setOutputPortDimensionsFcn = setOutputPortDimensions;

    emptyArray_ = mxCreateDoubleMatrix(0, 0, mxREAL);
    flagArray_ = mxCreateDoubleScalar(0.0);
    flagValue_ = mxGetPr(flagArray_);
    // No array at all: the record's address travels in an array slot, so it must never be passed
    // to mxDestroyArray.
    methodLhs_[1] = reinterpret_cast<mxArray*>(&record_);
    methodRhs_[0] = emptyArray_;
    methodRhs_[1] = emptyArray_;
    methodRhs_[2] = emptyArray_;
    methodRhs_[3] = flagArray_;
    // The index into the step arrays is flag - FLAG_OUTPUTS, which works only while the three
    // flags are consecutive: 104, 105 and 106 give 0, 1 and 2.
    static_assert(FLAG_UPDATE == FLAG_OUTPUTS + 1 && FLAG_DERIVATIVES == FLAG_OUTPUTS + 2);
    for (int i = 0; i < STEP_FLAGS; ++i) {
        stepFlagArrays_[i] = mxCreateDoubleScalar(static_cast<double>(FLAG_OUTPUTS + i));
        stepRhs_[i][0] = emptyArray_;
        stepRhs_[i][1] = emptyArray_;
        stepRhs_[i][2] = emptyArray_;
        stepRhs_[i][3] = stepFlagArrays_[i];
    }
}

HostBlock::~HostBlock() {
    for (mxArray* array : stepFlagArrays_) {
        mxDestroyArray(array);
    }
    // The argument tables only borrow these arrays. emptyArray_ sits in many slots but is
    // destroyed once.
    mxDestroyArray(flagArray_);
    mxDestroyArray(emptyArray_);
}

// The setters get the HostBlock as their argument; the dimension services get
// the record, which sits inside the HostBlock.
HostBlock* HostBlock::owner(simstruct* S) {
    // Valid only for the record inside an OwnedRecord, whose first member shares the holder's
    // address; a copy of the record would lead to a false owner.
    return reinterpret_cast<OwnedRecord*>(S)->owner;
}

namespace {

// Accepts a port count within the host's limits: the port records are made
// anew, with no width accepted yet, and the record points at them.
template <typename Port>
std::int32_t acceptPortCount(std::int32_t count, std::vector<Port>& ports,
                             std::vector<std::int32_t>& widths, std::int32_t& countSlot,
                             Port*& recordPorts) {
    // A refused count leaves ports, widths and the record as they were. Zero is accepted and gives
    // a null port pointer.
    if (count < 0 || count > HOST_MAX_PORTS) {
        return 0;
    }
    // A repeated call discards widths accepted earlier, so dimensions have to be set after the
    // count.
    ports.assign(static_cast<std::size_t>(count), Port{});
    widths.assign(static_cast<std::size_t>(count), 0);
    countSlot = count;
    recordPorts = ports.empty() ? nullptr : ports.data();
    return 1;
}

// Accepts a one-dimensional width, whose single dimension is the width, for an
// existing port and within the host's limits.
std::int32_t acceptPortDims(std::int32_t port, const dimsInfo* dims,
                            std::vector<std::int32_t>& widths) {
    // The sign is tested before the cast and dims before its fields are read. Width 3 passes with
    // numDims 1 and dims[0] 3, but not with numDims 2. A refusal keeps the port's previous width.
    if (port < 0 || static_cast<std::size_t>(port) >= widths.size() || dims == nullptr ||
        dims->width < 1 || dims->width > HOST_MAX_PORT_WIDTH || dims->numDims != 1 ||
        dims->dims == nullptr || dims->dims[0] != dims->width) {
        return 0;
    }
    widths[static_cast<std::size_t>(port)] = dims->width;
    return 1;
}

} // namespace

std::int32_t HostBlock::setNumInputPorts(void* host, std::int32_t count) {
    auto* self = static_cast<HostBlock*>(host);
    return acceptPortCount(count, self->inputs_, self->inputWidths_,
                           self->record_.sizes[SIZES_NUM_INPUT_PORTS], self->record_.inputPorts);
}

std::int32_t HostBlock::setNumOutputPorts(void* host, std::int32_t count) {
    auto* self = static_cast<HostBlock*>(host);
    return acceptPortCount(count, self->outputs_, self->outputWidths_,
                           self->record_.sizes[SIZES_NUM_OUTPUT_PORTS], self->record_.outputPorts);
}

std::int32_t HostBlock::setInputPortDimensions(simstruct* S, std::int32_t port,
                                               const dimsInfo* dims) {
    return acceptPortDims(port, dims, owner(S)->inputWidths_);
}

std::int32_t HostBlock::setOutputPortDimensions(simstruct* S, std::int32_t port,
                                                const dimsInfo* dims) {
    return acceptPortDims(port, dims, owner(S)->outputWidths_);
}

std::optional<std::string> HostBlock::firstCall() {
    mxArray* recordVector = mxCreateDoubleMatrix(2, 1, mxREAL);
    double* data = mxGetPr(recordVector);
    // The address travels as a double, which holds integers exactly up to 2^53.
    data[0] = static_cast<double>(reinterpret_cast<std::intptr_t>(&record_));
    data[1] = static_cast<double>(SS_RECORD_VERSION);
    mxArray* flag = mxCreateDoubleScalar(0.0);
    const mxArray* rhs[4] = {emptyArray_, recordVector, emptyArray_, flag};
    mxArray* lhs[1] = {nullptr};
    std::optional<std::string> message = module_.call(0, lhs, 4, rhs);
    // The sizes are copied because the returned array is destroyed below; declared_ keeps its
    // zeros on failure.
    if (!message && lhs[0] != nullptr && mxGetNumberOfElements(lhs[0]) == SS_NUM_SIZES) {
        const double* sizes = mxGetPr(lhs[0]);
        for (int i = 0; i < SS_NUM_SIZES; ++i) {
            declared_[static_cast<std::size_t>(i)] = sizes[i];
        }
    } else if (!message) {
        message = "the module's first call returned no 38-element sizes vector";
    }
    mxDestroyArray(lhs[0]);
    mxDestroyArray(flag);
    mxDestroyArray(recordVector);
    return message;
}

std::optional<std::string> HostBlock::allocate() {
    const std::int32_t states = numContStates();
    const std::int32_t sampleTimes = numSampleTimes();
    if (states < 0 || states > HOST_MAX_STATES) {
        return "the block declared " + std::to_string(states) + " continuous states";
    }
    if (sampleTimes < 1 || sampleTimes > HOST_MAX_SAMPLE_TIMES) {
        return "the block declared " + std::to_string(sampleTimes) + " sample times";
    }
    if (record_.sizes[SIZES_NUM_INPUT_PORTS] != numInputPorts() ||
        record_.sizes[SIZES_NUM_OUTPUT_PORTS] != numOutputPorts()) {
        return "the block's port counts were not set through the host's setters";
    }
    for (std::size_t p = 0; p < inputWidths_.size(); ++p) {
        if (inputWidths_[p] < 1) {
            return "input port " + std::to_string(p) + " has no accepted width";
        }
    }
    for (std::size_t p = 0; p < outputWidths_.size(); ++p) {
        if (outputWidths_[p] < 1) {
            return "output port " + std::to_string(p) + " has no accepted width";
        }
    }
    std::size_t values = static_cast<std::size_t>(states);
    for (const std::int32_t width : inputWidths_) {
        values += static_cast<std::size_t>(width);
    }
    for (const std::int32_t width : outputWidths_) {
        values += static_cast<std::size_t>(width);
    }
    signals_.assign(values, 0.0);
    double* next = signals_.data();
    inputValues_.resize(inputs_.size());
    inputPointers_.resize(inputs_.size());
    for (std::size_t p = 0; p < inputs_.size(); ++p) {
        inputValues_[p] = next;
        inputPointers_[p].clear();
        for (std::int32_t e = 0; e < inputWidths_[p]; ++e) {
            inputPointers_[p].push_back(next++);
        }
        inputs_[p].signalPtrs = inputPointers_[p].data();
    }
    outputValues_.resize(outputs_.size());
    for (std::size_t p = 0; p < outputs_.size(); ++p) {
        outputValues_[p] = next;
        outputs_[p].signal = next;
        next += outputWidths_[p];
    }
    states_ = states > 0 ? next : nullptr;
    derivatives_.assign(static_cast<std::size_t>(states), 0.0);
    sampleTimes_.assign(static_cast<std::size_t>(sampleTimes), 0.0);
    offsetTimes_.assign(static_cast<std::size_t>(sampleTimes), 0.0);
    hits_.assign(static_cast<std::size_t>(sampleTimes), 0);
    record_.contStates = states_;
    record_.derivatives = derivatives_.empty() ? nullptr : derivatives_.data();
    record_.sampleTimes = sampleTimes_.data();
    record_.offsetTimes = offsetTimes_.data();
    run_.sampleHits = hits_.data();
    return std::nullopt;
}

// Method calls report through errorStatus; the text of an error a call ended
// with is kept the same way, so that the caller sees one kind of failure.
void HostBlock::keepError(const char* error) {
    error_ = error;
    record_.errorStatus = error_.c_str();
}

void HostBlock::callFlag(std::int32_t flag) {
    *flagValue_ = static_cast<double>(flag);
    const FpEnvironment before = FpEnvironment::now();
    try {
        if (const char* message = mexCallEntry(module_.entry(), -1, methodLhs_, 4, methodRhs_)) {
            keepError(message);
        }
    } catch (...) {
        keepError(moduleExceptionText(std::current_exception()).c_str());
    }
    checkFpEnvironmentAfter(flag, before);
}

// The flag is not range-checked: 105 selects set 1, while a flag outside the three would index
// past the table. The result points into this object and must not outlive it.
HostBlock::StepFlagCall HostBlock::stepFlagCall(std::int32_t flag) {
    return {module_.entry(), methodLhs_, stepRhs_[flag - FLAG_OUTPUTS]};
}
