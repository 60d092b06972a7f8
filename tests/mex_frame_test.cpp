// libmex's call frames on their own, built twice: against libmex, where a
// raise jumps back to its frame, and against the flavour linked into the FMU
// binaries, where it unwinds. Both must end the same calls the same way.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "mx/mx_host.h"

namespace {

struct Trace {
    std::string inner;
    int after = 0;
};

TEST(MexFrame, ARaiseEndsItsOwnFrameAndTheOuterOneGoesOn) {
    Trace trace;
    EXPECT_EQ(mexCallGuarded(
                  [](void* context) {
                      auto& t = *static_cast<Trace*>(context);
                      const char* raised = mexCallGuarded(
                          [](void*) {
                              mexErrMsgTxt("inner raised");
                              ADD_FAILURE() << "mexErrMsgTxt returned";
                          },
                          nullptr);
                      t.inner = raised != nullptr ? raised : "(none)";
                      ++t.after;
                  },
                  &trace),
              nullptr);
    EXPECT_EQ(trace.inner, "inner raised");
    EXPECT_EQ(trace.after, 1);
}

TEST(MexFrame, ARaiseGivesBackTheCallMemoryOfItsFrame) {
    const std::size_t start = mxhostCallocMark();
    const char* raised = mexCallGuarded(
        [](void*) {
            mxCalloc(4, sizeof(double));
            mxCalloc(8, sizeof(double));
            mexErrMsgTxt("after two blocks");
        },
        nullptr);
    ASSERT_NE(raised, nullptr);
    EXPECT_STREQ(raised, "after two blocks");
    EXPECT_EQ(mxhostCallocMark(), start);
}

// An exception that is no raise leaves through the frame to the host, and the
// frame is closed behind it: a later raise returns to its own frame, not to
// the one the exception left, and the call memory is given back.
TEST(MexFrame, AnExceptionPassesThroughWithItsFrameClosed) {
    const std::size_t start = mxhostCallocMark();
    EXPECT_THROW(mexCallGuarded(
                     [](void*) {
                         mxCalloc(1, 8);
                         throw std::runtime_error("not a raise");
                     },
                     nullptr),
                 std::runtime_error);
    EXPECT_EQ(mxhostCallocMark(), start);
    const char* raised = mexCallGuarded([](void*) { mexErrMsgTxt("a later raise"); }, nullptr);
    ASSERT_NE(raised, nullptr);
    EXPECT_STREQ(raised, "a later raise");
}

TEST(MexFrame, TheTextOfARaiseLastsUntilTheNextRaise) {
    const char* first = mexCallGuarded([](void*) { mexErrMsgTxt("first"); }, nullptr);
    ASSERT_NE(first, nullptr);
    const std::string kept = first;
    EXPECT_EQ(mexCallGuarded([](void*) { mxCalloc(1, 1); }, nullptr), nullptr);
    EXPECT_EQ(std::string(first), kept);
    const char* second = mexCallGuarded([](void*) { mexErrMsgTxt("second"); }, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_STREQ(second, "second");
}

} // namespace
