// Every method flag from -1 to 143 on a fresh record, as the protocol has it for
// any module and, on the Zavik_sf block, as the block answers it; and the
// block's optional slots: a filled slot is called with the record's arguments,
// an empty one is reported, and the two port-width slots follow bit 0 of
// portFlags.
#include <fmt/ranges.h>

#include <algorithm>
#include <cstring>

#include "conformance_checks.h"
#include "gateway_messages.h"
#include "model_equations.h"
#include "sim/flag_names.h"
#include "sim/fp_environment.h"
#include "sim/message_text.h"
#include "sim/task_schedule.h"

namespace conformance {
namespace {

// ---- Optional slots --------------------------------------------------------

enum class SlotArgs { Record, PortArg, DimsArg, SampleTime, PropagationPass };

struct SlotFlag {
    std::int32_t flag;
    // Appended to MSG_UNEXPECTED_CALL to form the report expected for this flag, so its spelling
    // must match the block's exactly. Flags that share a slot still have different names here.
    const char* method;
    // Selects which fields of `recorded` filledSlotIsCalled compares after the call.
    SlotArgs args;
    // 115/116 need bit 0 of portFlags clear, 126/127 need it set; others ignore it.
    std::optional<bool> dimensionBit;
    void (*fill)(simstruct& S); // puts the matching recorder into the flag's slot
};

// What the last recorder call received; the battery runs on one thread.
struct RecordedCall {
    // A count rather than a yes or no, so that a slot called twice fails like one that was not
    // called.
    int calls = 0;
    const simstruct* record = nullptr;
    // Also holds the integer of the propagation pass, which is no port number.
    std::int32_t port = 0;
    // Compared by address only; the checks do not read through it.
    const void* arg = nullptr;
    double period = 0.0;
    double offset = 0.0;
};
// Shared by the recorders and the checks. A check must reset it right before its call, or the
// count of an earlier check carries over.
RecordedCall recorded;

// The recorders are plain functions because a method slot holds a bare function pointer, which has
// no room for a context. That is why they leave their findings in `recorded`.
void recordRecord(simstruct* S) {
    ++recorded.calls;
    recorded.record = S;
}
// Serves both the port methods that receive portArg and the dimension methods that receive
// dimsInfoArg. The address that arrives tells the two apart.
void recordPortArg(simstruct* S, std::int32_t port, void* arg) {
    ++recorded.calls;
    recorded.record = S;
    recorded.port = port;
    recorded.arg = arg;
}
void recordSampleTime(simstruct* S, std::int32_t port, double period, double offset) {
    ++recorded.calls;
    recorded.record = S;
    recorded.port = port;
    recorded.period = period;
    recorded.offset = offset;
}
void recordPropagationPass(simstruct* S, std::int32_t arg) {
    ++recorded.calls;
    recorded.record = S;
    recorded.port = arg;
}

// The table is built on the first call and stays unchanged until the program ends. The slot checks
// keep references to its entries, so it must not become a temporary or a vector that can grow.
const std::vector<SlotFlag>& slotFlags() {
    // The width and dimension flags of a port fill the same slot and differ in the bit they need
    // and in the argument they pass. Entries that fill through portMethods need that pointer in
    // place, so `fill` is for a prepared block.
    static const std::vector<SlotFlag> table = {
        {FLAG_SET_WORK_WIDTHS, "mdlSetWorkWidths", SlotArgs::Record, std::nullopt,
         [](simstruct& S) { S.modelMethods.mdlSetWorkWidths = recordRecord; }},
        {FLAG_CHECK_PARAMETERS, "mdlCheckParameters", SlotArgs::Record, std::nullopt,
         [](simstruct& S) { S.modelMethods.mdlCheckParameters = recordRecord; }},
        {FLAG_SET_INPUT_PORT_DATA_TYPE, "mdlSetInputPortDataType", SlotArgs::PortArg, std::nullopt,
         [](simstruct& S) { S.modelMethods.mdlSetInputPortDataType = recordPortArg; }},
        {FLAG_SET_OUTPUT_PORT_DATA_TYPE, "mdlSetOutputPortDataType", SlotArgs::PortArg,
         std::nullopt,
         [](simstruct& S) { S.modelMethods.mdlSetOutputPortDataType = recordPortArg; }},
        {FLAG_SET_INPUT_PORT_WIDTH, "mdlSetInputPortWidth", SlotArgs::PortArg, false,
         [](simstruct& S) { S.modelMethods.inputPortWidthSlot = recordPortArg; }},
        {FLAG_SET_OUTPUT_PORT_WIDTH, "mdlSetOutputPortWidth", SlotArgs::PortArg, false,
         [](simstruct& S) { S.modelMethods.outputPortWidthSlot = recordPortArg; }},
        {FLAG_SET_INPUT_PORT_COMPLEX_SIGNAL, "mdlSetInputPortComplexSignal", SlotArgs::PortArg,
         std::nullopt,
         [](simstruct& S) { S.modelMethods.mdlSetInputPortComplexSignal = recordPortArg; }},
        {FLAG_SET_OUTPUT_PORT_COMPLEX_SIGNAL, "mdlSetOutputPortComplexSignal", SlotArgs::PortArg,
         std::nullopt,
         [](simstruct& S) { S.modelMethods.mdlSetOutputPortComplexSignal = recordPortArg; }},
        {FLAG_SET_INPUT_PORT_SAMPLE_TIME, "mdlSetInputPortSampleTime", SlotArgs::SampleTime,
         std::nullopt,
         [](simstruct& S) { S.modelMethods.mdlSetInputPortSampleTime = recordSampleTime; }},
        {FLAG_SET_OUTPUT_PORT_SAMPLE_TIME, "mdlSetOutputPortSampleTime", SlotArgs::SampleTime,
         std::nullopt,
         [](simstruct& S) { S.modelMethods.mdlSetOutputPortSampleTime = recordSampleTime; }},
        {FLAG_SET_INPUT_PORT_DIMENSION_INFO, "mdlSetInputPortDimensionInfo", SlotArgs::DimsArg,
         true, [](simstruct& S) { S.modelMethods.inputPortWidthSlot = recordPortArg; }},
        {FLAG_SET_OUTPUT_PORT_DIMENSION_INFO, "mdlSetOutputPortDimensionInfo", SlotArgs::DimsArg,
         true, [](simstruct& S) { S.modelMethods.outputPortWidthSlot = recordPortArg; }},
        {FLAG_SET_INPUT_PORT_FRAME_DATA, "mdlSetInputPortFrameData", SlotArgs::PortArg,
         std::nullopt,
         [](simstruct& S) { S.portMethods->mdlSetInputPortFrameData = recordPortArg; }},
        {FLAG_SET_DEFAULT_PORT_DIMENSION_INFO, "mdlSetDefaultPortDimensionInfo", SlotArgs::Record,
         std::nullopt,
         [](simstruct& S) { S.portMethods->mdlSetDefaultPortDimensionInfo = recordRecord; }},
        {FLAG_SET_DEFAULT_PORT_DATA_TYPES, "mdlSetDefaultPortDataTypes", SlotArgs::Record,
         std::nullopt,
         [](simstruct& S) { S.portMethods->mdlSetDefaultPortDataTypes = recordRecord; }},
        {FLAG_SET_DEFAULT_PORT_COMPLEX_SIGNALS, "mdlSetDefaultPortComplexSignals", SlotArgs::Record,
         std::nullopt,
         [](simstruct& S) { S.portMethods->mdlSetDefaultPortComplexSignals = recordRecord; }},
        {FLAG_INITIALIZE_PROPAGATION_PASS, "mdlInitializePropagationPass",
         SlotArgs::PropagationPass, std::nullopt,
         [](simstruct& S) { S.portMethods->mdlInitializePropagationPass = recordPropagationPass; }},
    };
    return table;
}

// Null means the flag has no optional slot. blockReport relies on that to tell a flag that runs a
// method from one whose slot is empty.
const SlotFlag* slotFlag(std::int32_t flag) {
    for (const SlotFlag& entry : slotFlags()) {
        if (entry.flag == flag) {
            return &entry;
        }
    }
    return nullptr;
}

// ---- A fresh record, watched field by field --------------------------------

constexpr double INPUT = 3.0;
// Unlike the input 3 and the states 2 and 0.5, so a method that copies one of those into an output
// or derivative shows up as a change.
constexpr double UNTOUCHED = 42.0;
// With every bit set, a bit that a method clears becomes visible in the snapshot.
constexpr std::uint32_t ALL_RUN_FLAGS = 0xFFFFFFFFu;

// The watched states: 2, 0.5, 2, 0.5, ... (the block's two are 2 and 0.5).
double watchedState(int i) {
    return i % 2 == 0 ? 2.0 : 0.5;
}

// Every field a method may write, so that a check sees exactly what changed.
struct Snapshot {
    // Holds the record's integer sizes as they are, so equality of the whole array is enough to
    // compare them.
    std::array<std::int32_t, SS_NUM_SIZES> sizes{};
    std::vector<double> states;
    std::vector<double> derivatives;
    std::vector<double> sampleTimes;
    std::vector<double> offsetTimes;
    std::vector<double> outputs; // every output port's values, port by port
    // Only the address is kept, so a change in what it points to does not show here.
    const void* userData = nullptr;
    std::uint32_t runFlags = 0;

