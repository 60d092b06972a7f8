// The command-line call reads FLAG by its class and takes the host path only for
// a full double record vector, through the built module's entry. Arrays of other
// classes are fewer bytes per element than a double; reading them as doubles
// reads past their data.
#include <cstring>

#include "module_fixture.h"
#include "record_fixture.h"

namespace {

const std::string MSG3 =
    identityMessage("The 4th right hand argument, FLAG, passed to %s must be an integer");
const std::string MSG4 = identityMessage("Invalid flag passed to %s");

// A host record whose port-count setters accept, so that a host path taken by
// mistake shows as filled slots instead of a call through a null setter.
struct AcceptingRecord : HostRecord {
    AcceptingRecord() {
        S.numInputPortsSetter = accept;
        S.numInputPortsSetterArg = &S;
        S.numOutputPortsSetter = accept;
        S.numOutputPortsSetterArg = &S;
    }
    static std::int32_t accept(void* /*arg*/, std::int32_t /*count*/) { return 1; }
    bool touched() const {
        return S.modelMethods.mdlInitializeSizes != nullptr || S.sizes[SIZES_VERSION] != 0;
    }
};

// An array of the given class and shape whose data start with `bytes`.
ArrayPtr arrayWithBytes(mxClassID classId, std::size_t rows, std::size_t cols, const void* bytes,
                        std::size_t size) {
    ArrayPtr array(mxCreateNumericMatrix(rows, cols, classId, mxREAL));
    EXPECT_GE(mxGetNumberOfElements(array.get()) * mxGetElementSize(array.get()), size);
    std::memcpy(mxGetData(array.get()), bytes, size);
    return array;
}

template <typename T> ArrayPtr scalarOf(mxClassID classId, T value) {
    return arrayWithBytes(classId, 1, 1, &value, sizeof value);
}

using EntryFlagClass = ModuleTest;

TEST_F(EntryFlagClass, FlagIsReadByItsClass) {
    struct Case {
        const char* name;
        ArrayPtr flag;
        const std::string* message; // null: accepted as 0
    };
    Case cases[] = {
        {"int32 0", scalarOf<std::int32_t>(mxINT32_CLASS, 0), nullptr},
        {"single 0", scalarOf<float>(mxSINGLE_CLASS, 0.0f), nullptr},
        {"uint16 0", scalarOf<std::uint16_t>(mxUINT16_CLASS, 0), nullptr},
        {"uint8 1", scalarOf<std::uint8_t>(mxUINT8_CLASS, 1), &MSG4},
        {"int32 7", scalarOf<std::int32_t>(mxINT32_CLASS, 7), &MSG4},
        {"int8 -1", scalarOf<std::int8_t>(mxINT8_CLASS, -1), &MSG4},
        {"single 0.5", scalarOf<float>(mxSINGLE_CLASS, 0.5f), &MSG3},
        {"int64 3e9", scalarOf<std::int64_t>(mxINT64_CLASS, 3000000000), &MSG3},
        {"logical true", ArrayPtr(mxCreateLogicalScalar(true)), &MSG3},
    };
    ArrayPtr x = empty();
    for (Case& c : cases) {
        const CallOutcome out = commandLine(x.get(), c.flag.get());
        if (c.message == nullptr) {
            ASSERT_FALSE(out.message) << c.name << ": " << *out.message;
            ASSERT_EQ(out.values().size(), 38u) << c.name;
            EXPECT_EQ(out.values()[23], 10496.0) << c.name;
        } else {
            ASSERT_TRUE(out.message) << c.name;
            EXPECT_EQ(*out.message, *c.message) << c.name;
        }
    }
}

// The 16 bytes of a record vector for `S`: its address and the version tag.
struct RecordVectorBytes {
    double words[2];
    explicit RecordVectorBytes(const simstruct* S)
        : words{static_cast<double>(reinterpret_cast<std::intptr_t>(S)), 5200229.0} {}
};

using EntryRecordVectorClass = ModuleTest;

TEST_F(EntryRecordVectorClass, OnlyADoubleArrayHandsInTheRecord) {
    struct Case {
        const char* name;
        mxClassID classId;
        std::size_t cols; // two rows of this class hold the 16 bytes
        bool hostPath;
    };
    const Case cases[] = {
        {"double", mxDOUBLE_CLASS, 1, true}, // the same bytes as doubles are a record vector
        {"uint8", mxUINT8_CLASS, 8, false},   {"logical", mxLOGICAL_CLASS, 8, false},
        {"char", mxCHAR_CLASS, 4, false},     {"int16", mxINT16_CLASS, 4, false},
        {"single", mxSINGLE_CLASS, 2, false}, {"int32", mxINT32_CLASS, 2, false},
        {"int64", mxINT64_CLASS, 1, false},
    };
    ArrayPtr flag = scalar(0.0);
    for (const Case& c : cases) {
        AcceptingRecord h;
        const RecordVectorBytes bytes(&h.S);
        ArrayPtr x = arrayWithBytes(c.classId, 2, c.cols, bytes.words, sizeof bytes.words);

        const CallOutcome out = commandLine(x.get(), flag.get());

        ASSERT_FALSE(out.message) << c.name << ": " << *out.message;
        EXPECT_EQ(h.touched(), c.hostPath) << c.name;
        // Only the stand-alone record's own port setters set portFlags bit 1.
        EXPECT_EQ(out.values()[31], c.hostPath ? 0.0 : 2.0) << c.name;
    }
}

// The host's record vector is real; a complex array never hands in a record,
// whatever its real part holds.
TEST_F(EntryRecordVectorClass, AComplexArrayIsNoRecordVector) {
    AcceptingRecord h;
    ArrayPtr x(mxCreateDoubleMatrix(2, 1, mxCOMPLEX));
    mxGetPr(x.get())[0] = static_cast<double>(reinterpret_cast<std::intptr_t>(&h.S));
    mxGetPr(x.get())[1] = 5200229.0;
    ArrayPtr flag = scalar(0.0);

    const CallOutcome out = commandLine(x.get(), flag.get());

    ASSERT_FALSE(out.message);
    EXPECT_FALSE(h.touched());
    EXPECT_EQ(out.values()[31], 2.0);
}

} // namespace
