// The flag table: for every flag from -1 to 143, what runs, what is reported,
// and what the optional slots receive.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "method_dispatch.h"
#include "model.h"
#include "record_fixture.h"

namespace {

// How the dispatcher must treat a flag, which decides the checks in both table tests. Invalid has
// no row and reports one fixed message. Direct runs the model's own method whatever the slots
// hold. Presence uses the slot only as a switch: empty gives the report, filled runs the model's
// own method and not the function stored there. Slot calls the stored function itself, with
// arguments taken from the host's record.
enum class Kind { Invalid, Direct, Presence, Slot };

struct Row {
    int flag;
    Kind kind;
    const char* message; // the report when the slot is empty (or always, for placeholders)
};

// Flags missing here, such as 109, 118 or 143, are expected to be invalid, so adding a flag to the
// dispatcher means adding its row. Rows 103 and 108 are Direct yet carry a message: their method
// is a placeholder whose only effect is the report.
constexpr Row ROWS[] = {
    {101, Kind::Direct, nullptr},
    {102, Kind::Presence, "Unexpected call to mdlInitializeConditions"},
    {103, Kind::Direct,
     "To have a variable sample time, you must define MDL_GET_TIME_OF_NEXT_VAR_HIT and add a "
     "mdlGetTimeOfNextVarHit routine"},
    {104, Kind::Direct, nullptr},
    {105, Kind::Presence, "Unexpected call to mdlUpdate"},
    {106, Kind::Presence, "Unexpected call to mdlDerivatives"},
    {107, Kind::Direct, nullptr},
    {108, Kind::Direct,
     "To have nonsampled zero crossings, you must define MDL_ZERO_CROSSINGS and have a "
     "mdlZeroCrossings routine"},
    {111, Kind::Slot, "Unexpected call to mdlSetWorkWidths"},
    {112, Kind::Slot, "Unexpected call to mdlCheckParameters"},
    {113, Kind::Slot, "Unexpected call to mdlSetInputPortDataType"},
    {114, Kind::Slot, "Unexpected call to mdlSetOutputPortDataType"},
    {115, Kind::Slot, "Unexpected call to mdlSetInputPortWidth"},
    {116, Kind::Slot, "Unexpected call to mdlSetOutputPortWidth"},
    {117, Kind::Presence, "Unexpected call to mdlStart"},
    {120, Kind::Slot, "Unexpected call to mdlSetInputPortComplexSignal"},
    {121, Kind::Slot, "Unexpected call to mdlSetOutputPortComplexSignal"},
    {122, Kind::Slot, "Unexpected call to mdlSetInputPortSampleTime"},
    {123, Kind::Slot, "Unexpected call to mdlSetOutputPortSampleTime"},
    {126, Kind::Slot, "Unexpected call to mdlSetInputPortDimensionInfo"},
    {127, Kind::Slot, "Unexpected call to mdlSetOutputPortDimensionInfo"},
    {128, Kind::Slot, "Unexpected call to mdlSetInputPortFrameData"},
    {131, Kind::Slot, "Unexpected call to mdlSetDefaultPortDimensionInfo"},
    {132, Kind::Slot, "Unexpected call to mdlSetDefaultPortDataTypes"},
    {133, Kind::Slot, "Unexpected call to mdlSetDefaultPortComplexSignals"},
    {142, Kind::Slot, "Unexpected call to mdlInitializePropagationPass"},
};

// The first matching row wins and is returned by value. A flag without a row gets a made-up
// Invalid one: 109 gives {109, Invalid, the invalid-flag message}, so callers need no separate
// not-found case.
Row rowFor(int flag) {
    for (const Row& row : ROWS) {
        if (row.flag == flag) {
            return row;
        }
    }
    return {flag, Kind::Invalid, "Invalid flag encountered in simulink.c"};
}

// What the last slot function received.
struct Received {
    // Slots are plain function pointers with no room for a context, so the recording functions
    // leave what they got in one global object that the tests read back.
    std::string slot;
    simstruct* S = nullptr;
    std::int32_t port = 0;
    void* arg = nullptr;
    double period = 0.0;
    double offset = 0.0;
    // Counted rather than kept as a yes or no, so that a slot called twice for one flag fails too.
    int calls = 0;
} received;

// Common first step of the recording functions. It leaves port, arg, period and offset alone, so a
// function that takes any of these stores them itself and the others keep their reset values.
void record(const char* slot, simstruct* S) {
    received.slot = slot;
    received.S = S;
    ++received.calls;
}

// N makes a separate function, with its own address, for each slot of the same signature, and is
// also the index of the name it records: portArgSlot<2> reports "inputDataType".
template <int N> void portArgSlot(simstruct* S, std::int32_t port, void* arg);
template <int N> void recordSlot(simstruct* S);

// The position is the template argument used in fillAllSlots, from 0 for "inputPortWidth" to 19
// for "sizes". Inserting or reordering a name shifts the later ones, so new names belong at the
// end.
const char* const SLOT_NAMES[] = {
    "inputPortWidth", "outputPortWidth", "inputDataType", "outputDataType",  "inputComplex",
    "outputComplex",  "frameData",       "workWidths",    "checkParameters", "defaultDims",
    "defaultTypes",   "defaultComplex",  "conditions",    "start",           "derivatives",
    "terminate",      "sampleTimes",     "nextVarHit",    "zeroCrossings",   "sizes"};

template <int N> void portArgSlot(simstruct* S, std::int32_t port, void* arg) {
    record(SLOT_NAMES[N], S);
    received.port = port;
    received.arg = arg;
}
template <int N> void recordSlot(simstruct* S) {
    record(SLOT_NAMES[N], S);
}
// Stands in both the outputs and the update slot. One name is enough, because the tests expect
// neither of these slots to be called.
void taskSlot(simstruct* S, std::int32_t) {
    record("task", S);
}
void inputSampleTimeSlot(simstruct* S, std::int32_t port, double period, double offset) {
    record("inputSampleTime", S);
    received.port = port;
    received.period = period;
    received.offset = offset;
}
// The name is replaced after the shared function has run, since that function records
// "inputSampleTime". The call still counts once.
void outputSampleTimeSlot(simstruct* S, std::int32_t port, double period, double offset) {
    inputSampleTimeSlot(S, port, period, offset);
    received.slot = "outputSampleTime";
}
// The single integer goes into port, so the test can compare it with the same 7 as a port number.
void propagationSlot(simstruct* S, std::int32_t arg) {
    record("propagation", S);
    received.port = arg;
}

// Fills every method slot with a recording function.
void fillAllSlots(HostRecord& h) {
    modelMethods& mm = h.S.modelMethods;
    mm.mdlInitializeSizes = recordSlot<19>;
    // The two width slots serve two flags each: 115 and 126 both end in the input one, 116 and 127
    // in the output one. They differ in the pointer handed over.
    mm.inputPortWidthSlot = portArgSlot<0>;
    mm.outputPortWidthSlot = portArgSlot<1>;
    mm.mdlSetInputPortDataType = portArgSlot<2>;
    mm.mdlSetOutputPortDataType = portArgSlot<3>;
    mm.mdlInitializeSampleTimes = recordSlot<16>;
    mm.mdlSetInputPortSampleTime = inputSampleTimeSlot;
    mm.mdlSetOutputPortSampleTime = outputSampleTimeSlot;
    mm.mdlSetWorkWidths = recordSlot<7>;
    mm.mdlInitializeConditions = recordSlot<12>;
    mm.mdlStart = recordSlot<13>;
    mm.mdlCheckParameters = recordSlot<8>;
    mm.mdlGetTimeOfNextVarHit = recordSlot<17>;
    mm.mdlOutputs = taskSlot;
    mm.mdlUpdate = taskSlot;
    mm.mdlDerivatives = recordSlot<14>;
    mm.mdlZeroCrossings = recordSlot<18>;
    mm.mdlTerminate = recordSlot<15>;
    mm.mdlSetInputPortComplexSignal = portArgSlot<4>;
    mm.mdlSetOutputPortComplexSignal = portArgSlot<5>;
    // These five slots sit in the ports structure, not in modelMethods, so a record needs both
    // filled.
    h.ports.mdlSetInputPortFrameData = portArgSlot<6>;
    h.ports.mdlSetDefaultPortDimensionInfo = recordSlot<9>;
    h.ports.mdlSetDefaultPortDataTypes = recordSlot<10>;
    h.ports.mdlSetDefaultPortComplexSignals = recordSlot<11>;
    h.ports.mdlInitializePropagationPass = propagationSlot;
}

// The slot a "through the slot" flag calls, and which runInfo argument it passes.
struct SlotCall {
    const char* slot;
    // Beyond the record pointer, PortArg passes the host integer and portArg, DimsArg the host
    // integer and dimsInfoArg, Times the host integer, sample time and offset, IntArg the host
    // integer alone, and None nothing.
    enum { None, PortArg, DimsArg, Times, IntArg } args;
};

// Each Kind::Slot row in ROWS needs a case here, because the filled-slot test looks up the
// expected name and arguments by flag.
SlotCall slotCallFor(int flag) {
    switch (flag) {
    case 111:
        return {"workWidths", SlotCall::None};
    case 112:
        return {"checkParameters", SlotCall::None};
    case 113:
        return {"inputDataType", SlotCall::PortArg};
    case 114:
        return {"outputDataType", SlotCall::PortArg};
    case 115:
        return {"inputPortWidth", SlotCall::PortArg};
    case 116:
        return {"outputPortWidth", SlotCall::PortArg};
    case 120:
        return {"inputComplex", SlotCall::PortArg};
    case 121:
        return {"outputComplex", SlotCall::PortArg};
    case 122:
        return {"inputSampleTime", SlotCall::Times};
    case 123:
        return {"outputSampleTime", SlotCall::Times};
    // Same slot as flag 115, but with the dimension pointer as its argument.
    case 126:
        return {"inputPortWidth", SlotCall::DimsArg};
    case 127:
        return {"outputPortWidth", SlotCall::DimsArg};
    case 128:
        return {"frameData", SlotCall::PortArg};
    case 131:
        return {"defaultDims", SlotCall::None};
    case 132:
        return {"defaultTypes", SlotCall::None};
    case 133:
        return {"defaultComplex", SlotCall::None};
    case 142:
        return {"propagation", SlotCall::IntArg};
    default:
        return {"", SlotCall::None};
    }
}

bool isDimensionFlag(int flag) {
    return flag == 126 || flag == 127;
}
bool isWidthFlag(int flag) {
    return flag == 115 || flag == 116;
}

// Each argument gets its own value, so a swapped one shows up. The two pointers are made-up
// addresses that the recording functions store and never follow. Both times are exact in binary,
// so they can be compared with ==. All bits of flags are set, which makes any cleared bit visible.
void setArguments(HostRecord& h) {
    h.S.sizes[SIZES_HOST_INT_ARG] = 7;
    h.run.portArg = reinterpret_cast<void*>(0x1234);
    h.run.dimsInfoArg = reinterpret_cast<void*>(0x5678);
    h.run.sampleTimeArg = 0.25;
    h.run.offsetTimeArg = 0.125;
    h.run.flags = 0xFFFFFFFFu;
}

std::string statusOf(const HostRecord& h) {
    return h.S.errorStatus == nullptr ? std::string("<none>") : std::string(h.S.errorStatus);
}

// Gives 46 values: -1, 0 and 100 to 143. Neighbours such as 99 and 144 have their own test below.
std::vector<int> allFlags() {
    std::vector<int> flags{-1, 0};
    for (int f = 100; f <= 143; ++f) {
        flags.push_back(f);
    }
    return flags;
}

class DispatchTable : public ::testing::TestWithParam<int> {
  protected:
    // The global outlives each test, so calls recorded for one flag would otherwise count for the
    // next.
    void SetUp() override { received = Received{}; }
};

// With no slot filled: invalid and empty-slot flags report and change nothing
// else; direct flags run the model's method.
TEST_P(DispatchTable, OnRecordWithEmptySlots) {
    const int flag = GetParam();
    const Row row = rowFor(flag);
    HostRecord h;
    setArguments(h);
    // Copied after the arguments are set and before the dispatch, so any later difference comes
    // from the dispatch.
    simstruct before = h.S;
    const runInfo runBefore = h.run;

    dispatchMethodCall(&h.S, flag);

    EXPECT_EQ(received.calls, 0);
    // Flags 101, 104 and 107 run real methods that may write to the record, so the nothing-changed
    // checks below don't apply to them.
    if (row.kind == Kind::Direct && row.message == nullptr) {
        EXPECT_EQ(h.S.errorStatus, nullptr);
        return;
    }
    EXPECT_EQ(statusOf(h), row.message);
    // A report clears bit 0x1000 and no other: 0xFFFFFFFF becomes 0xFFFFEFFF.
    EXPECT_EQ(h.run.flags, runBefore.flags & ~0x1000u);
    // The expected change is copied into the snapshot first, so the byte comparison covers all the
    // rest of the record.
    before.errorStatus = h.S.errorStatus;
    EXPECT_EQ(std::memcmp(&before, &h.S, sizeof before), 0) << "record changed beyond the report";
    runInfo runAfter = h.run;
    runAfter.flags = runBefore.flags;
    EXPECT_EQ(std::memcmp(&runAfter, &runBefore, sizeof runAfter), 0);
}

// With every slot filled and portFlags bit 0 in either state.
TEST_P(DispatchTable, OnRecordWithFilledSlots) {
    const int flag = GetParam();
    const Row row = rowFor(flag);
    for (const bool dimensionBit : {false, true}) {
        SCOPED_TRACE(dimensionBit ? "portFlags bit 0 set" : "portFlags bit 0 clear");
        // SetUp runs once per flag, not once per pass of this loop, so the second pass needs its
        // own reset.
        received = Received{};
        HostRecord h;
        setArguments(h);
        fillAllSlots(h);
        h.S.sizes[SIZES_PORT_FLAGS] = dimensionBit ? 1 : 0;
        h.states = {2.0, 0.5};
        h.u = 3.0;

        dispatchMethodCall(&h.S, flag);

        switch (row.kind) {
        case Kind::Invalid:
            EXPECT_EQ(statusOf(h), row.message);
            EXPECT_EQ(received.calls, 0);
            break;
        case Kind::Direct:
        case Kind::Presence:
            // The model's own method runs, never the function in the slot.
            EXPECT_EQ(received.calls, 0);
            // The two placeholders report even though their slots are filled.
            if (flag == 103 || flag == 108) {
                EXPECT_EQ(statusOf(h), row.message);
            } else {
                EXPECT_EQ(h.S.errorStatus, nullptr);
            }
            break;
        case Kind::Slot: {
            // Width and dimension flags share a slot, and bit 0 of portFlags picks which pair may
            // use it. With the bit set, 115 reports as if the slot were empty and 126 calls it;
            // with the bit clear it is the other way round.
            const bool excluded =
                (isWidthFlag(flag) && dimensionBit) || (isDimensionFlag(flag) && !dimensionBit);
            if (excluded) {
                EXPECT_EQ(statusOf(h), row.message);
                EXPECT_EQ(received.calls, 0);
                break;
            }
            const SlotCall expected = slotCallFor(flag);
            EXPECT_EQ(h.S.errorStatus, nullptr);
            ASSERT_EQ(received.calls, 1);
            EXPECT_EQ(received.slot, expected.slot);
            EXPECT_EQ(received.S, &h.S);
            switch (expected.args) {
            case SlotCall::PortArg:
                EXPECT_EQ(received.port, 7);
                EXPECT_EQ(received.arg, reinterpret_cast<void*>(0x1234));
                break;
            case SlotCall::DimsArg:
                EXPECT_EQ(received.port, 7);
                EXPECT_EQ(received.arg, reinterpret_cast<void*>(0x5678));
                break;
            case SlotCall::Times:
                EXPECT_EQ(received.port, 7);
                EXPECT_EQ(received.period, 0.25);
                EXPECT_EQ(received.offset, 0.125);
                break;
            case SlotCall::IntArg:
                EXPECT_EQ(received.port, 7);
                break;
            case SlotCall::None:
                break;
            }
            break;
        }
        }
        mdlTerminate(&h.S); // flag 117 ran the model's start
    }
}

INSTANTIATE_TEST_SUITE_P(Flags, DispatchTable, ::testing::ValuesIn(allFlags()),
                         [](const auto& info) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, so -1 becomes "minus1".
                             return info.param < 0
                                        ? std::string("minus") + std::to_string(-info.param)
                                        : std::to_string(info.param);
                         });