    static Snapshot of(HostBlock& block) {
        Snapshot s;
        // Copies as many bytes as the record's own array has, so both arrays must have the same
        // length and element type.
        std::memcpy(s.sizes.data(), block.record().sizes, sizeof block.record().sizes);
        const auto states = static_cast<std::size_t>(block.numContStates());
        s.states.assign(block.states(), block.states() + states);
        s.derivatives.assign(block.derivatives(), block.derivatives() + states);
        s.sampleTimes = block.sampleTimes();
        s.offsetTimes = block.offsetTimes();
        // The ports are laid end to end, port 0 first: widths 2 and 3 would give five values, with
        // port 1 starting at index 2.
        for (int port = 0; port < block.numOutputPorts(); ++port) {
            const double* values = block.outputValues(port);
            s.outputs.insert(s.outputs.end(), values, values + block.outputWidth(port));
        }
        s.userData = block.record().userData;
        s.runFlags = block.runInfo().flags;
        return s;
    }
};

// The sizes are compared first because std::equal reads as many elements of b as a has. The values
// go through sameBits rather than ==, for which a NaN would never equal itself.
bool sameValues(const std::vector<double>& a, const std::vector<double>& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), sameBits);
}

// The fields a method may write besides the error field and its bit of runInfo.
enum Field : unsigned {
    // Each value is one bit, so a set of fields is their OR: SIZES | USER_DATA is 1 + 32 = 33.
    SIZES = 1,
    STATES = 2,
    DERIVATIVES = 4,
    SAMPLE_TIMES = 8,
    OUTPUTS = 16,
    USER_DATA = 32,
};

