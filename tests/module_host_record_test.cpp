// The host's first call through the exported entry: a record vector hands in
// the host's own record, which the module fills with its methods and sizes.
#include <cmath>
#include <cstring>

#include "module_fixture.h"
#include "record_fixture.h"

namespace {

// A host record whose port services answer as a test says and remember what
// they were asked.
struct ServicedRecord : HostRecord {
    // The next four are the values the services return: nonzero accepts and zero refuses. They
    // start as acceptance, so a test changes just the answer it wants refused.
    std::int32_t outputCountAnswer = 1;
    std::int32_t outputDimsAnswer = 1;
    std::int32_t inputCountAnswer = 1;
    std::int32_t inputDimsAnswer = 1;
    std::vector<std::string> calls;
    // One dimension request, copied field by field: the dimsInfo is reached through a pointer, and
    // a test reads these values after the call that passed it has ended.
    struct SeenDims {
        simstruct* S;
        std::int32_t port, width, numDims, firstDim;
        void* auxWord;
    };
    std::vector<SeenDims> seen;

    // The two count setters get this object back through their argument word. The two dimension
    // services receive just the record, so they have to find the object through self(). The stored
    // pointers refer to this very object, so a copy of it would still report to the original.
    ServicedRecord() {
        S.numInputPortsSetter = inputCount;
        S.numInputPortsSetterArg = this;
        S.numOutputPortsSetter = outputCount;
        S.numOutputPortsSetterArg = this;
        run.setInputPortDimensionsFcn = inputDims;
        run.setOutputPortDimensionsFcn = outputDims;
    }