TEST(Dispatch, FlagsBeyondTheTableAreInvalid) {
    // The nearest values outside the tested range, and both ends of the 32-bit range.
    for (const int flag : {INT32_MIN, -2, 99, 144, 1000, INT32_MAX}) {
        HostRecord h;
        dispatchMethodCall(&h.S, flag);
        EXPECT_EQ(statusOf(h), "Invalid flag encountered in simulink.c") << flag;
    }
}

TEST(Dispatch, OutputsTaskIdFollowsHostIntArg) {
    HostRecord h;
    // Outputs write nothing until a start has provided storage, so every case would look gated
    // without this.
    mdlStart(&h.S);
    ASSERT_EQ(h.S.errorStatus, nullptr);
    h.states = {0.0, 0.5};
    for (const auto& [hostIntArg, computes] :
         {std::pair{-2, false}, {0, true}, {-1, true}, {3, true}}) {
        // Reset on each pass, so a 500 left by an earlier case can't pass for a new result. Here
        // 0.0 * 0.0 + 1000.0 * 0.5 = 500.
        h.y = -1.0;
        h.S.sizes[SIZES_HOST_INT_ARG] = hostIntArg;
        dispatchMethodCall(&h.S, FLAG_OUTPUTS);
        EXPECT_EQ(h.y, computes ? 500.0 : -1.0) << "hostIntArg " << hostIntArg;
    }
    mdlTerminate(&h.S);
}

TEST(Dispatch, ReportGoesToTheRootOnly) {
    HostRecord root;
    HostRecord child;
    child.S.root = &root.S;
    // Both records start with bit 0x1000 set. Only the root's is cleared, giving 0x0001, while the
    // child keeps 0x1001 and gets no message.
    root.run.flags = 0x1001;
    child.run.flags = 0x1001;
    dispatchMethodCall(&child.S, 0);
    EXPECT_EQ(child.S.errorStatus, nullptr);
    EXPECT_EQ(statusOf(root), "Invalid flag encountered in simulink.c");
    EXPECT_EQ(root.run.flags, 0x0001u);
    EXPECT_EQ(child.run.flags, 0x1001u);
}

} // namespace