// The first watched field in which `actual` differs from `expected`, leaving
// out those in `free`, said in words; nothing when they agree.
std::optional<std::string> describeChange(const Snapshot& expected, const Snapshot& actual,
                                          unsigned free = 0) {
    // Only one difference is reported, so the order of these tests decides which one a message
    // names when several fields changed. Here the arrays are compared as a whole first, and the
    // loop then finds the first slot that differs.
    if (!(free & SIZES) && expected.sizes != actual.sizes) {
        for (int i = 0; i < SS_NUM_SIZES; ++i) {
            if (expected.sizes[i] != actual.sizes[i]) {
                return fmt::format("sizes slot {} is {}, expected {}", i, actual.sizes[i],
                                   expected.sizes[i]);
            }
        }
    }
    // Writes a vector for a message, the watched states of the block as (2, 0.5).
    auto list = [](const std::vector<double>& v) {
        return fmt::format("({})", fmt::join(v, ", "));
    };
    if (!(free & STATES) && !sameValues(expected.states, actual.states)) {
        return "states are " + list(actual.states) + ", expected " + list(expected.states);
    }
    if (!(free & DERIVATIVES) && !sameValues(expected.derivatives, actual.derivatives)) {
        return "derivatives are " + list(actual.derivatives) + ", expected " +
               list(expected.derivatives);
    }
    // Periods and offsets share one bit of `free`, so both are allowed to change or neither is.
    if (!(free & SAMPLE_TIMES) && (!sameValues(expected.sampleTimes, actual.sampleTimes) ||
                                   !sameValues(expected.offsetTimes, actual.offsetTimes))) {
        return "sample times are " + list(actual.sampleTimes) + " offsets " +
               list(actual.offsetTimes) + ", expected " + list(expected.sampleTimes) + " offsets " +
               list(expected.offsetTimes);
    }
    if (!(free & OUTPUTS) && !sameValues(expected.outputs, actual.outputs)) {
        return "the outputs are " + list(actual.outputs) + ", expected " + list(expected.outputs);
    }
    if (!(free & USER_DATA) && expected.userData != actual.userData) {
        return std::string("userData changed");
    }
    // No bit of `free` covers the run flags. A caller that allows a report to clear its bit puts
    // the allowed value into expected.runFlags beforehand.
    if (expected.runFlags != actual.runFlags) {
        return fmt::format("runInfo flags are {:#x}, expected {:#x}", actual.runFlags,
                           expected.runFlags);
    }
    return std::nullopt;
}

