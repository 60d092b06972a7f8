/*
 * Checks setErrorStatus on host records built by the test: the text lands on the root of the
 * record passed in, and bit 12 of that root's run flags is cleared while the other bits stay.
 */
#include <gtest/gtest.h>

#include "record_fixture.h"

TEST(SetErrorStatus, WritesTheRootAndClearsOnlyBit12) {
    struct Case {
        std::uint32_t flagsBefore;
        std::uint32_t flagsAfter;
    };
    // 0xFFFFFFFF without 0x1000 is 0xFFFFEFFF. 0xEFFF has bit 12 clear already, so it must come
    // back unchanged.
    for (const Case c : {Case{0xFFFFFFFFu, 0xFFFFEFFFu}, Case{0x0u, 0x0u}, Case{0x1000u, 0x0u},
                         Case{0xEFFFu, 0xEFFFu}}) {
        HostRecord h;
        h.run.flags = c.flagsBefore;
        setErrorStatus(&h.S, "first");
        EXPECT_STREQ(h.S.errorStatus, "first");
        EXPECT_EQ(h.run.flags, c.flagsAfter);
    }
}

TEST(SetErrorStatus, ALaterReportReplacesAnEarlierOne) {
    HostRecord h;
    setErrorStatus(&h.S, "first");
    setErrorStatus(&h.S, "second");
    EXPECT_STREQ(h.S.errorStatus, "second");
}

TEST(SetErrorStatus, RecordWithAnotherRootLeavesItsOwnStatus) {
    HostRecord root;
    HostRecord child;
    child.S.root = &root.S;
    child.S.errorStatus = "own";
    child.run.flags = 0x1000;
    root.run.flags = 0x1000;
    setErrorStatus(&child.S, "report");
    EXPECT_STREQ(child.S.errorStatus, "own");
    EXPECT_STREQ(root.S.errorStatus, "report");
    EXPECT_EQ(child.run.flags, 0x1000u);
    EXPECT_EQ(root.run.flags, 0u);
}