    // Valid only for a record that sits inside a ServicedRecord; for a plain HostRecord the
    // downcast would be undefined behaviour.
    static ServicedRecord* self(simstruct* S) {
        // The record is the first member of HostRecord, which starts ServicedRecord.
        return static_cast<ServicedRecord*>(reinterpret_cast<HostRecord*>(S));
    }
    // Logs the request before answering, so a refused call shows up in calls too. The count goes
    // into the record only on acceptance; after a refusal the sizes slot keeps its old value.
    static std::int32_t outputCount(void* arg, std::int32_t count) {
        auto* h = static_cast<ServicedRecord*>(arg);
        h->calls.push_back("outputCount " + std::to_string(count));
        if (h->outputCountAnswer != 0) {
            h->S.sizes[SIZES_NUM_OUTPUT_PORTS] = count;
        }
        return h->outputCountAnswer;
    }
    static std::int32_t inputCount(void* arg, std::int32_t count) {
        auto* h = static_cast<ServicedRecord*>(arg);
        h->calls.push_back("inputCount " + std::to_string(count));
        if (h->inputCountAnswer != 0) {
            h->S.sizes[SIZES_NUM_INPUT_PORTS] = count;
        }
        return h->inputCountAnswer;
    }
    // Shared by both dimension services, which differ just in the logged name and the answer. A
    // null dims pointer is noted as -99, so a test expecting a first dimension of 1 fails on the
    // comparison instead of reading through null.
    static std::int32_t remember(simstruct* S, std::int32_t port, const dimsInfo* dims,
                                 const char* which, std::int32_t answer) {
        ServicedRecord* h = self(S);
        h->calls.push_back(which);
        h->seen.push_back({S, port, dims->width, dims->numDims,
                           dims->dims != nullptr ? dims->dims[0] : -99, dims->auxWord});
        return answer;
    }
    static std::int32_t outputDims(simstruct* S, std::int32_t port, const dimsInfo* dims) {
        return remember(S, port, dims, "outputDims", self(S)->outputDimsAnswer);
    }
    static std::int32_t inputDims(simstruct* S, std::int32_t port, const dimsInfo* dims) {
        return remember(S, port, dims, "inputDims", self(S)->inputDimsAnswer);
    }
};

// Packs the record's address into a double, which holds integers exactly up to 2^53, so the
// pointer comes back unchanged below that. The array does not own the record, which has to outlive
// the call. Storage is by column, so elements 0 and 1 are the first column whatever cols is, and
// further columns stay zero.
ArrayPtr recordVector(const simstruct* S, std::size_t cols = 1) {
    ArrayPtr x = matrix(2, cols);
    mxGetPr(x.get())[0] = static_cast<double>(reinterpret_cast<std::intptr_t>(S));
    mxGetPr(x.get())[1] = 5200229.0;
    return x;
}

using HostFirstCall = ModuleTest;

TEST_F(HostFirstCall, FillsTheTenSlotsAndDeclaresTheSizes) {
    // Three columns must be taken as a record vector just as one column is.
    for (const std::size_t cols : {1u, 3u}) {
        ServicedRecord h;
        h.run.runMode = 0;
        // Nonzero words and all-ones flags make clearing visible: a field that starts at zero
        // could not show whether the module wrote to it.
        h.inputs[0].hostCallWord = 77;
        h.outputs[0].hostCallWord = 77;
        h.inputs[0].flags = 0xFFFFFFFFu;
        h.outputs[0].flags = 0xFFFFFFFFu;
        // The unary plus turns the lambda into a plain function pointer, so both slots can hold it
        // and it can be compared later.
        auto marker = +[](simstruct*) {};
        h.S.modelMethods.mdlSetWorkWidths = marker;
        h.ports.mdlSetDefaultPortDataTypes = marker;
        const portMethods portsBefore = h.ports;
        ArrayPtr x = recordVector(&h.S, cols);
        ArrayPtr flag = scalar(0.0);

        const CallOutcome out = commandLine(x.get(), flag.get());

        ASSERT_FALSE(out.message) << *out.message;
        const modelMethods& mm = h.S.modelMethods;
        // The methods have different signatures; casting each to const void* lets one loop check
        // them all.
        for (const void* slot : {reinterpret_cast<const void*>(mm.mdlInitializeSizes),
                                 reinterpret_cast<const void*>(mm.mdlInitializeSampleTimes),
                                 reinterpret_cast<const void*>(mm.mdlInitializeConditions),
                                 reinterpret_cast<const void*>(mm.mdlStart),
                                 reinterpret_cast<const void*>(mm.mdlGetTimeOfNextVarHit),
                                 reinterpret_cast<const void*>(mm.mdlOutputs),
                                 reinterpret_cast<const void*>(mm.mdlUpdate),
                                 reinterpret_cast<const void*>(mm.mdlDerivatives),
                                 reinterpret_cast<const void*>(mm.mdlZeroCrossings),
                                 reinterpret_cast<const void*>(mm.mdlTerminate)}) {
            EXPECT_NE(slot, nullptr);
        }
        // Slots the module has no method for keep what the host put there.
        EXPECT_EQ(mm.mdlSetWorkWidths, marker);
        EXPECT_EQ(mm.inputPortWidthSlot, nullptr);
        EXPECT_EQ(mm.mdlCheckParameters, nullptr);
        EXPECT_EQ(mm.mdlSetInputPortComplexSignal, nullptr);
        EXPECT_EQ(std::memcmp(&portsBefore, &h.ports, sizeof portsBefore), 0);

        EXPECT_EQ(h.S.sizes[SIZES_VERSION], 5200229);
        // 0x2900 is 0x2000, the bit that is there even when the sizes method stops early, plus
        // 0x0900, which is added only when the method runs to its end. The returned vector carries
        // the same word as 10496.
        EXPECT_EQ(static_cast<std::uint32_t>(h.S.sizes[SIZES_OPTIONS]), 0x2900u);
        EXPECT_EQ(out.values()[23], 10496.0);
        EXPECT_EQ(out.values()[31], 0.0); // the host's own setters set no portFlags bit
        EXPECT_EQ(h.inputs[0].hostCallWord, 0);
        EXPECT_EQ(h.outputs[0].hostCallWord, 0);
        // Starting from all ones, the output port loses only bit 0x2 and the input port the low
        // three bits, 0x7. The other bits belong to the host and have to survive.
        EXPECT_EQ(h.outputs[0].flags, 0xFFFFFFFDu);
        EXPECT_EQ(h.inputs[0].flags, 0xFFFFFFF8u);
        EXPECT_EQ(h.outputs[0].sampleTime, 0.0);
        EXPECT_EQ(h.inputs[0].sampleTime, 0.001);

        // The installed methods drive a run through the flag protocol.
        h.S.modelMethods.mdlStart(&h.S);
        ASSERT_EQ(h.S.errorStatus, nullptr);
        // The output is 1000 times the second state, so 0.5 gives 500. The states are set after
        // mdlStart, so nothing start does to them can affect the expected value.
        h.states = {0.0, 0.5};
        h.S.modelMethods.mdlOutputs(&h.S, 0);
        EXPECT_EQ(h.y, 500.0);
        h.S.modelMethods.mdlTerminate(&h.S);
        EXPECT_EQ(h.S.userData, nullptr);
    }
}

TEST_F(HostFirstCall, DimensionServicesReceiveAOneDimensionalWidth) {
    ServicedRecord h;
    ArrayPtr x = recordVector(&h.S);
    ArrayPtr flag = scalar(0.0);
    ASSERT_FALSE(commandLine(x.get(), flag.get()).message);
    // An assertion, because with an empty list the loop below would pass without checking
    // anything.
    ASSERT_EQ(h.seen.size(), 2u);
    for (const auto& seen : h.seen) {
        EXPECT_EQ(seen.S, &h.S);
        EXPECT_EQ(seen.port, 0);
        EXPECT_EQ(seen.width, 1);
        EXPECT_EQ(seen.numDims, 1);
        EXPECT_EQ(seen.firstDim, 1);
        EXPECT_EQ(seen.auxWord, nullptr);
    }
    // The output port is declared completely before the input port, and each count comes before
    // its dimensions. The refusal cases below depend on this order.
    const std::vector<std::string> order{"outputCount 1", "outputDims", "inputCount 1",
                                         "inputDims"};
    EXPECT_EQ(h.calls, order);
}

// A refusal at each step ends the sizes method there; the call still returns
// the sizes as they stand.
TEST_F(HostFirstCall, RefusalsStopTheSizesMethodWhereTheyHappen) {
    struct Case {
        const char* name;
        int refuse; // 0 output count, 1 output dims, 2 input count, 3 input dims
        bool outputDeclared, inputDeclared;
    };
    // The expected flags follow from the order of the steps: refusing the input count (2) comes
    // after the output port is finished, so its sample time is already 0.0 while the input's is
    // untouched. Refusing the output dimensions (1) leaves both untouched, although the output
    // count was accepted.
    for (const Case c :
         {Case{"output count", 0, false, false}, Case{"output dims", 1, false, false},
          Case{"input count", 2, true, false}, Case{"input dims", 3, true, false}}) {
        ServicedRecord h;
        h.outputCountAnswer = c.refuse == 0 ? 0 : 1;
        h.outputDimsAnswer = c.refuse == 1 ? 0 : 1;
        h.inputCountAnswer = c.refuse == 2 ? 0 : 1;
        h.inputDimsAnswer = c.refuse == 3 ? 0 : 1;
        // The nines are markers: a field that still holds 9 after the call was not reached by the
        // sizes method.
        h.S.sizes[SIZES_NUM_DIALOG_PARAMS] = 9;
        h.S.sizes[SIZES_SLOT_30] = 9;
        h.outputs[0].sampleTime = 9.0;
        h.inputs[0].sampleTime = 9.0;
        ArrayPtr x = recordVector(&h.S);
        ArrayPtr flag = scalar(0.0);
        const CallOutcome out = commandLine(x.get(), flag.get());
        ASSERT_FALSE(out.message) << c.name;
        // These two sizes are present even when the very first service refuses, so they have to be
        // set before any port is declared.
        EXPECT_EQ(h.S.sizes[SIZES_NUM_SAMPLE_TIMES], 2) << c.name;
        EXPECT_EQ(h.S.sizes[SIZES_NUM_CONT_STATES], 2) << c.name;
        EXPECT_EQ(h.outputs[0].sampleTime, c.outputDeclared ? 0.0 : 9.0) << c.name;
        EXPECT_EQ(h.inputs[0].sampleTime, c.inputDeclared ? 0.001 : 9.0) << c.name;
        EXPECT_EQ(h.S.sizes[SIZES_NUM_DIALOG_PARAMS], 9) << c.name;
        EXPECT_EQ(h.S.sizes[SIZES_SLOT_30], 9) << c.name;
        // Only the entry's own bit is in options.
        EXPECT_EQ(out.values()[23], 8192.0) << c.name;
    }
}

// Either condition keeps the sizes method from adding its 0x0900 to options. The host's 0x10 stays
// and the entry adds 0x2000, giving 0x2010. Slot 30 still becomes 1, which shows that the method
// got past the ports, unlike after a refusal.
TEST_F(HostFirstCall, PendingErrorOrParameterMismatchLeaveOptions) {
    for (const bool pendingError : {true, false}) {
        ServicedRecord h;
        if (pendingError) {
            h.S.errorStatus = "earlier";
        } else {
            h.S.dialogParamCount = 2;
        }
        h.S.sizes[SIZES_OPTIONS] = 0x10;
        ArrayPtr x = recordVector(&h.S);
        ArrayPtr flag = scalar(0.0);
        const CallOutcome out = commandLine(x.get(), flag.get());
        ASSERT_FALSE(out.message);
        EXPECT_EQ(out.values()[23], static_cast<double>(0x2010));
        EXPECT_EQ(h.S.sizes[SIZES_SLOT_30], 1);
    }
}

TEST_F(HostFirstCall, SizesOnlyRunModeLeavesHostCallWords) {
    ServicedRecord h;
    h.run.runMode = 1;
    // Different values, so that a mix-up of the two ports would show as well.
    h.inputs[0].hostCallWord = 77;
    h.outputs[0].hostCallWord = 78;
    ArrayPtr x = recordVector(&h.S);
    ArrayPtr flag = scalar(0.0);
    ASSERT_FALSE(commandLine(x.get(), flag.get()).message);
    EXPECT_EQ(h.inputs[0].hostCallWord, 77);
    EXPECT_EQ(h.outputs[0].hostCallWord, 78);
}

TEST_F(HostFirstCall, UnsignedSlotsComeBackAsUnsignedNumbers) {
    ServicedRecord h;
    // The same bits are read in two ways: slots 15 and 16 as unsigned, so -1 returns as 2^32 - 1
    // and INT32_MIN as 2^31, but slot 5 as signed, so -1 stays -1.
    h.S.sizes[15] = -1;
    h.S.sizes[16] = INT32_MIN;
    h.S.sizes[5] = -1;
    ArrayPtr x = recordVector(&h.S);
    ArrayPtr flag = scalar(0.0);
    const CallOutcome out = commandLine(x.get(), flag.get());
    ASSERT_FALSE(out.message);
    EXPECT_EQ(out.values()[15], 4294967295.0);
    EXPECT_EQ(out.values()[16], 2147483648.0);
    EXPECT_EQ(out.values()[5], -1.0);
}

TEST_F(HostFirstCall, NameMismatchEndsTheCallAndLeavesTheRecordUnchanged) {
    const std::string longName(300, 'n');
    for (const std::string& name : {std::string("Other_sf"), std::string(""), longName}) {
        ServicedRecord h;
        // Set before the snapshot, so the comparison below sees only what the call changes.
        h.S.modelName = name.c_str();
        simstruct before;
        std::memcpy(&before, &h.S, sizeof before);
        const runInfo runBefore = h.run;
        ArrayPtr x = recordVector(&h.S);
        ArrayPtr flag = scalar(0.0);

        const CallOutcome out = commandLine(x.get(), flag.get());

        ASSERT_TRUE(out.message);
        // The text before the name takes 124 characters, so the 300-character name is cut after
        // 131 of its letters, leaving one byte for the terminator. With "Other_sf" the whole
        // message is 165 characters and substr leaves it as it is.
        const std::string full =
            "S-function name mismatch. Name in source is \"#define S_FUNCTION_NAME Zavik_sf\", "
            "whereas name of the S-function MEX file is \"" +
            name + "\". The source needs to be updated";
        // The message is bounded by its 256-character buffer.
        EXPECT_EQ(*out.message, full.substr(0, 255));
        EXPECT_EQ(out.result, nullptr);
        EXPECT_EQ(std::memcmp(&before, &h.S, sizeof before), 0);
        EXPECT_EQ(std::memcmp(&runBefore, &h.run, sizeof runBefore), 0);
        // The name is checked before any port service is asked.
        EXPECT_TRUE(h.calls.empty());
    }
}

TEST_F(HostFirstCall, MethodCallsReachTheDispatch) {
    ServicedRecord h;
    ArrayPtr x = recordVector(&h.S);
    ArrayPtr flag = scalar(0.0);
    ASSERT_FALSE(commandLine(x.get(), flag.get()).message);

    // A method call: negative left-hand count, the record in plhs[1], the flag in prhs[3].
    auto methodCall = [&](double flagValue) {
        // The record only travels as an mxArray pointer; it is not an array and must not be
        // destroyed as one.
        mxArray* lhs[2] = {nullptr, reinterpret_cast<mxArray*>(&h.S)};
        ArrayPtr e = empty();
        ArrayPtr f = scalar(flagValue);
        const mxArray* rhs[4] = {e.get(), e.get(), e.get(), f.get()};
        // No message is expected even for an invalid flag: a method call reports its error in the
        // record's errorStatus.
        EXPECT_FALSE(module().call(-1, lhs, 4, rhs));
    };
    // The order matters: 117 starts the block before 104 asks for outputs, and 107 ends it,
    // leaving userData null.
    methodCall(101.0);
    EXPECT_EQ(h.periods[1], 0.001);
    methodCall(117.0);
    ASSERT_EQ(h.S.errorStatus, nullptr);
    h.states = {0.0, 0.25};
    methodCall(104.7); // truncates to 104
    EXPECT_EQ(h.y, 250.0);
    methodCall(107.0);
    EXPECT_EQ(h.S.userData, nullptr);
    methodCall(std::nan("")); // becomes -2147483648: an invalid flag
    EXPECT_STREQ(h.S.errorStatus, "Invalid flag encountered in simulink.c");
}

} // namespace