// Sets every watched field to a value no method writes.
void watch(HostBlock& block) {
    // Must run before the first snapshot, which is the baseline for what the method changes.
    // States get known values instead of UNTOUCHED because the derivatives are computed from them.
    for (int i = 0; i < block.numContStates(); ++i) {
        block.states()[i] = watchedState(i);
        block.derivatives()[i] = UNTOUCHED;
    }
    simstruct& S = block.record();
    for (int i = 0; i < block.numSampleTimes(); ++i) {
        S.sampleTimes[i] = UNTOUCHED;
        S.offsetTimes[i] = UNTOUCHED;
    }
    // The inputs are set for the methods to read. Snapshot does not keep them, so a later
    // comparison says nothing about them.
    for (int port = 0; port < block.numInputPorts(); ++port) {
        std::fill_n(block.inputValues(port), block.inputWidth(port), INPUT);
    }
    for (int port = 0; port < block.numOutputPorts(); ++port) {
        std::fill_n(S.outputPorts[port].signal, block.outputWidth(port), UNTOUCHED);
    }
    block.runInfo().flags = ALL_RUN_FLAGS;
}

// A code of the protocol's range that names no method.
bool isInvalidFlag(std::int32_t flag) {
    // The range comes first, so the flags tried on either side of it count as invalid without
    // being listed below.
    if (flag < FLAG_FIRST || flag > FLAG_LAST) {
        return true;
    }
    switch (flag) {
    case 109:
    case 110:
    case 118:
    case 119:
    case 124:
    case 125:
    case 129:
    case 130:
        return true;
    default:
        // Both ends belong to the gap: 134 and 141 name no method either.
        return flag >= 134 && flag <= 141;
    }
}

// The fields a method of the protocol may write when it makes no report.
unsigned fieldsOfMethod(std::int32_t flag) {
    // The result is passed to describeChange as its `free` argument, so a field named here is one
    // the protocol leaves unchecked at that point, while all the others must stay as they were.
    switch (flag) {
    case FLAG_INITIALIZE_SAMPLE_TIMES:
        return SAMPLE_TIMES;
    case FLAG_INITIALIZE_CONDITIONS:
        return STATES;
    case FLAG_OUTPUTS:
        return OUTPUTS;
    case FLAG_DERIVATIVES:
        return DERIVATIVES;
    case FLAG_START: // its storage, and what it writes into the sizes (a checksum)
        return SIZES | USER_DATA;
    // Nothing may change. The flags of the optional slots end up here as well.
    default:
        return 0;
    }
}

// ---- What the Zavik_sf block answers on a fresh record ------------------------

// The report the block makes for `flag`: null when the flag runs a method that
// makes none.
const char* blockReport(std::int32_t flag, std::string& storage) {
    // Invalid codes are settled first, so the tests below see only flags that name a method.
    if (isInvalidFlag(flag)) {
        return MSG_INVALID_FLAG;
    }
    if (flag == FLAG_GET_TIME_OF_NEXT_VAR_HIT) {
        return MSG_NEXT_VAR_HIT;
    }
    if (flag == FLAG_ZERO_CROSSINGS) {
        return MSG_ZERO_CROSSINGS;
    }
    // The text is put together in the caller's `storage` and the returned pointer refers into it,
    // so `storage` must stay alive and unchanged while the report is in use.
    if (const SlotFlag* slot = slotFlag(flag)) {
        storage = std::string(MSG_UNEXPECTED_CALL) + slot->method;
        return storage.c_str();
    }
    return nullptr;
}

