// A block that fails, inside an FMU: an FMU binary made of the test block that
// reports an error, or ends its call with one through mexErrMsgTxt, from a
// chosen method (tests/blocks/failing_block.cpp) and the FMI 2.0 layer. Every
// failure comes back as an error status with the block's own text in the
// logger, and the instance can still be freed.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>

#include "fmu_session.h"

namespace fmutest {
namespace {

const Fmi2& api() {
    static const Fmi2 loaded(FAILING_FMU_PATH);
    return loaded;
}

// The failing block declares no checksum: its token is all zeros.
constexpr const char* TOKEN = "{00000000-0000-0000-0000-000000000000}";

enum class FailsAt { Instantiate, EnterInit, Step };

struct Failure {
    int flag;
    bool throughMex; // mexErrMsgTxt rather than a report in the error field
    FailsAt at;
};

void PrintTo(const Failure& f, std::ostream* os) {
    *os << "flag " << f.flag << (f.throughMex ? " through mexErrMsgTxt" : " reported");
}

class FmuBlockFailure : public ::testing::TestWithParam<Failure> {
  protected:
    void SetUp() override {
        const Failure f = GetParam();
        setenv("FAILING_BLOCK_FLAG", std::to_string(f.flag).c_str(), 1);
        setenv("FAILING_BLOCK_MEX_ERROR", f.throughMex ? "1" : "0", 1);
        setenv("FAILING_BLOCK_AT", "0.5", 1);
    }
    void TearDown() override {
        unsetenv("FAILING_BLOCK_FLAG");
        unsetenv("FAILING_BLOCK_MEX_ERROR");
        unsetenv("FAILING_BLOCK_AT");
    }
};

INSTANTIATE_TEST_SUITE_P(
    Methods, FmuBlockFailure,
    ::testing::Values(Failure{101, false, FailsAt::Instantiate},
                      Failure{117, false, FailsAt::Instantiate},
                      Failure{117, true, FailsAt::Instantiate},
                      Failure{102, false, FailsAt::EnterInit},
                      Failure{102, true, FailsAt::EnterInit}, Failure{104, false, FailsAt::Step},
                      Failure{104, true, FailsAt::Step}, Failure{105, false, FailsAt::Step},
                      Failure{106, false, FailsAt::Step}, Failure{106, true, FailsAt::Step}),
    [](const auto& info) {
        return std::to_string(info.param.flag) +
               (info.param.throughMex ? "_mexErrMsgTxt" : "_reported");
    });

TEST_P(FmuBlockFailure, BecomesAnErrorStatusWithTheBlocksText) {
    const Failure f = GetParam();
    const std::string text = std::string("failing block: ") +
                             (f.throughMex ? "mexErrMsgTxt" : "reported") + " from flag " +
                             std::to_string(f.flag);
    Session2 s(api(), TOKEN);
    if (f.at == FailsAt::Instantiate) {
        EXPECT_FALSE(s.instantiated());
        EXPECT_TRUE(s.log.mentions(text)) << text;
        return;
    }
    ASSERT_TRUE(s.instantiated());
    ASSERT_EQ(s.setReal(VR_U, 1.0), OK);
    if (f.at == FailsAt::EnterInit) {
        EXPECT_EQ(s.enterInit(0.0), ERROR);
    } else {
        ASSERT_EQ(s.enterInit(0.0), OK);
        ASSERT_EQ(s.exitInit(), OK);
        int status = OK;
        double t = 0.0;
        for (; t < 1.0 && status == OK; t += 0.1) {
            status = s.doStep(t, 0.1);
        }
        EXPECT_EQ(status, ERROR);
        EXPECT_NEAR(t, 0.5, 0.11); // the step in which the clock reached 0.5
        // A failed instance takes no further step.
        EXPECT_EQ(s.doStep(t, 0.1), ERROR);
    }
    const auto error = std::find_if(s.log.records.begin(), s.log.records.end(),
                                    [](const LogRecord& r) { return r.status != fmi2OK; });
    ASSERT_NE(error, s.log.records.end());
    EXPECT_EQ(error->category, "logStatusError");
    EXPECT_EQ(error->status, fmi2Error);
    EXPECT_TRUE(s.log.mentions(text)) << text;
    EXPECT_TRUE(s.log.mentions("flag " + std::to_string(f.flag)));
    // Freed by the session's destructor: terminate runs and releases the
    // block's storage (the asan build checks for leaks).
}

TEST(FmuBlockFailure, ResetAfterAFailureStartsAfresh) {
    setenv("FAILING_BLOCK_FLAG", "104", 1);
    setenv("FAILING_BLOCK_AT", "0.5", 1);
    Session2 s(api(), TOKEN);
    ASSERT_EQ(s.begin(0.0, 1.0), OK);
    int status = OK;
    for (double t = 0.0; t < 1.0 && status == OK; t += 0.1) {
        status = s.doStep(t, 0.1);
    }
    EXPECT_EQ(status, ERROR);
    unsetenv("FAILING_BLOCK_FLAG");
    unsetenv("FAILING_BLOCK_AT");
    ASSERT_EQ(s.reset(), OK);
    ASSERT_EQ(s.begin(0.0, 1.0), OK);
    EXPECT_EQ(s.doStep(0.0, 1.0), OK);
    EXPECT_NEAR(s.y(), 1.0, 1e-12); // the block's clock: y = t
}

// Instances started on several threads at once: the block's start writes
// module-wide data, so the FMU starts its blocks one at a time (the test
// block reports a start that overlaps another).
TEST(FmuInstances, StartOnSeveralThreadsAtOnce) {
    setenv("FAILING_BLOCK_START_PAUSE", "0.005", 1);
    constexpr int THREADS = 6;
    std::atomic<int> ready{0};
    std::atomic<int> started{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < THREADS; ++i) {
        threads.emplace_back([&] {
            ready.fetch_add(1);
            while (ready.load() < THREADS) {
            }
            Session2 s(api(), TOKEN);
            if (s.instantiated() && s.begin(0.0, 1.0) == OK && s.doStep(0.0, 0.01) == OK) {
                started.fetch_add(1);
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    unsetenv("FAILING_BLOCK_START_PAUSE");
    EXPECT_EQ(started.load(), THREADS);
}

} // namespace
} // namespace fmutest
