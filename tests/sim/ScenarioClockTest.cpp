// The scenario clock's range: it plays what the scenario format holds, up to a week, refuses any
// later time, and never hands out an event that is not due.
#include <errno.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "Caller.h"
#include "sim/ScenarioClock.h"

namespace {

using simtest::Caller;
using simtest::Eventually;

// The latest offset and the longest period the clock takes: 604800 s, or 604800000000
// microseconds.
constexpr int64_t kWeekUs = sim::kScenarioOffsetMaxUs;

// Builds the events directly, without the parser, so that offsets the text format refuses, such as
// -1 or INT64_MAX, still reach the clock's own checks. Codes count up from 1: {0, kWeekUs} gives
// touch 1 at the start and touch 2 a week later.
sim::Scenario TouchesAt(const std::vector<int64_t>& offsetsUs) {
    sim::Scenario scenario;
    int32_t code = 1;
    for (int64_t offsetUs : offsetsUs) {
        sim::ScenarioEvent e;
        e.offsetUs = offsetUs;
        e.event = code++;
        scenario.events.push_back(e);
    }
    return scenario;
}

class ScenarioClockTest : public ::testing::Test {
  protected:
    // Without a handler, SIGUSR1 would end the whole test process instead of the wait.
    static void SetUpTestSuite() { simtest::InstallHandler(SIGUSR1); }
};

TEST_F(ScenarioClockTest, StartTakesTimesUpToAWeekAndRefusesLaterOnes) {
    struct Case {
        const char* name;
        std::vector<int64_t> offsetsUs;
        int64_t repeatUs;
        int result;
    };
    // An offset equal to the period is allowed, one microsecond past a week is not. The
    // 10000000000 s case is 10^16 microseconds, or 10^19 ns, while an int64 ends near 9.22 *
    // 10^18.
    const Case cases[] = {
            {"a week", {0, kWeekUs}, 0, 0},
            {"a week, over and over", {0, kWeekUs}, kWeekUs, 0},
            {"past a week", {0, kWeekUs + 1}, 0, -EINVAL},
            // 10000 s at a speed of 0.000001: past what the clock counts in nanoseconds.
            {"10000000000 s", {10000000000LL * 1000000}, 0, -EINVAL},
            {"the end of int64", {INT64_MAX}, 0, -EINVAL},
            {"before the start", {-1}, 0, -EINVAL},
            {"a period past a week", {0}, kWeekUs + 1, -EINVAL},
            {"a period of the end of int64", {0}, INT64_MAX, -EINVAL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new clock for each case, so "scenario=none" below can't be left over from another
        // case.
        sim::ScenarioClock clock;
        EXPECT_EQ(clock.Start(TouchesAt(c.offsetsUs), c.repeatUs), c.result);
        if (c.result != 0) {
            EXPECT_EQ(clock.StateText(), "scenario=none\n") << "nothing changes";
        }
    }
}

TEST_F(ScenarioClockTest, AnEventAWeekAheadIsHeldBack) {
    // With a period of a week the event falls on the very end of its round, and must be held back
    // just as when played once.
    for (int64_t repeatUs : {int64_t{0}, kWeekUs}) {
        SCOPED_TRACE(repeatUs == 0 ? "played once" : "over and over");
        sim::ScenarioClock clock;
        ASSERT_EQ(clock.Start(TouchesAt({kWeekUs}), repeatUs), 0);
        Caller caller;
        sim::ScenarioEvent event;
        caller.Call([&] { return clock.Next(sim::EventKind::kTouch, &event); });
        // Waiting() reaches 1 only if Next() found nothing due. An offset that overflowed into the
        // past would make it return at once, and this would time out.
        ASSERT_TRUE(Eventually([&] { return clock.Waiting() == 1; }))
                << "the event a week ahead came at once";
        caller.Signal(SIGUSR1);
        int result = 0;
        ASSERT_TRUE(caller.Result(&result));
        EXPECT_EQ(result, -EINTR);
        EXPECT_EQ(clock.Delivered(sim::EventKind::kTouch), 0u);
    }
}

}  // namespace