// What the snapshot must look like after a flag for which the block makes no report.
Snapshot blockAfterRun(std::int32_t flag, const Snapshot& before) {
    // Starts from a copy of the snapshot taken before the call, so a field not assigned below is
    // expected to be unchanged.
    Snapshot after = before;
    switch (flag) {
    case FLAG_INITIALIZE_SAMPLE_TIMES:
        // Replaces the whole vector with two entries, so a block with another number of sample
        // times fails on the length alone.
        after.sampleTimes = {MODEL_SAMPLE_PERIOD_0, MODEL_SAMPLE_PERIOD_1};
        after.offsetTimes = {MODEL_SAMPLE_OFFSET, MODEL_SAMPLE_OFFSET};
        break;
    case FLAG_INITIALIZE_CONDITIONS:
        after.states = {0.0, 0.0};
        break;
    case FLAG_DERIVATIVES: {
        // With the values watch() sets, this is modelSlope0(3, 2, 0.5) and modelSlope1(2). The
        // results are compared through sameBits, with no tolerance, so the order of operations in
        // the model equations matters.
        const double x0 = watchedState(0);
        const double x1 = watchedState(1);
        after.derivatives = {modelSlope0(INPUT, x0, x1), modelSlope1(x0)};
        break;
    }
    default: // 104 before any start writes nothing; 105 and 107 change nothing
        break;
    }
    return after;
}

// Runs after protocolFreshFlag has passed and narrows its rule to the one answer the block must
// give. The report is judged first, because whether one is expected decides which snapshot is
// wanted.
Verdict blockFreshFlag(std::int32_t flag, const Snapshot& before, HostBlock& block) {
    std::string storage;
    const char* expected = blockReport(flag, storage);
    if (auto v = expectReport(block, expected, flag)) {
        return *v;
    }
    const Snapshot after = Snapshot::of(block);
    // The start is settled before the comparison, since the address of its storage and what it
    // writes into the sizes cannot be predicted from `before`.
    if (flag == FLAG_START) {
        if (after.userData == nullptr) {
            return fail("flag 117: the start made no storage");
        }
        return pass(); // start and its checksum have checks of their own
    }
    // A report must leave the record as it was, except that bit 12 of the run flags must now be
    // clear. This is stricter than protocolFreshFlag, which accepts the bit cleared or left set.
    Snapshot wanted = expected != nullptr ? before : blockAfterRun(flag, before);
    if (expected != nullptr) {
        wanted.runFlags = ALL_RUN_FLAGS & ~RUN_FLAG_BIT_12;
    }
    if (auto change = describeChange(wanted, after)) {
        return fail(fmt::format("flag {}: {}", flag, *change));
    }
    return pass();
}

// ---- What the protocol asks of any module on a fresh record -------------------

// A method call as the host makes it (HostBlock::callFlag), telling an error
// that ended the call (mexErrMsgTxt or an exception) from a report in the error
// field: returns the error's message.
std::optional<std::string> callCatchingErrors(HostBlock& block, std::int32_t flag) {
    // The destructor frees both arrays however the function is left, after an exception from the
    // module as well.
    struct Arrays {
        // A local struct cannot use the parameters of the function around it, so the array starts
        // at 0 and receives the flag once `arrays` exists.
        mxArray* flag = mxCreateDoubleScalar(0.0);
        mxArray* empty = mxCreateDoubleMatrix(0, 0, mxREAL);
        ~Arrays() {
            mxDestroyArray(flag);
            mxDestroyArray(empty);
        }
    } arrays;
    *mxGetPr(arrays.flag) = static_cast<double>(flag);
    // An S-function is called with nlhs -1 and its record in the second left-hand place. The cast
    // only carries the pointer through: this is no mxArray and must not be destroyed as one.
    mxArray* lhs[2] = {nullptr, reinterpret_cast<mxArray*>(&block.record())};
    const mxArray* rhs[4] = {arrays.empty, arrays.empty, arrays.empty, arrays.flag};
    // Taken directly before the call, so that a difference found afterwards comes from the module
    // and not from the setup above.
    const FpEnvironment before = FpEnvironment::now();
    std::optional<std::string> error;
    try {
        // A returned message is an error that ended the call. A report in the record's error field
        // does not appear here; the caller reads it from the block.
        if (const char* message = mexCallEntry(block.module().entry(), -1, lhs, 4, rhs)) {
            error = message;
        }
    } catch (...) {
        // std::current_exception gives the exception only while it is being handled, so the text
        // is taken inside the handler.
        error = moduleExceptionText(std::current_exception());
    }
    // Reached after a normal return, an ended call and an exception alike, since the handler above
    // lets none of them leave early.
    checkFpEnvironmentAfter(flag, before);
    return error;
}

