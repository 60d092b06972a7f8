// Every method flag from -1 to 143 on a fresh record, and the optional slots: a
// filled slot is called with the record's arguments, an empty one is reported,
// and the two port-width slots follow bit 0 of portFlags.
#include <cstring>

#include "conformance_checks.h"
#include "sim/flag_names.h"

namespace conformance {
namespace {

// ---- Optional slots --------------------------------------------------------

enum class SlotArgs { Record, PortArg, DimsArg, SampleTime, PropagationPass };

// One row feeds several checks: the report expected for an empty slot, the call of a filled slot
// and, where dimensionBit has a value, the refusal of a filled slot.
struct SlotFlag {
    std::int32_t flag;
    // This text completes the expected report "Unexpected call to ...", so it must match the
    // module's wording exactly. The two flags that share a width slot have different names here.
    const char* method;
    // Selects which of the recorded values are compared after the call.
    SlotArgs args;
    // 115/116 need bit 0 of portFlags clear, 126/127 need it set; others ignore it.
    std::optional<bool> dimensionBit;
    // Rows for the later port methods write through S.portMethods, so that pointer must be set
    // before fill runs.
    void (*fill)(simstruct& S); // puts the matching recorder into the flag's slot
};

// What the last recorder call received; the battery runs on one thread.
struct RecordedCall {
    // A count instead of a yes or no, so that a slot called twice is noticed as well as one not
    // called.
    int calls = 0;
    const simstruct* record = nullptr;
    // Also holds the single integer argument of the propagation-pass slot.
    std::int32_t port = 0;
    const void* arg = nullptr;
    double period = 0.0;
    double offset = 0.0;
};
// The slots take plain functions with no room for a context pointer, so the recorders share this
// object. Each check must reset it just before calling the flag, or it would see values from an
// earlier check.
RecordedCall recorded;

void recordRecord(simstruct* S) {
    ++recorded.calls;
    recorded.record = S;
}
// Serves the port-argument flags and the dimension flags alike, since their slots take the same
// parameters. The pointer is only stored and later compared, never read through.
void recordPortArg(simstruct* S, std::int32_t port, void* arg) {
    ++recorded.calls;
    recorded.record = S;
    recorded.port = port;
    recorded.arg = arg;
}
// `arg` is left at its reset value because this kind of slot gets two doubles instead of a
// pointer.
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

// The table is built on the first call and then lives unchanged until the program ends. Pointers
// from slotFlag and the references held by the registered checks depend on that.
const std::vector<SlotFlag>& slotFlags() {
    // Adding a row changes more than the slot checks: freshReport then expects "Unexpected call to
    // ..." for that flag on a fresh record.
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

// Returns null for a flag without an optional slot. The pointer refers to the static table and
// stays valid.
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
// The states are non-zero and differ from each other, so zeroing them shows, and so does swapping
// them.
constexpr double STATE_0 = 2.0;
constexpr double STATE_1 = 0.5;
constexpr double UNTOUCHED = 42.0;
// With every bit set beforehand, clearing any one of them becomes visible.
constexpr std::uint32_t ALL_RUN_FLAGS = 0xFFFFFFFFu;

// Every field a method may write, so that a check sees exactly what changed.
struct Snapshot {
    // The complete sizes vector is kept, so a write to any slot of it is noticed, not just to the
    // ones a method is expected to use.
    std::array<std::int32_t, SS_NUM_SIZES> sizes{};
    std::array<double, 2> states{};
    std::array<double, 2> derivatives{};
    std::array<double, 2> sampleTimes{};
    std::array<double, 2> offsetTimes{};
    double output = 0.0;
    const void* userData = nullptr;
    std::uint32_t runFlags = 0;

    // Copies the values out, so the snapshot stays as it was while the block changes. The block
    // must have at least two states, two derivatives, two sample times with offsets, and one
    // output value.
    static Snapshot of(HostBlock& block) {
        Snapshot s;
        std::memcpy(s.sizes.data(), block.record().sizes, sizeof block.record().sizes);
        std::memcpy(s.states.data(), block.states(), sizeof(double) * 2);
        std::memcpy(s.derivatives.data(), block.derivatives(), sizeof(double) * 2);
        std::memcpy(s.sampleTimes.data(), block.sampleTimes().data(), sizeof(double) * 2);
        std::memcpy(s.offsetTimes.data(), block.offsetTimes().data(), sizeof(double) * 2);
        s.output = block.outputValues(0)[0];
        // Only the address is kept, so comparing snapshots tells whether the storage pointer was
        // replaced, not whether its contents changed.
        s.userData = block.record().userData;
        s.runFlags = block.runInfo().flags;
        return s;
    }
};

bool sameValues(const std::array<double, 2>& a, const std::array<double, 2>& b) {
    return sameBits(a[0], b[0]) && sameBits(a[1], b[1]);
}

// Doubles are compared with sameBits and the other fields with ==. A field added to Snapshot must
// be added here too, or a change in it goes unnoticed.
bool operator==(const Snapshot& a, const Snapshot& b) {
    return a.sizes == b.sizes && sameValues(a.states, b.states) &&
           sameValues(a.derivatives, b.derivatives) && sameValues(a.sampleTimes, b.sampleTimes) &&
           sameValues(a.offsetTimes, b.offsetTimes) && sameBits(a.output, b.output) &&
           a.userData == b.userData && a.runFlags == b.runFlags;
}

// Sets every watched field to a value no method writes.
void watch(HostBlock& block) {
    block.states()[0] = STATE_0;
    block.states()[1] = STATE_1;
    // The derivatives start at 42, so a method that computes them leaves a visible trace and one
    // that should not is caught.
    block.derivatives()[0] = UNTOUCHED;
    block.derivatives()[1] = UNTOUCHED;
    simstruct& S = block.record();
    for (int i = 0; i < 2; ++i) {
        S.sampleTimes[i] = UNTOUCHED;
        S.offsetTimes[i] = UNTOUCHED;
    }
    // The derivatives flag needs a known input: expectedAfterRun computes the wanted slopes from
    // this same constant.
    block.inputValues(0)[0] = INPUT;
    S.outputPorts[0].signal[0] = UNTOUCHED;
    block.runInfo().flags = ALL_RUN_FLAGS;
}

// States which flags have no method without asking the module, so the expected reports do not
// depend on the code being checked.
bool isInvalidFlag(std::int32_t flag) {
    if (flag < FLAG_FIRST || flag > FLAG_LAST) {
        return true;
    }
    // These are the single gaps inside the valid range; the default case adds the closed range 134
    // to 141. So 133 and 142 are not gaps, while 134 and 141 are.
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
        return flag >= 134 && flag <= 141;
    }
}

// The report a fresh record gets for `flag`: null when the flag runs a method
// that makes none.
const char* freshReport(std::int32_t flag, std::string& storage) {
    // Invalid flags are sorted out first, so the tests below deal only with flags that have a
    // method.
    if (isInvalidFlag(flag)) {
        return INVALID_FLAG;
    }
    if (flag == FLAG_GET_TIME_OF_NEXT_VAR_HIT) {
        return MSG_NEXT_VAR_HIT;
    }
    if (flag == FLAG_ZERO_CROSSINGS) {
        return MSG_ZERO_CROSSINGS;
    }
    // An optional slot is empty on a fresh record, so its flag must be reported by name. The text
    // lives in the caller's `storage`, and the returned pointer is good only while that string
    // exists unchanged.
    if (const SlotFlag* slot = slotFlag(flag)) {
        storage = std::string("Unexpected call to ") + slot->method;
        return storage.c_str();
    }
    return nullptr;
}

// What the snapshot must look like after a flag that makes no report.
Snapshot expectedAfterRun(std::int32_t flag, const Snapshot& before) {
    // Starting from a copy means that any field not set below must stay as it was.
    Snapshot after = before;
    switch (flag) {
    case FLAG_INITIALIZE_SAMPLE_TIMES:
        // The two rates are 0 and 0.001, both with offset 0, and they replace the 42 that watch
        // stored.
        after.sampleTimes = {0.0, 0.001};
        after.offsetTimes = {0.0, 0.0};
        break;
    case FLAG_INITIALIZE_CONDITIONS:
        after.states = {0.0, 0.0};
        break;
    case FLAG_DERIVATIVES: {
        // The reference model gets the values that watch put into the block, input 3 and states 2
        // and 0.5, so its slopes can be compared with the module's.
        const double x[2] = {STATE_0, STATE_1};
        double dx[2] = {};
        ReferenceModel::derivatives(INPUT, x, dx);
        after.derivatives = {dx[0], dx[1]};
        break;
    }
    default: // 104 before any start writes nothing; 105 and 107 change nothing
        break;
    }
    return after;
}

// Names only the first difference, in a fixed order from the sizes to the run flags. When none of
// those differ, the userData pointer is what changed, and the last line says so.
std::string describeChange(const Snapshot& expected, const Snapshot& actual) {
    if (expected.sizes != actual.sizes) {
        for (int i = 0; i < SS_NUM_SIZES; ++i) {
            if (expected.sizes[i] != actual.sizes[i]) {
                return fmt::format("sizes slot {} is {}, expected {}", i, actual.sizes[i],
                                   expected.sizes[i]);
            }
        }
    }
    auto pair = [](const std::array<double, 2>& v) { return fmt::format("({}, {})", v[0], v[1]); };
    if (!sameValues(expected.states, actual.states)) {
        return "states are " + pair(actual.states) + ", expected " + pair(expected.states);
    }
    if (!sameValues(expected.derivatives, actual.derivatives)) {
        return "derivatives are " + pair(actual.derivatives) + ", expected " +
               pair(expected.derivatives);
    }
    // Times and offsets are reported together, so a failure in either shows both pairs.
    if (!sameValues(expected.sampleTimes, actual.sampleTimes) ||
        !sameValues(expected.offsetTimes, actual.offsetTimes)) {
        return "sample times are " + pair(actual.sampleTimes) + " offsets " +
               pair(actual.offsetTimes) + ", expected " + pair(expected.sampleTimes) + " offsets " +
               pair(expected.offsetTimes);
    }
    if (!sameBits(expected.output, actual.output)) {
        return fmt::format("the output is {}, expected {}", actual.output, expected.output);
    }
    if (expected.runFlags != actual.runFlags) {
        return fmt::format("runInfo flags are {:#x}, expected {:#x}", actual.runFlags,
                           expected.runFlags);
    }
    return "the block's storage changed";
}

Verdict freshRecordFlag(const Context& context, std::int32_t flag) {
    return withPreparedBlock(context, [flag](HostBlock& block) -> Verdict {
        watch(block);
        // The snapshot must be taken after watch has set the fields and before the flag is called;
        // otherwise the preparation itself would count as a change.
        const Snapshot before = Snapshot::of(block);
        recorded = {};
        block.callFlag(flag);
        // Declared outside freshReport because `expected` may point into this string and is still
        // used below.
        std::string storage;
        const char* expected = freshReport(flag, storage);
        if (auto v = expectReport(block, expected, flag)) {
            return *v;
        }
        const Snapshot after = Snapshot::of(block);
        // Starting replaces the userData pointer, which the snapshot comparison would count as a
        // change, so this flag is handled apart and only the presence of storage is tested.
        if (flag == FLAG_START) {
            if (after.userData == nullptr) {
                return fail("flag 117: the start made no storage");
            }
            return pass(); // start and its checksum have checks of their own
        }
        // A flag that makes a report must not do any work, so the earlier snapshot is the starting
        // point; a flag without a report gets the effects of its method.
        Snapshot wanted = expected != nullptr ? before : expectedAfterRun(flag, before);
        if (expected != nullptr) {
            // Making a report has one permitted side effect: this bit of the run flags is cleared
            // while the others stay set.
            wanted.runFlags = ALL_RUN_FLAGS & ~RUN_FLAG_BIT_12;
        }
        if (!(after == wanted)) {
            return fail(fmt::format("flag {}: {}", flag, describeChange(wanted, after)));
        }
        // This check puts no recorder into any slot, so the count must still be 0.
        if (recorded.calls != 0) {
            return fail(fmt::format("flag {} called a host slot", flag));
        }
        return pass();
    });
}

// ---- Filled slots ----------------------------------------------------------

int portToken = 0;
// Only the addresses of the two tokens matter. They are separate objects, so passing the wrong
// word to a slot gives a different pointer.
int dimsToken = 0;
// The argument values are non-zero and so differ from a reset RecordedCall, which means a value
// that was never passed on is noticed.
constexpr std::int32_t PORT_ARG = 7;
constexpr double PERIOD_ARG = 0.25;
// Both 0.25 and 0.125 are exact in binary, so they can be compared with != after the call. They
// differ, so exchanging period and offset is caught.
constexpr double OFFSET_ARG = 0.125;

// Changes one bit in the sizes vector of the record and keeps the other port flags as the block
// declared them.
void setDimensionBit(HostBlock& block, bool set) {
    std::int32_t& portFlags = block.record().sizes[SIZES_PORT_FLAGS];
    portFlags = set ? (portFlags | PORT_FLAG_DIMENSION_METHODS)
                    : (portFlags & ~PORT_FLAG_DIMENSION_METHODS);
}

// Sets every argument word whatever the flag, so a module that reads the wrong one hands over a
// wrong but recognisable value. The integer word serves both as port number and as
// propagation-pass argument.
void fillArguments(HostBlock& block) {
    block.record().sizes[SIZES_HOST_INT_ARG] = PORT_ARG;
    block.runInfo().portArg = &portToken;
    block.runInfo().dimsInfoArg = &dimsToken;
    block.runInfo().sampleTimeArg = PERIOD_ARG;
    block.runInfo().offsetTimeArg = OFFSET_ARG;
}

// The slot, the port-flags bit and the arguments must all be in place before the flag is called,
// and the recorder must be reset.
Verdict filledSlotIsCalled(const Context& context, const SlotFlag& slot) {
    return withPreparedBlock(context, [&slot](HostBlock& block) -> Verdict {
        slot.fill(block.record());
        // Tests whether the row has a requirement, not what it is: false is a requirement too,
        // namely that the bit be clear. Rows without one leave portFlags alone.
        if (slot.dimensionBit) {
            setDimensionBit(block, *slot.dimensionBit);
        }
        fillArguments(block);
        recorded = {};
        block.callFlag(slot.flag);
        // A null expectation means that the call must make no report. This comes first because a
        // refused call would also leave the count at 0.
        if (auto v = expectReport(block, nullptr, slot.flag)) {
            return *v;
        }
        // The record pointer must be the very one the host passed in, not a copy.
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
            // The two kinds share a recorder and differ only in which word they pass: a dimension
            // flag given the port word fails here.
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
        // The recorder stored the pass argument in `port`, so that field is compared with the
        // integer word.
        case SlotArgs::PropagationPass:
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
    return withPreparedBlock(context, [&slot](HostBlock& block) -> Verdict {
        // The slot is filled on purpose: with an empty one the report would appear anyway and
        // prove nothing about the bit.
        slot.fill(block.record());
        // Sets the opposite of what the flag needs: a width flag, whose row says false, gets the
        // bit set, and a dimension flag gets it cleared. The row must have a value here, which
        // addFlagChecks makes sure of.
        setDimensionBit(block, !*slot.dimensionBit);
        fillArguments(block);
        recorded = {};
        block.callFlag(slot.flag);
        // An excluded slot is reported with the same text as an empty one, under the name of the
        // flag that was asked for.
        const std::string expected = std::string("Unexpected call to ") + slot.method;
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

// A text of exactly 48 characters is kept whole; one of 49 is cut to 48 and gets three dots, 51 in
// all.
std::string shortened(std::string_view text) {
    constexpr std::size_t SHOWN = 48;
    return text.size() <= SHOWN ? std::string(text) : std::string(text.substr(0, SHOWN)) + "...";
}

// What flag.N checks, in a line.
std::string describeFreshFlag(std::int32_t flag) {
    std::string storage;
    const std::string method = methodNameOfFlag(flag);
    // The description comes from the same function that the check uses, so the listed text cannot
    // differ from what is tested. `storage` must stay alive while `report` is in use.
    if (const char* report = freshReport(flag, storage)) {
        return fmt::format("flag {} ({}) on a fresh record reports \"{}\" and changes nothing "
                           "else",
                           flag, isInvalidFlag(flag) ? "no method" : method.c_str(),
                           shortened(report));
    }
    switch (flag) {
    case FLAG_INITIALIZE_SAMPLE_TIMES:
        return fmt::format("flag {} ({}) on a fresh record sets the sample times 0 and 0.001, "
                           "offsets 0",
                           flag, method);
    case FLAG_INITIALIZE_CONDITIONS:
        return fmt::format("flag {} ({}) on a fresh record zeroes the states", flag, method);
    case FLAG_DERIVATIVES:
        return fmt::format("flag {} ({}) on a fresh record computes the block's slopes", flag,
                           method);
    case FLAG_START:
        return fmt::format("flag {} ({}) on a fresh record makes the block's storage", flag,
                           method);
    // Flags that are valid, make no report and have no effect listed in expectedAfterRun end up
    // here.
    default:
        return fmt::format("flag {} ({}) on a fresh record makes no report and changes nothing",
                           flag, method);
    }
}

} // namespace

void addFlagChecks(std::vector<Check>& checks) {
    // Registers 145 checks, one for each number from -1 to 143, invalid ones included. The lambda
    // copies `flag` because the loop variable is gone by the time a check runs.
    for (std::int32_t flag = -1; flag <= 143; ++flag) {
        checks.push_back({fmt::format("flag.{}", flag), describeFreshFlag(flag), flag,
                          [flag](const Context& c) { return freshRecordFlag(c, flag); }});
    }
    // Capturing the row by reference works because slotFlags returns its static table, which
    // outlives the checks. A table returned by value would leave the lambdas with dangling
    // references.
    for (const SlotFlag& slot : slotFlags()) {
        checks.push_back({fmt::format("slot.{}", slot.flag),
                          fmt::format("flag {} calls a filled {} slot once with the record and "
                                      "its arguments",
                                      slot.flag, slot.method),
                          slot.flag,
                          [&slot](const Context& c) { return filledSlotIsCalled(c, slot); }});
    }
    for (const SlotFlag& slot : slotFlags()) {
        // Only the width and dimension rows have a value here, and excludedBySlotBit reads it
        // without testing. The description names the excluding state, so a row that needs the bit
        // set reads "clear".
        if (slot.dimensionBit) {
            checks.push_back({fmt::format("port-flags.{}", slot.flag),
                              fmt::format("flag {} leaves the width slot alone when bit 0 of "
                                          "portFlags is {}",
                                          slot.flag, *slot.dimensionBit ? "clear" : "set"),
                              slot.flag,
                              [&slot](const Context& c) { return excludedBySlotBit(c, slot); }});
        }
    }
}

} // namespace conformance
