// Method calls inside one call frame held open around many of them: an error
// (mexErrMsgTxt) in any of them ends the frame's body at once and comes back as
// the block's error, and call memory is released; a call with a frame of its
// own nested inside keeps its error to itself.
#include <gtest/gtest.h>

#include <string>

#include "mx/mx_host.h"
#include "sim/host_block.h"
#include "sim/module.h"

namespace {

int outputsCalls = 0;

// An outputs method of a foreign block that takes call memory and ends its
// third call with an error.
void failingOutputs(simstruct*, std::int32_t) {
    mxCalloc(16, sizeof(double));
    if (++outputsCalls == 3) {
        mexErrMsgTxt("outputs failed on the third call");
    }
}

void outputs(simstruct& S) {
    S.modelMethods.mdlOutputs(&S, 0);
}

class CallFrameTest : public ::testing::Test {
  protected:
    CallFrameTest() : module_(ZAVIK_MODULE_PATH), block_(module_, "Zavik_sf") {}
    void SetUp() override {
        ASSERT_FALSE(block_.firstCall());
        ASSERT_FALSE(block_.allocate());
        const modelMethods& m = block_.record().modelMethods;
        ASSERT_TRUE(m.mdlOutputs && m.mdlUpdate && m.mdlDerivatives);
        outputsCalls = 0;
    }
    Module module_;
    HostBlock block_;
};

TEST_F(CallFrameTest, AnErrorEndsTheFrameAndBecomesTheBlocksError) {
    block_.record().modelMethods.mdlOutputs = failingOutputs;
    int completed = 0;
    const std::size_t mark = mxhostCallocMark();
    auto body = [&] {
        for (int i = 0; i < 10; ++i) {
            outputs(block_.record());
            ++completed;
        }
    };
    const char* message = block_.runInFrame(body);
    ASSERT_NE(message, nullptr);
    EXPECT_STREQ(message, "outputs failed on the third call");
    EXPECT_STREQ(block_.errorStatus(), "outputs failed on the third call");
    EXPECT_EQ(completed, 2);
    EXPECT_EQ(mxhostCallocMark(), mark);
}

TEST_F(CallFrameTest, AFrameWithoutAnErrorReturnsNullAndReleasesCallMemory) {
    int completed = 0;
    block_.record().modelMethods.mdlOutputs = [](simstruct*, std::int32_t) { mxCalloc(1, 1); };
    const std::size_t mark = mxhostCallocMark();
    const HostBlock::StepFlagCall update = block_.stepFlagCall(FLAG_UPDATE);
    auto body = [&] {
        simstruct& S = block_.record();
        outputs(S);
        outputs(S);
        update();
        S.modelMethods.mdlDerivatives(&S);
        ++completed;
    };
    EXPECT_EQ(block_.runInFrame(body), nullptr);
    EXPECT_EQ(completed, 1);
    EXPECT_EQ(block_.errorStatus(), nullptr);
    EXPECT_EQ(mxhostCallocMark(), mark);
}

TEST_F(CallFrameTest, ACallWithItsOwnFrameInsideKeepsItsError) {
    // Flag 104 runs the model's own outputs, so an error must come from the
    // slot path; the nested own-frame call is the flag protocol.
    block_.record().modelMethods.mdlUpdate = [](simstruct*, std::int32_t) {
        mexErrMsgTxt("update failed");
    };
    int completed = 0;
    auto inner = [&] {
        simstruct& S = block_.record();
        S.modelMethods.mdlUpdate(&S, 0);
    };
    auto outer = [&] {
        block_.runInFrame(inner);
        ++completed; // the outer body goes on
    };
    EXPECT_EQ(block_.runInFrame(outer), nullptr);
    EXPECT_EQ(completed, 1);
    EXPECT_STREQ(block_.errorStatus(), "update failed");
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