// Splits on whether the module made a report. With one, nothing else may have changed; without
// one, the flag must name a method, and only that method's fields may differ.
Verdict protocolFreshFlag(std::int32_t flag, const Snapshot& before, HostBlock& block) {
    const Snapshot after = Snapshot::of(block);
    if (block.errorStatus() != nullptr) {
        // A report leaves everything else as it was, but the report's bit of runInfo.
        Snapshot wanted = before;
        // Adding bit 12 back must give the flags from before, so that bit is the only one that may
        // have been cleared. If another bit is gone too, the OR does not restore it, `wanted`
        // keeps the old flags, and describeChange names the difference.
        if ((after.runFlags | RUN_FLAG_BIT_12) == before.runFlags) {
            wanted.runFlags = after.runFlags;
        }
        if (auto change = describeChange(wanted, after)) {
            return fail(fmt::format("flag {} reported {} and changed more: {}", flag,
                                    quotedMessage(block.errorStatus()), *change));
        }
        return pass();
    }
    // Only reached without a report, which an invalid flag must always make.
    if (isInvalidFlag(flag)) {
        return fail(fmt::format("flag {} names no method, and the module made no report", flag));
    }
    if (auto change = describeChange(before, after, fieldsOfMethod(flag))) {
        return fail(fmt::format("flag {}: {}", flag, *change));
    }
    // describeChange left the sample times out for this flag, so each pair of period and offset is
    // judged on its own here.
    if (flag == FLAG_INITIALIZE_SAMPLE_TIMES) {
        for (std::size_t i = 0; i < after.sampleTimes.size(); ++i) {
            if (auto reason = checkSampleTime({after.sampleTimes[i], after.offsetTimes[i]})) {
                return fail(fmt::format("flag 101: sample time {}: {}", i, *reason));
            }
        }
    }
    return pass();
}

// The order inside matters: known values first, then the snapshot of them, then a cleared
// recorder, then the call. With the snapshot taken later, a change made by the method would become
// part of the baseline.
Verdict freshRecordFlag(const Context& context, std::int32_t flag) {
    const bool theBlock = context.theBlock;
    return withPreparedBlock(context, [flag, theBlock](HostBlock& block) -> Verdict {
        watch(block);
        const Snapshot before = Snapshot::of(block);
        recorded = {};
        // Used instead of callFlag because an error that ends the call is a failure of its own
        // here, kept apart from a report in the error field.
        if (auto error = callCatchingErrors(block, flag)) {
            return failAt(flag, fmt::format("flag {} ended the call with the error {} instead "
                                            "of reporting it in the error field",
                                            flag, quotedMessage(*error)));
        }
        // This check fills no slot, so no recorder may have run.
        if (recorded.calls != 0) {
            return fail(fmt::format("flag {} called a host slot", flag));
        }
        Verdict verdict = protocolFreshFlag(flag, before, block);
        // The block's own answer is judged only once the protocol's rule holds, so a broken rule
        // is reported as such and not as a wrong answer of the block.
        if (verdict.outcome == CheckOutcome::Pass && theBlock) {
            verdict = blockFreshFlag(flag, before, block);
        }
        return verdict;
    });
}

// ---- Filled slots ----------------------------------------------------------

int portToken = 0;
// Its value is not used, and neither is that of portToken. Being two objects they have two
// addresses, which shows whether a slot was handed portArg or dimsInfoArg.
int dimsToken = 0;
constexpr std::int32_t PORT_ARG = 7;
// A quarter and, below, an eighth are exact in binary, so the recorded values can be compared with
// != and no tolerance.
constexpr double PERIOD_ARG = 0.25;
constexpr double OFFSET_ARG = 0.125;

// Changes the dimension bit alone and keeps the others. As that is bit 0, portFlags of 6 becomes 7
// when set, and 7 becomes 6 when cleared.
void setDimensionBit(HostBlock& block, bool set) {
    std::int32_t& portFlags = block.record().sizes[SIZES_PORT_FLAGS];
    portFlags = set ? (portFlags | PORT_FLAG_DIMENSION_METHODS)
                    : (portFlags & ~PORT_FLAG_DIMENSION_METHODS);
}

