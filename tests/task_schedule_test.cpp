// The step loop counts down to each clock's next hit instead of dividing at
// every step; the countdown must give the hits the clock's rule gives.
#include <gtest/gtest.h>

#include "sim/task_schedule.h"

namespace {

TEST(HitCountdown, FollowsTheClockFromAnyFirstStep) {
    struct Case {
        SampleTime sampleTime;
        double start;
    };
    const Case cases[] = {
        {{0.0, 0.0}, 0.0},                     // continuous: every step
        {{0.1, 0.0}, 0.0},  {{0.3, 0.1}, 0.0}, // first hit after the start
        {{0.3, 0.2}, 1.0},                     // start between hits
        {{0.5, 0.0}, -1.3},
    };
    const double step = 0.1;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "period " << c.sampleTime.period << " offset "
                                        << c.sampleTime.offset << " start " << c.start);
        TaskClock clock;
        ASSERT_FALSE(TaskClock::make(c.sampleTime, c.start, step, clock));
        for (const std::int64_t first : {0, 1, 7}) {
            HitCountdown countdown(clock, first);
            for (std::int64_t n = first; n < first + 40; ++n) {
                ASSERT_EQ(countdown.next(), clock.hits(n)) << "first " << first << " n " << n;
            }
        }
    }
}

} // namespace
