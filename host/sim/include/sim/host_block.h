// One block instance driven by the reference host: the host's own record with
// its port-count setters and port-dimension services, the storage the block's
// declared sizes ask for, and method calls by flag through the module's entry.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "mx/mx_host.h"
#include "sim/module.h"
#include "simstruct.h"

// Limits of what this host can give a block; a request beyond them is refused.
inline constexpr std::int32_t HOST_MAX_PORTS = 64;
inline constexpr std::int32_t HOST_MAX_PORT_WIDTH = 1 << 20;
inline constexpr std::int32_t HOST_MAX_STATES = 1 << 20;
inline constexpr std::int32_t HOST_MAX_SAMPLE_TIMES = 64;

class HostBlock {
  public:
    // `modelName` is what the host puts into the record: the module file's base name.
    HostBlock(const Module& module, std::string modelName);
    HostBlock(const HostBlock&) = delete;
    HostBlock& operator=(const HostBlock&) = delete;
    ~HostBlock();

    // The first call: a record vector (address, version tag) and FLAG 0. Returns
    // the text of the module's error, if any.
    std::optional<std::string> firstCall();

    // Checks what the block declared and allocates states, derivatives, sample
    // times, hits and port signals for it. Returns what the host cannot accept.
    // The port signals and the states share one array, laid out as a recorded
    // sample is (sample()).
    std::optional<std::string> allocate();

    // One method call by flag through the module's entry, in a call frame of its
    // own. The block's report, if any, is in errorStatus(); a message the module
    // ended with instead is put there too.
    void callFlag(std::int32_t flag);

    // A call by flag to one of the step methods (outputs, update, derivatives)
    // with its arguments made once, the flag already in place, for a step loop
    // that makes millions of them inside one call frame (runInFrame). Outside
    // such a frame an error would abort the process.
    struct StepFlagCall {
        mexEntryFunction entry;
        mxArray** lhs;
        const mxArray** rhs;
        void operator()() const { entry(-1, lhs, 4, rhs); }
    };
    // `flag` is FLAG_OUTPUTS, FLAG_UPDATE or FLAG_DERIVATIVES.
    StepFlagCall stepFlagCall(std::int32_t flag);

    // Runs body() inside one call frame: an error (mexErrMsgTxt) in any
    // call made there ends body at once; its text is returned (null when
    // there was none) and put into errorStatus(). Memory the module took with
    // mxCalloc is released when the frame closes. body must hold no object
    // whose destructor matters across those calls: a long jump passes over it.
    template <class Body> const char* runInFrame(Body& body) {
        const char* error = mexCallGuarded([](void* b) { (*static_cast<Body*>(b))(); }, &body);
        if (error != nullptr) {
            keepError(error);
            return record_.errorStatus;
        }
        return nullptr;
    }
    const char* errorStatus() const { return record_.errorStatus; }
    void clearErrorStatus() { record_.errorStatus = nullptr; }

    simstruct& record() { return record_; }
    const simstruct& record() const { return record_; }
    ::runInfo& runInfo() { return run_; }
    const Module& module() const { return module_; }

    std::int32_t numContStates() const { return record_.sizes[SIZES_NUM_CONT_STATES]; }
    std::int32_t numSampleTimes() const { return record_.sizes[SIZES_NUM_SAMPLE_TIMES]; }
    std::int32_t numInputPorts() const { return static_cast<std::int32_t>(inputs_.size()); }
    std::int32_t numOutputPorts() const { return static_cast<std::int32_t>(outputs_.size()); }
    // The widths the block asked for and the host accepted.
    std::int32_t inputWidth(int port) const { return inputWidths_[port]; }
    std::int32_t outputWidth(int port) const { return outputWidths_[port]; }

    double* states() { return states_; }
    double* derivatives() { return derivatives_.data(); }
    const std::vector<double>& sampleTimes() const { return sampleTimes_; }
    const std::vector<double>& offsetTimes() const { return offsetTimes_; }
    std::int32_t* sampleHits() { return hits_.data(); }
    // Whether allocate() has made the port signals for the ports declared.
    bool hasSignals() const {
        return inputValues_.size() == inputs_.size() && outputValues_.size() == outputs_.size() &&
               (states_ != nullptr || numContStates() == 0);
    }
    // Whether an output reads input port p's values in the outputs method of
    // the same step (direct feedthrough): bit 0 of the port's flags, as the
    // block declared it in its sizes method.
    bool directFeedthrough(int port) const {
        return (record_.inputPorts[port].flags & INPUT_PORT_FLAG_BIT_0) != 0;
    }
    // The values the host feeds into input port p (one per element).
    double* inputValues(int port) { return inputValues_[port]; }
    const double* outputValues(int port) const { return outputValues_[port]; }
    // Every input port's values, port by port, every output port's, then the
    // states: one sample in the order SampleShape gives, as it stands now.
    std::span<const double> sample() const { return signals_; }

    // The sizes vector the first call returned.
    const std::array<double, SS_NUM_SIZES>& declaredSizes() const { return declared_; }

  private:
    static std::int32_t setNumInputPorts(void* host, std::int32_t count);
    static std::int32_t setNumOutputPorts(void* host, std::int32_t count);
    static std::int32_t setInputPortDimensions(simstruct* S, std::int32_t port,
                                               const dimsInfo* dims);
    static std::int32_t setOutputPortDimensions(simstruct* S, std::int32_t port,
                                                const dimsInfo* dims);
    static HostBlock* owner(simstruct* S);

    // The record comes first in a standard-layout holder, so that a service
    // handed the record finds its HostBlock.
    struct OwnedRecord {
        simstruct record{};
        HostBlock* owner = nullptr;
    };

    const Module& module_;
    std::string modelName_;
    OwnedRecord owned_{};
    simstruct& record_ = owned_.record;
    ::runInfo run_{};
    portMethods portMethods_{};
    std::vector<inputPortInfo> inputs_;
    std::vector<outputPortInfo> outputs_;
    std::vector<std::int32_t> inputWidths_;
    std::vector<std::int32_t> outputWidths_;
    std::vector<double> signals_; // inputs, outputs and states in sample order
    double* states_ = nullptr;    // within signals_
    std::vector<double> derivatives_;
    std::vector<double> sampleTimes_;
    std::vector<double> offsetTimes_;
    std::vector<std::int32_t> hits_;
    std::vector<double*> inputValues_; // each port's first value, within signals_
    std::vector<std::vector<const double*>> inputPointers_;
    std::vector<double*> outputValues_; // likewise
    std::array<double, SS_NUM_SIZES> declared_{};

    // Arguments of a method call, made once: plhs[1] carries the record, prhs[3]
    // the flag, whose value is rewritten per call.
    mxArray* flagArray_ = nullptr;
    double* flagValue_ = nullptr; // the flag array's one element
    mxArray* methodLhs_[2] = {nullptr, nullptr};
    const mxArray* methodRhs_[4] = {nullptr, nullptr, nullptr, nullptr};
    mxArray* emptyArray_ = nullptr;
    // The step methods' arguments, one set per flag (FLAG_OUTPUTS + i).
    static constexpr int STEP_FLAGS = 3;
    mxArray* stepFlagArrays_[STEP_FLAGS] = {};
    const mxArray* stepRhs_[STEP_FLAGS][4] = {};
    std::string error_; // the text of an error a method call ended with (rather than reported)
    void keepError(const char* error);
};