// Fills the argument of every kind of slot, whichever flag follows, so a flag that reads the wrong
// word delivers a wrong value instead of an empty one.
void fillArguments(HostBlock& block) {
    block.record().sizes[SIZES_HOST_INT_ARG] = PORT_ARG;
    block.runInfo().portArg = &portToken;
    block.runInfo().dimsInfoArg = &dimsToken;
    block.runInfo().sampleTimeArg = PERIOD_ARG;
    block.runInfo().offsetTimeArg = OFFSET_ARG;
}

// Puts the recorder into the slot, calls the flag and compares what arrived. The block must call
// the slot once, pass the host's arguments through unchanged and make no report.
Verdict filledSlotIsCalled(const Context& context, const SlotFlag& slot) {
    return withPreparedBlock(context, [&slot](HostBlock& block) -> Verdict {
        slot.fill(block.record());
        // Without a required bit the flag works whatever portFlags holds, so the word stays as the
        // block declared it.
        if (slot.dimensionBit) {
            setDimensionBit(block, *slot.dimensionBit);
        }
        fillArguments(block);
        recorded = {};
        block.callFlag(slot.flag);
        if (auto v = expectReport(block, nullptr, slot.flag)) {
            return *v;
        }
        // Tested before the arguments, since without a call `recorded` holds only its reset
        // values.
        if (recorded.calls != 1 || recorded.record != &block.record()) {
            return fail(fmt::format("flag {}: the slot was called {} times, expected once with "
                                    "the record",
                                    slot.flag, recorded.calls));
        }
        switch (slot.args) {
        case SlotArgs::Record:
            break;
        case SlotArgs::PortArg:
        case SlotArgs::DimsArg: {
            // The two tokens tell apart flags that share a slot: the width flags must pass
            // portArg, the dimension flags dimsInfoArg.
            const void* arg = slot.args == SlotArgs::PortArg ? static_cast<const void*>(&portToken)
                                                             : static_cast<const void*>(&dimsToken);
            if (recorded.port != PORT_ARG || recorded.arg != arg) {
                return fail(
                    fmt::format("flag {}: expected port {} and the {} word", slot.flag, PORT_ARG,
                                slot.args == SlotArgs::PortArg ? "portArg" : "dimsInfoArg"));
            }
            break;
        }
        case SlotArgs::SampleTime:
            if (recorded.port != PORT_ARG || recorded.period != PERIOD_ARG ||
                recorded.offset != OFFSET_ARG) {
                return fail(fmt::format("flag {}: got port {}, period {}, offset {}; expected {}, "
                                        "{}, {}",
                                        slot.flag, recorded.port, recorded.period, recorded.offset,
                                        PORT_ARG, PERIOD_ARG, OFFSET_ARG));
            }
            break;
        case SlotArgs::PropagationPass:
            // recordPropagationPass stores its integer in `port`, and it must be the same host
            // word that gives other slots their port number.
            if (recorded.port != PORT_ARG) {
                return fail(fmt::format("flag {}: expected hostIntArg {}, got {}", slot.flag,
                                        PORT_ARG, recorded.port));
            }
            break;
        }
        return pass();
    });
}

// A width slot holding a function, asked for by the flag that bit 0 excludes.
Verdict excludedBySlotBit(const Context& context, const SlotFlag& slot) {
    // Only for entries that have a dimensionBit, as it is dereferenced below; addFlagChecks
    // registers no others.
    return withPreparedBlock(context, [&slot](HostBlock& block) -> Verdict {
        slot.fill(block.record());
        // Sets the bit to the opposite of what the flag needs: set for 115 and 116, clear for 126
        // and 127.
        setDimensionBit(block, !*slot.dimensionBit);
        fillArguments(block);
        recorded = {};
        block.callFlag(slot.flag);
        // The expected report is the one for an empty slot, although this slot holds a function.
        // It names the flag's own method and not the other one sharing the slot.
        const std::string expected = std::string(MSG_UNEXPECTED_CALL) + slot.method;
        if (auto v = expectReport(block, expected.c_str(), slot.flag)) {
            return *v;
        }
        if (recorded.calls != 0) {
            return fail(
                fmt::format("flag {} called the slot that bit 0 of portFlags excludes", slot.flag));
        }
        return pass();
    });
}

