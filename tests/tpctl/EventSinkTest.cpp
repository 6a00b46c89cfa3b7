// A listen's sink on its own: which deliveries count as the scenario's events, and which as
// others, whatever their order.
#include "EventSink.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Output.h"
#include "sim/Scenario.h"

namespace {

sim::Scenario Parsed(const std::string& text) {
    sim::Scenario scenario;
    sim::ScenarioError error;
    EXPECT_EQ(sim::ParseScenario(text, &scenario, &error), 0) << error.reason;
    return scenario;
}

TEST(EventSinkTest, CountsEachEventOfTheScenarioOnceByItsContent) {
    FILE* sinkhole = fopen("/dev/null", "w");
    ASSERT_NE(sinkhole, nullptr);
    {
        tpctl::Output out(false, sinkhole);
        tpctl::EventSink sink(out, tpctl::Kinds{true, true, false});
        const sim::Scenario scenario =
                Parsed("0 touch 7 5\n0 touch 7\n0 touch 8\n"
                       "0 pen main 1 2 a\n0 pen sub 3 4 b\n0 pen main 1 2 a\n"
                       "0 grip 1 2\n");
        sink.Begin(&scenario, false, nullptr);
        // Touch events by their code alone: the service delivers every one with value 0.
        sink.Touch(7, 0);
        sink.Touch(7, 0);
        sink.Touch(7, 0);  // a third 7: the scenario holds two
        sink.Touch(9, 0);
        // Pen events of either channel, in any order; content is code, value and text.
        sink.Pen(3, 4, "b");
        sink.Pen(1, 2, "a");
        sink.Pen(1, 2, "A");
        sink.Pen(1, 3, "a");
        sink.Pen(1, 2, "a");
        // Grip is not listened to: nothing of it counts.
        sink.Grip(std::vector<int32_t>(TOUCHSCREEN_GRIP_DATA_COUNT, 0));
        const tpctl::EventCounts got = sink.Received();
        EXPECT_EQ(got.touch, 2u);
        EXPECT_EQ(got.pen, 3u);
        EXPECT_EQ(got.grip, 0u);
        EXPECT_EQ(sink.Others(), 4u) << "a third touch 7, touch 9, pen 1 2 A, pen 1 3 a";
        sink.Touch(8, 0);
        EXPECT_EQ(sink.Received().touch, 3u);

        // Begun again, everything is due again.
        sink.Begin(&scenario, false, nullptr);
        sink.Touch(8, 0);
        EXPECT_EQ(sink.Received().touch, 1u);
        EXPECT_EQ(sink.Others(), 0u);
    }
    fclose(sinkhole);
}

}  // namespace
