// Checks of what a module shows before any simulation: its exported symbols
// (the protocol's), and the block's command-line call with its five messages
// and its first call (the block's own).
#include <cmath>
#include <limits>

#include "conformance_checks.h"
#include "platform/exported_symbols.h"
#include "sim/message_text.h"

namespace conformance {
namespace {

// Ties an mxArray to mxDestroyArray, so the argument arrays a check builds are released when their
// ArrayPtr goes out of scope, on the early return of a failing check as well as at its end.
struct ArrayDeleter {
    void operator()(mxArray* array) const { mxDestroyArray(array); }
};
using ArrayPtr = std::unique_ptr<mxArray, ArrayDeleter>;

ArrayPtr scalar(double value) {
    return ArrayPtr(mxCreateDoubleScalar(value));
}
// A 0-by-0 real double. It fills the places of t, x and u, and one case of flagNotAnInteger passes
// it as the FLAG itself.
ArrayPtr empty() {
    return ArrayPtr(mxCreateDoubleMatrix(0, 0, mxREAL));
}

struct CallOutcome {
    std::optional<std::string> error; // the message that ended the call, if one did
    std::vector<double> result;       // the 1st left-hand element's doubles, when there was one
};

// A command-line call with the given right-hand arguments and left-hand count.
CallOutcome commandLineCall(const Module& module, int nlhs, const std::vector<ArrayPtr>& args) {
    // The raw pointers are borrowed: `args` keeps ownership and outlives the call.
    std::vector<const mxArray*> rhs;
    for (const ArrayPtr& arg : args) {
        rhs.push_back(arg.get());
    }
    // A MEX function may set its first output even when called with nlhs 0, so there is room for
    // at least one element. The null start value is what tells an output that was made from one
    // that was not.
    std::vector<mxArray*> lhs(static_cast<std::size_t>(std::max(nlhs, 1)), nullptr);
    CallOutcome outcome;
    outcome.error = module.call(nlhs, lhs.data(), static_cast<int>(rhs.size()), rhs.data());
    // Only a double array with data is read. A call that made no output, or one of another class,
    // leaves `result` empty, and expectSizes then reports 0 elements.
    if (lhs[0] != nullptr && mxIsDouble(lhs[0]) && mxGetPr(lhs[0]) != nullptr) {
        const double* data = mxGetPr(lhs[0]);
        outcome.result.assign(data, data + mxGetNumberOfElements(lhs[0]));
    }
    // The outputs belong to the caller. They go only after the doubles were copied into `result`,
    // and they go whether or not the call ended with an error.
    for (mxArray* array : lhs) {
        mxDestroyArray(array);
    }
    return outcome;
}

// The usual arguments: t, x, u as empty arrays, FLAG, then dialog parameters.
std::vector<ArrayPtr> arguments(ArrayPtr flag, int dialogParams = 0) {
    // The order is the S-function convention: FLAG is the fourth argument and dialog parameters
    // follow it, so two dialog parameters make six arguments.
    std::vector<ArrayPtr> args;
    args.push_back(empty());
    args.push_back(empty());
    args.push_back(empty());
    args.push_back(std::move(flag));
    // The value 1.0 carries no meaning for the checks here, which vary only how many dialog
    // parameters there are.
    for (int i = 0; i < dialogParams; ++i) {
        args.push_back(scalar(1.0));
    }
    return args;
}

// Returns nothing when the call ended with exactly the expected text, so a caller can return the
// verdict as soon as there is one. A call that returned normally fails too, whatever it left in
// `result`.
std::optional<Verdict> expectError(const CallOutcome& outcome, const std::string& expected,
                                   const std::string& what) {
    if (!outcome.error) {
        return fail(what + ": expected the message \"" + expected + "\", the call returned");
    }
    if (*outcome.error != expected) {
        return fail(what + ": expected \"" + expected + "\", got " + quotedMessage(*outcome.error));
    }
    return std::nullopt;
}

// Compares element by element and stops at the first difference, naming its index counted from 0.
std::optional<Verdict> expectSizes(const std::vector<double>& actual,
                                   const std::array<double, SS_NUM_SIZES>& expected,
                                   const std::string& what) {
    // The lengths must agree before the loop, which indexes both sequences up to expected.size().
    if (actual.size() != expected.size()) {
        return fail(fmt::format("{}: expected a {}-element sizes vector, got {} elements", what,
                                expected.size(), actual.size()));
    }
    for (std::size_t i = 0; i < expected.size(); ++i) {
        if (!sameBits(actual[i], expected[i])) {
            return fail(
                fmt::format("{}: element {} is {}, expected {}", what, i, actual[i], expected[i]));
        }
    }
    return std::nullopt;
}

// Works from the file at modulePath alone and never touches context.module, which is null for a
// check registered with loadsModule false. A format without a reader skips the check, while a
// damaged file fails it.
Verdict exportsOnlyTheEntry(const Context& context) {
    const ExportedSymbols symbols = readExportedSymbols(context.modulePath);
    switch (symbols.status) {
    case ExportedSymbols::Status::NoReader:
        return skip(symbols.problem);
    case ExportedSymbols::Status::Damaged:
        return fail(std::string(binaryFormatName(symbols.format)) + ": " + symbols.problem);
    case ExportedSymbols::Status::Read:
        break;
    }
    // Exactly one name may be there. A second export fails as much as a missing mexFunction, and
    // the message lists what was found.
    if (symbols.names.size() == 1 && symbols.names[0] == "mexFunction") {
        return pass();
    }
    std::string listed;
    for (const std::string& name : symbols.names) {
        listed += (listed.empty() ? "" : ", ") + name;
    }
    return fail("expected mexFunction alone to be exported, found: " +
                (listed.empty() ? std::string("nothing") : listed));
}

// The dialog parameter count goes into both the call and the expected vector, so the same body
// serves the declared count and one more. The error is looked at first, because a call that ended
// leaves no sizes to compare and would otherwise read as a wrong element count.
Verdict sizesCall(const Context& context, int dialogParams) {
    const CallOutcome outcome =
        commandLineCall(*context.module, 1, arguments(scalar(0.0), dialogParams));
    if (outcome.error) {
        return fail("the sizes call ended with the error " + quotedMessage(*outcome.error));
    }
    if (auto v = expectSizes(outcome.result, expectedCommandLineSizes(dialogParams), "sizes")) {
        return *v;
    }
    return pass();
}

// Tries 0, 1, 2 and 3 right-hand arguments, each of which must end with message 1.
Verdict tooFewRightHandArguments(const Context& context) {
    // Two left-hand arguments as well: the right-hand count is checked first.
    for (int nrhs = 0; nrhs <= 3; ++nrhs) {
        std::vector<ArrayPtr> some;
        for (int i = 0; i < nrhs; ++i) {
            some.push_back(scalar(0.0));
        }
        const CallOutcome outcome = commandLineCall(*context.module, 2, some);
        if (auto v =
                expectError(outcome, commandLineMessage(1), fmt::format("{} arguments", nrhs))) {
            return *v;
        }
    }
    return pass();
}

// Everything but the left-hand count is valid here, four right-hand arguments and a FLAG of 0, so
// message 2 can only come from the count.
Verdict tooManyLeftHandArguments(const Context& context) {
    const CallOutcome outcome = commandLineCall(*context.module, 2, arguments(scalar(0.0)));
    if (auto v = expectError(outcome, commandLineMessage(2), "2 left-hand arguments")) {
        return *v;
    }
    return pass();
}

// Runs each unusable FLAG through an otherwise valid call and wants message 3 every time. The
// first case that answers differently ends the check, with its `what` in the message.
Verdict flagNotAnInteger(const Context& context) {
    struct Case {
        const char* what;
        // A function rather than a ready array, so that each array is made only when its case runs
        // and is handed over to arguments(), which takes ownership.
        ArrayPtr (*make)();
    };
    // The cases cover value, shape and class. 3e9 is a whole number but lies above 2147483647, the
    // largest 32-bit integer. The 1-by-2 and complex arrays hold zeros, as do the text and logical
    // cases in their way, so only shape or class sets those apart from a valid 0.
    const Case cases[] = {
        {"FLAG 0.5", [] { return scalar(0.5); }},
        {"FLAG NaN", [] { return scalar(std::numeric_limits<double>::quiet_NaN()); }},
        {"FLAG +inf", [] { return scalar(std::numeric_limits<double>::infinity()); }},
        {"FLAG 3e9", [] { return scalar(3e9); }},
        {"a 1-by-2 FLAG", [] { return ArrayPtr(mxCreateDoubleMatrix(1, 2, mxREAL)); }},
        {"an empty FLAG", [] { return empty(); }},
        {"a complex FLAG", [] { return ArrayPtr(mxCreateDoubleMatrix(1, 1, mxCOMPLEX)); }},
        {"a text FLAG", [] { return ArrayPtr(mxCreateString("0")); }},
        {"a logical FLAG", [] { return ArrayPtr(mxCreateLogicalScalar(false)); }},
    };
    for (const Case& c : cases) {
        const CallOutcome outcome = commandLineCall(*context.module, 1, arguments(c.make()));
        if (auto v = expectError(outcome, commandLineMessage(3), c.what)) {
            return *v;
        }
    }
    return pass();
}

// These flags are all whole numbers in the 32-bit range, so the call must get past the integer
// test and end with message 4 instead of 3.
Verdict flagNotZero(const Context& context) {
    for (const double flag : {1.0, -1.0, 3.0, 104.0}) {
        const CallOutcome outcome = commandLineCall(*context.module, 1, arguments(scalar(flag)));
        if (auto v = expectError(outcome, commandLineMessage(4), fmt::format("FLAG {}", flag))) {
            return *v;
        }
    }
    // Negative zero compares equal to 0, so it must be taken as the sizes call. Only the absence
    // of an error is checked; the sizes themselves belong to sizesCall.
    const CallOutcome negativeZero = commandLineCall(*context.module, 1, arguments(scalar(-0.0)));
    if (negativeZero.error) {
        return fail("FLAG -0.0 ended the call with the error " +
                    quotedMessage(*negativeZero.error) + "; it counts as 0");
    }
    return pass();
}

Verdict firstCallNameMismatch(const Context& context) {
    // The prefix makes the name differ from modelName whatever that is, and message 5 is then
    // expected with this name filled in.
    const std::string other = "Not_" + context.modelName;
    HostBlock block(*context.module, other);
    const auto error = block.firstCall();
    const std::string expected = commandLineMessage(5, other);
    if (!error) {
        return fail("a record named \"" + other + "\" was accepted");
    }
    if (*error != expected) {
        return fail("expected \"" + expected + "\", got \"" + *error + "\"");
    }
    // A refusal must come before the block writes its setup. Three fields are sampled for that:
    // the version and options words still 0, and no output method installed.
    const simstruct& S = block.record();
    if (S.sizes[SIZES_VERSION] != 0 || S.modelMethods.mdlOutputs != nullptr ||
        S.sizes[SIZES_OPTIONS] != 0) {
        return fail("the refused record was changed (version, method slots or options)");
    }
    return pass();
}

// The ten slots the first call fills, and the ones it must leave as the host set them.
Verdict firstCallInstallsTheBlock(const Context& context) {
    // The record carries the module's own base name, so the name check lets the call through. The
    // steps below go from method slots to sizes, options and ports, and the first mismatch ends
    // the check.
    HostBlock block(*context.module, context.modelName);
    if (auto error = block.firstCall()) {
        return fail("the first call ended with the error " + quotedMessage(*error));
    }
    const simstruct& S = block.record();
    const modelMethods& mm = S.modelMethods;
    const bool filled = mm.mdlInitializeSizes && mm.mdlInitializeSampleTimes &&
                        mm.mdlInitializeConditions && mm.mdlStart && mm.mdlGetTimeOfNextVarHit &&
                        mm.mdlOutputs && mm.mdlUpdate && mm.mdlDerivatives && mm.mdlZeroCrossings &&
                        mm.mdlTerminate;
    if (!filled) {
        return fail("not all ten method slots were filled");
    }
    // These stay empty after the first call. The slot checks in conformance_flags.cpp later put
    // recorders into them.
    const bool others = mm.inputPortWidthSlot || mm.outputPortWidthSlot ||
                        mm.mdlSetInputPortDataType || mm.mdlSetOutputPortDataType ||
                        mm.mdlSetInputPortSampleTime || mm.mdlSetOutputPortSampleTime ||
                        mm.mdlSetWorkWidths || mm.mdlCheckParameters ||
                        mm.mdlSetInputPortComplexSignal || mm.mdlSetOutputPortComplexSignal;
    if (others) {
        return fail("the first call filled a method slot the block does not provide");
    }
    // The host's setters leave portFlags alone; everything else is as on the command line.
    std::array<double, SS_NUM_SIZES> expected = expectedCommandLineSizes(MODEL_NUM_DIALOG_PARAMS);
    expected[SIZES_PORT_FLAGS] = 0;
    const auto& declared = block.declaredSizes();
    if (auto v = expectSizes(std::vector<double>(declared.begin(), declared.end()), expected,
                             "returned sizes")) {
        return *v;
    }
    // The whole word must match: the declared options plus the bit the entry sets itself. An extra
    // bit fails as much as a missing one.
    if (sizesWord(&S, SIZES_OPTIONS) != (OPTIONS_DECLARED | OPTION_SET_BY_ENTRY)) {
        return fail(fmt::format("options in the record are {:#x}", sizesWord(&S, SIZES_OPTIONS)));
    }
    // The port counts are tested before the widths, so port 0 is asked for its width only once it
    // is known to match the model. The reads of inputPorts[0] and outputPorts[0] below rely on
    // this too.
    if (block.numInputPorts() != MODEL_NUM_INPUT_PORTS ||
        block.numOutputPorts() != MODEL_NUM_OUTPUT_PORTS ||
        block.inputWidth(0) != MODEL_PORT_WIDTH || block.outputWidth(0) != MODEL_PORT_WIDTH) {
        return fail(fmt::format("expected {} input and {} output port of width {}",
                                MODEL_NUM_INPUT_PORTS, MODEL_NUM_OUTPUT_PORTS, MODEL_PORT_WIDTH));
    }
    const inputPortInfo& in = S.inputPorts[0];
    const outputPortInfo& out = S.outputPorts[0];
    // Only the masked field of the flags is compared; the other bits may hold anything.
    if ((out.flags & OUTPUT_PORT_FLAGS_FIELD) != OUTPUT_PORT_FLAGS_DECLARED ||
        out.sampleTime != 0.0 || out.offsetTime != 0.0) {
        return fail("output port 0: expected flags bits 1/0 = 01 and sample time 0, 0");
    }
    if ((in.flags & (INPUT_PORT_FLAG_BIT_0 | INPUT_PORT_FLAGS_BITS_1_2)) != 0 ||
        in.sampleTime != MODEL_INPUT_PORT_SAMPLE_TIME || in.offsetTime != 0.0) {
        return fail(fmt::format("input port 0: expected flags bits 2..0 clear and sample time "
                                "{}, 0",
                                MODEL_INPUT_PORT_SAMPLE_TIME));
    }
    return pass();
}

} // namespace

// The exports check comes first and is the only one here that reads the file without loading the
// module, hence the final false.
void addCommandLineChecks(std::vector<Check>& checks) {
    checks.push_back({"exports", "the module file exports mexFunction and nothing else",
                      std::nullopt, exportsOnlyTheEntry, CheckScope::Protocol, false});
    // Gives the remaining checks what they share, flag 0 and block scope. loadsModule keeps its
    // default of true, since each of them calls the module.
    const auto block = [&checks](std::string name, std::string description,
                                 std::function<Verdict(const Context&)> run) {
        checks.push_back(
            {std::move(name), std::move(description), 0, std::move(run), CheckScope::Block});
    };
    block("sizes",
          fmt::format("the command-line sizes call returns the block's {} sizes", SS_NUM_SIZES),
          [](const Context& c) { return sizesCall(c, MODEL_NUM_DIALOG_PARAMS); });
    // One dialog parameter more than the model declares. The call must still return sizes,
    // compared with those expected for that count.
    block("sizes.dialog-parameter",
          "the sizes call with a dialog parameter returns the sizes it must",
          [](const Context& c) { return sizesCall(c, MODEL_NUM_DIALOG_PARAMS + 1); });
    block("command-line.too-few-right-hand",
          "a call with fewer than 4 right-hand arguments ends with its error message",
          tooFewRightHandArguments);
    block("command-line.too-many-left-hand",
          "a call with more than 1 left-hand argument ends with its error message",
          tooManyLeftHandArguments);
    block("command-line.flag-not-integer",
          "a FLAG that is no integer ends the call with its error message", flagNotAnInteger);
    block("command-line.flag-not-zero",
          "a command-line FLAG other than 0 ends the call with its error message", flagNotZero);
    block("first-call.record-vector",
          "the host's first call fills the record's ten method slots and the block's sizes",
          firstCallInstallsTheBlock);
    block("first-call.name-mismatch",
          "a record named otherwise than the block ends the first call with the name-mismatch "
          "message",
          firstCallNameMismatch);
}

} // namespace conformance
