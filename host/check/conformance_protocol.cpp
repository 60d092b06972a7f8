// The protocol's checks of the host's first call, which hold for any module of
// this record layout: the call returns a sizes vector and fills the methods a
// host must have, and what it declares is what the record holds and a host can
// run.
#include <cmath>

#include "conformance_checks.h"
#include "sim/message_text.h"
#include "sim/task_schedule.h"

namespace conformance {
namespace {

// A first call under the name a host gives the block, or why it failed.
std::optional<Verdict> firstCallOn(HostBlock& block) {
    if (auto error = block.firstCall()) {
        return fail("the first call ended with the error " + quotedMessage(*error));
    }
    if (block.errorStatus() != nullptr) {
        return fail("the first call reported " + quotedMessage(block.errorStatus()));
    }
    return std::nullopt;
}

Verdict firstCallInstallsMethods(const Context& context) {
    HostBlock block(*context.module, context.modelName);
    if (auto v = firstCallOn(block)) {
        return *v;
    }
    const simstruct& S = block.record();
    if (S.sizes[SIZES_VERSION] != SS_RECORD_VERSION) {
        return fail(fmt::format("the record's version slot is {}, expected {}",
                                S.sizes[SIZES_VERSION], SS_RECORD_VERSION));
    }
    const modelMethods& mm = S.modelMethods;
    const struct {
        bool filled;
        const char* name;
    } required[] = {{mm.mdlInitializeSizes != nullptr, "mdlInitializeSizes"},
                    {mm.mdlInitializeSampleTimes != nullptr, "mdlInitializeSampleTimes"},
                    {mm.mdlOutputs != nullptr, "mdlOutputs"},
                    {mm.mdlTerminate != nullptr, "mdlTerminate"}};
    for (const auto& slot : required) {
        if (!slot.filled) {
            return fail(fmt::format("the first call left the {} slot empty", slot.name));
        }
    }
    return pass();
}

// The sizes vector is the record's sizes, and every count and sample time in
// it is one the host can give.
Verdict firstCallSizesAreCoherent(const Context& context) {
    HostBlock block(*context.module, context.modelName);
    if (auto v = firstCallOn(block)) {
        return *v;
    }
    const simstruct& S = block.record();
    for (int i = 0; i < SS_NUM_SIZES; ++i) {
        const double held = isUnsignedSizesSlot(i) ? static_cast<double>(sizesWord(&S, i))
                                                   : static_cast<double>(S.sizes[i]);
        const double returned = block.declaredSizes()[static_cast<std::size_t>(i)];
        if (!sameBits(returned, held)) {
            return fail(fmt::format("sizes element {} is {}, the record's slot holds {}", i,
                                    returned, held));
        }
    }
    if (auto refused = block.allocate()) {
        return fail("the host cannot run the declared block: " + *refused);
    }
    if (S.sizes[SIZES_NUM_DIALOG_PARAMS] != S.dialogParamCount) {
        return fail(fmt::format("the block declares {} dialog parameters; the host gave {}",
                                S.sizes[SIZES_NUM_DIALOG_PARAMS], S.dialogParamCount));
    }
    for (int p = 0; p < block.numInputPorts(); ++p) {
        const inputPortInfo& in = S.inputPorts[p];
        if (auto reason = checkSampleTime({in.sampleTime, in.offsetTime})) {
            return fail(fmt::format("input port {} sample time: {}", p, *reason));
        }
    }
    return pass();
}

} // namespace

void addProtocolChecks(std::vector<Check>& checks) {
    checks.push_back({"first-call",
                      "the host's first call returns the sizes, stamps the record's version and "
                      "fills the sizes, sample-time, outputs and terminate slots",
                      0, firstCallInstallsMethods});
    checks.push_back({"first-call.sizes",
                      "the sizes the first call returns are the record's, with port counts set "
                      "through the host, accepted widths, the dialog parameters given and valid "
                      "input sample times",
                      0, firstCallSizesAreCoherent});
}

} // namespace conformance