std::string shortened(std::string_view text) {
    // A text of 48 characters is shown whole; one of 49 becomes its first 48 and three dots.
    constexpr std::size_t SHOWN = 48;
    return text.size() <= SHOWN ? std::string(text) : std::string(text.substr(0, SHOWN)) + "...";
}

// What flag.N checks, in a line: the protocol's rule, then what the block answers.
std::string describeFreshFlag(std::int32_t flag) {
    // The name is looked up only for flags that have a method.
    const std::string method = isInvalidFlag(flag) ? "no method" : methodNameOfFlag(flag);
    const std::string head = fmt::format("flag {} ({}) on a fresh record", flag, method);
    std::string rule;
    if (isInvalidFlag(flag)) {
        rule = "is reported in the error field and changes nothing else";
    } else if (flag == FLAG_START) {
        // The start needs this branch ahead of fieldsOfMethod: its mask, SIZES | USER_DATA,
        // matches none of the comparisons below and would end in the rule that nothing changes.
        rule = "reports in the error field, if at all";
    } else if (const unsigned fields = fieldsOfMethod(flag); fields == SAMPLE_TIMES) {
        rule = "writes a valid sample time for each one declared, or reports";
    } else if (fields == STATES) {
        rule = "writes the states alone, or reports";
    } else if (fields == OUTPUTS) {
        rule = "writes the outputs alone, or reports";
    } else if (fields == DERIVATIVES) {
        rule = "writes the derivatives alone, or reports";
    } else {
        rule = "reports in the error field or changes nothing";
    }
    // Declared outside the if because the report may point into it.
    std::string storage;
    std::string theBlock;
    // The text comes from the function the check itself judges by, so the description and the
    // expected report cannot drift apart.
    if (const char* report = blockReport(flag, storage)) {
        theBlock = fmt::format("reports \"{}\"", shortened(report));
    } else {
        switch (flag) {
        case FLAG_INITIALIZE_SAMPLE_TIMES:
            theBlock =
                fmt::format("sets the sample times {} and {}, offsets {}", MODEL_SAMPLE_PERIOD_0,
                            MODEL_SAMPLE_PERIOD_1, MODEL_SAMPLE_OFFSET);
            break;
        case FLAG_INITIALIZE_CONDITIONS:
            theBlock = "zeroes the states";
            break;
        case FLAG_DERIVATIVES:
            theBlock = "computes the block's slopes";
            break;
        case FLAG_START:
            theBlock = "makes the block's storage";
            break;
        default:
            theBlock = "makes no report and changes nothing";
            break;
        }
    }
    return fmt::format("{} {}; the Zavik_sf block {}", head, rule, theBlock);
}

} // namespace

void addFlagChecks(std::vector<Check>& checks) {
    // Both ends are included, which makes 145 checks. The flag is captured by value, since the
    // loop variable is gone when a check runs.
    for (std::int32_t flag = -1; flag <= 143; ++flag) {
        checks.push_back({fmt::format("flag.{}", flag), describeFreshFlag(flag), flag,
                          [flag](const Context& c) { return freshRecordFlag(c, flag); }});
    }
    // The lambda captures `slot` by reference, which stays valid after the loop because it refers
    // to an entry of the static table.
    for (const SlotFlag& slot : slotFlags()) {
        checks.push_back({fmt::format("slot.{}", slot.flag),
                          fmt::format("flag {} calls a filled {} slot once with the record and "
                                      "its arguments",
                                      slot.flag, slot.method),
                          slot.flag,
                          [&slot](const Context& c) { return filledSlotIsCalled(c, slot); },
                          CheckScope::Block});
    }
    // Only the two width and two dimension flags have a bit to exclude them, so this adds four
    // checks. A flag that needs the bit set is tried with it clear, and the description names that
    // tried state.
    for (const SlotFlag& slot : slotFlags()) {
        if (slot.dimensionBit) {
            checks.push_back({fmt::format("port-flags.{}", slot.flag),
                              fmt::format("flag {} leaves the width slot alone when bit 0 of "
                                          "portFlags is {}",
                                          slot.flag, *slot.dimensionBit ? "clear" : "set"),
                              slot.flag,
                              [&slot](const Context& c) { return excludedBySlotBit(c, slot); },
                              CheckScope::Block});
        }
    }
}

} // namespace conformance
