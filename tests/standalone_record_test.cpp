// The record the module builds for itself on the command line, and its
// port-count services.
#include <gtest/gtest.h>

#include "mx/mx_host.h"
#include "standalone_record.h"

namespace {

// The pointer array lasts only as long as this call, so the dialogParams a test reads afterwards
// must not point into it.
simstruct* build(std::vector<const mxArray*> rhs) {
    return createStandaloneRecord(static_cast<std::int32_t>(rhs.size()), rhs.data());
}

TEST(StandaloneRecord, FieldsAndDialogParameters) {
    mxArray* a[6];
    for (auto& array : a) {
        array = mxCreateDoubleScalar(1.0);
    }
    // The leading four arguments are t, x, u and FLAG, so calls with 0, 3 or 4 have no dialog
    // parameters. Six arguments leave 6 - 4 = 2, starting at a[4].
    for (const int nrhs : {0, 3, 4}) {
        simstruct* S = build(std::vector<const mxArray*>(a, a + nrhs));
        EXPECT_EQ(S->dialogParamCount, 0);
        EXPECT_EQ(S->dialogParams, nullptr);
    }
    simstruct* S = build({a[0], a[1], a[2], a[3], a[4], a[5]});
    EXPECT_EQ(S->dialogParamCount, 2);
    ASSERT_NE(S->dialogParams, nullptr);
    EXPECT_EQ(S->dialogParams[0], a[4]);
    EXPECT_EQ(S->dialogParams[1], a[5]);

    EXPECT_STREQ(S->modelName, "Zavik_sf");
    EXPECT_STREQ(S->path, "Zavik_sf");
    EXPECT_EQ(S->root, S);
    EXPECT_EQ(S->errorStatus, nullptr);
    ASSERT_NE(S->runInfo, nullptr);
    EXPECT_EQ(S->runInfo->runMode, 1);
    EXPECT_EQ(S->runInfo->setInputPortDimensionsFcn, nullptr);
    EXPECT_EQ(S->runInfo->setOutputPortDimensionsFcn, nullptr);
    // A setter takes an untyped pointer, so the record is stored beside it as the argument to
    // pass.
    EXPECT_EQ(S->numInputPortsSetter, setNumInputPortsStandalone);
    EXPECT_EQ(S->numInputPortsSetterArg, S);
    EXPECT_EQ(S->numOutputPortsSetter, setNumOutputPortsStandalone);
    EXPECT_EQ(S->numOutputPortsSetterArg, S);
    EXPECT_EQ(S->inputPorts, nullptr);
    EXPECT_EQ(S->portMethods, nullptr);
    for (int i = 0; i < SS_NUM_SIZES; ++i) {
        EXPECT_EQ(S->sizes[i], 0) << "slot " << i;
    }
    for (auto& array : a) {
        mxDestroyArray(array);
    }
    mxhostReleaseCallocSince(0);
}

TEST(StandaloneRecord, PortCountServices) {
    struct Service {
        std::int32_t (*set)(void*, std::int32_t);
        int slot;
        bool input;
    };
    for (const Service s : {Service{setNumInputPortsStandalone, SIZES_NUM_INPUT_PORTS, true},
                            Service{setNumOutputPortsStandalone, SIZES_NUM_OUTPUT_PORTS, false}}) {
        simstruct* S = build({});
        // Reads the field anew at each call, because a setter may replace the array; the casts
        // give both fields one pointer type.
        auto ports = [&]() -> const void* {
            return s.input ? static_cast<const void*>(S->inputPorts)
                           : static_cast<const void*>(S->outputPorts);
        };

        // A negative count is refused with 0 and leaves the slot, the flags and the array as they
        // were.
        EXPECT_EQ(s.set(S, -1), 0);
        EXPECT_EQ(S->sizes[s.slot], 0);
        EXPECT_EQ(S->sizes[SIZES_PORT_FLAGS], 0);
        EXPECT_EQ(ports(), nullptr);

        // Zero is accepted: the flags become 2, which tells it from a refusal, though no array is
        // made.
        EXPECT_EQ(s.set(S, 0), 1);
        EXPECT_EQ(S->sizes[s.slot], 0);
        EXPECT_EQ(S->sizes[SIZES_PORT_FLAGS], 2);
        EXPECT_EQ(ports(), nullptr);

        // Setting 3 and then 2 must leave a count of 2, not 5, and the flags at 2.
        EXPECT_EQ(s.set(S, 3), 1);
        const void* first = ports();
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(s.set(S, 2), 1);
        EXPECT_NE(ports(), first); // the second array replaces the first
        EXPECT_EQ(S->sizes[s.slot], 2);
        EXPECT_EQ(S->sizes[SIZES_PORT_FLAGS], 2);
        mxhostReleaseCallocSince(0);
    }
}

} // namespace
