// libmex's call frames on their own, built twice: against libmex, where an
// error (mexErrMsgTxt) makes a long jump back to its frame, and against the
// flavour linked into the FMU binaries, where it unwinds as an exception. Both
// must end the same calls the same way.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "mx/mx_host.h"

namespace {

struct Trace {
    std::string inner;
    int after = 0;
};

TEST(MexFrame, AnErrorEndsItsOwnFrameAndTheOuterOneGoesOn) {
    Trace trace;
    EXPECT_EQ(mexCallGuarded(
                  [](void* context) {
                      auto& t = *static_cast<Trace*>(context);
                      const char* error = mexCallGuarded(
                          [](void*) {
                              mexErrMsgTxt("inner failed");
                              ADD_FAILURE() << "mexErrMsgTxt returned";
                          },
                          nullptr);
                      t.inner = error != nullptr ? error : "(none)";
                      ++t.after;
                  },
                  &trace),
              nullptr);
    EXPECT_EQ(trace.inner, "inner failed");
    EXPECT_EQ(trace.after, 1);
}

TEST(MexFrame, AnErrorGivesBackTheCallMemoryOfItsFrame) {
    const std::size_t start = mxhostCallocMark();
    const char* error = mexCallGuarded(
        [](void*) {
            mxCalloc(4, sizeof(double));
            mxCalloc(8, sizeof(double));
            mexErrMsgTxt("after two blocks");
        },
        nullptr);
    ASSERT_NE(error, nullptr);
    EXPECT_STREQ(error, "after two blocks");
    EXPECT_EQ(mxhostCallocMark(), start);
}

// A C++ exception that is no mexErrMsgTxt error leaves through the frame to
// the host, and the frame is closed behind it: a later error returns to its
// own frame, not to the one the exception left, and the call memory is given
// back.
TEST(MexFrame, AnExceptionPassesThroughWithItsFrameClosed) {
    const std::size_t start = mxhostCallocMark();
    EXPECT_THROW(mexCallGuarded(
                     [](void*) {
                         mxCalloc(1, 8);
                         throw std::runtime_error("not an mexErrMsgTxt error");
                     },
                     nullptr),
                 std::runtime_error);
    EXPECT_EQ(mxhostCallocMark(), start);
    const char* error = mexCallGuarded([](void*) { mexErrMsgTxt("a later error"); }, nullptr);
    ASSERT_NE(error, nullptr);
    EXPECT_STREQ(error, "a later error");
}

TEST(MexFrame, TheTextOfAnErrorLastsUntilTheNextError) {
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
