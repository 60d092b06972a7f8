// Method calls inside one call frame held open around many of them: a raise in
// any of them ends the frame's body at once and comes back as the block's
// error, and call memory is released; a call with a frame of its own nested
// inside keeps its raise to itself.
#include <gtest/gtest.h>

#include <string>

#include "mx/mx_host.h"
#include "sim/host_block.h"
#include "sim/method_calls.h"
#include "sim/module.h"

namespace {

int callsBeforeRaise = 0;

// An outputs method of a foreign block that takes call memory and raises on
// its third call.
void raisingOutputs(simstruct*, std::int32_t) {
    mxCalloc(16, sizeof(double));
    if (++callsBeforeRaise == 3) {
        mexErrMsgTxt("outputs failed on the third call");
    }
}

struct Loop {
    HostBlock& block;
    int completed = 0;
};

class CallFrameTest : public ::testing::Test {
  protected:
    CallFrameTest() : module_(ZAVIK_MODULE_PATH), block_(module_, "Zavik_sf") {}
    void SetUp() override {
        ASSERT_FALSE(block_.firstCall());
        ASSERT_FALSE(block_.allocate());
        ASSERT_TRUE(SlotStepCalls::canServe(block_.record(), true, true));
        callsBeforeRaise = 0;
    }
    Module module_;
    HostBlock block_;
};

TEST_F(CallFrameTest, ARaiseEndsTheFrameAndBecomesTheBlocksError) {
    block_.record().modelMethods.mdlOutputs = raisingOutputs;
    Loop loop{block_};
    const std::size_t mark = mxhostCallocMark();
    const char* message = block_.runInFrame(
        [](void* context) {
            auto& self = *static_cast<Loop*>(context);
            for (int i = 0; i < 10; ++i) {
                SlotStepCalls::outputs(self.block.record());
                ++self.completed;
            }
        },
        &loop);
    ASSERT_NE(message, nullptr);
    EXPECT_STREQ(message, "outputs failed on the third call");
    EXPECT_STREQ(block_.errorStatus(), "outputs failed on the third call");
    EXPECT_EQ(loop.completed, 2);
    EXPECT_EQ(mxhostCallocMark(), mark);
}

TEST_F(CallFrameTest, AFrameWithoutARaiseReturnsNullAndReleasesCallMemory) {
    Loop loop{block_};
    block_.record().modelMethods.mdlOutputs = [](simstruct*, std::int32_t) { mxCalloc(1, 1); };
    const std::size_t mark = mxhostCallocMark();
    EXPECT_EQ(block_.runInFrame(
                  [](void* context) {
                      auto& self = *static_cast<Loop*>(context);
                      SlotStepCalls::outputs(self.block.record());
                      SlotStepCalls::outputs(self.block.record());
                      self.block.callFlagInFrame(FLAG_UPDATE);
                      SlotStepCalls::derivatives(self.block.record());
                      ++self.completed;
                  },
                  &loop),
              nullptr);
    EXPECT_EQ(loop.completed, 1);
    EXPECT_EQ(block_.errorStatus(), nullptr);
    EXPECT_EQ(mxhostCallocMark(), mark);
}

TEST_F(CallFrameTest, ACallWithItsOwnFrameInsideKeepsItsRaise) {
    // Flag 104 runs the model's own outputs, so a raise must come from the
    // slot path; the nested own-frame call is the flag protocol.
    block_.record().modelMethods.mdlUpdate = [](simstruct*, std::int32_t) {
        mexErrMsgTxt("update raised");
    };
    Loop loop{block_};
    EXPECT_EQ(block_.runInFrame(
                  [](void* context) {
                      auto& self = *static_cast<Loop*>(context);
                      self.block.runInFrame(
                          [](void* inner) {
                              SlotStepCalls::update(static_cast<HostBlock*>(inner)->record());
                          },
                          &self.block);
                      ++self.completed; // the outer body goes on
                  },
                  &loop),
              nullptr);
    EXPECT_EQ(loop.completed, 1);
    EXPECT_STREQ(block_.errorStatus(), "update raised");
}

// A frame's call memory begins at the first block its own calls take: a frame
// nested inside gives back only its blocks, the outer one the rest, and a
// frame held open can give its blocks back early and still take more.
TEST(CallMemory, EachFrameReleasesTheBlocksItsOwnCallsTook) {
    struct Counts {
        std::size_t outerBlock = 0, afterInner = 0, afterRelease = 0, beforeClose = 0;
    } counts;
    const std::size_t start = mxhostCallocMark();
    EXPECT_EQ(mexCallGuarded(
                  [](void* context) {
                      auto& c = *static_cast<Counts*>(context);
                      mxCalloc(1, 8);
                      c.outerBlock = mxhostCallocMark();
                      EXPECT_EQ(mexCallGuarded(
                                    [](void*) {
                                        mxCalloc(1, 8);
                                        mxCalloc(2, 8);
                                    },
                                    nullptr),
                                nullptr);
                      c.afterInner = mxhostCallocMark();
                      mexhostReleaseCallMemory();
                      c.afterRelease = mxhostCallocMark();
                      mxCalloc(3, 8);
                      c.beforeClose = mxhostCallocMark();
                  },
                  &counts),
              nullptr);
    EXPECT_EQ(counts.outerBlock, start + 1);
    EXPECT_EQ(counts.afterInner, start + 1); // the inner frame's two blocks are gone
    EXPECT_EQ(counts.afterRelease, start);
    EXPECT_EQ(counts.beforeClose, start + 1);
    EXPECT_EQ(mxhostCallocMark(), start);
}

} // namespace
