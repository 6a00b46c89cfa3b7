// The blocking operations: they return each event of their kind once it is due, wait while
// there is none, and end their wait on signal 10 and on no other.
#include <errno.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "Caller.h"
#include "sim/SimDevice.h"

namespace {

using namespace std::chrono_literals;
using simtest::Caller;
using simtest::Eventually;
using simtest::InstallHandler;

sim::Scenario Parse(const char* text) {
    sim::Scenario scenario;
    sim::ScenarioError error;
    EXPECT_EQ(sim::ParseScenario(text, &scenario, &error), 0) << error.reason;
    return scenario;
}

struct Outputs {
    int event = 0;
    int value = 0;
    char text[TOUCHSCREEN_PEN_TEXT_SIZE] = {};
    int grip[TOUCHSCREEN_GRIP_DATA_COUNT] = {};
};

// One blocking read of each kind, writing into out.
struct BlockingOp {
    const char* name;
    int (*call)(Outputs* out);
};

const BlockingOp kOps[] = {
        {"touch",
         [](Outputs* o) { return sim::DeviceTable()->zelvo_tp_get_event_data(&o->event); }},
        {"pen main",
         [](Outputs* o) {
             return sim::DeviceTable()->zelvo_tp_get_callback_event(&o->event, &o->value, o->text,
                                                                    TOUCHSCREEN_PEN_TEXT_SIZE, 0);
         }},
        {"pen sub",
         [](Outputs* o) {
             return sim::DeviceTable()->zelvo_tp_get_callback_event(&o->event, &o->value, o->text,
                                                                    TOUCHSCREEN_PEN_TEXT_SIZE, 1);
         }},
        {"grip", [](Outputs* o) {
             return sim::DeviceTable()->ts_get_grip_data(o->grip, TOUCHSCREEN_GRIP_DATA_BYTES, 1);
         }}};

class BlockingTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        InstallHandler(SIGUSR1);
        InstallHandler(SIGUSR2);
    }
    void SetUp() override { sim::Device().Reset(); }
    void TearDown() override { sim::Device().Reset(); }
};

TEST_F(BlockingTest, ReturnsEachDueEventOfItsKindInOrderWithAllOutputsWritten) {
    sim::Device().Start(Parse(
            "0 touch 4\n0 pen main 1 10 \"a long first text\"\n0 pen sub 7 70 s\n"
            "0 grip 1 2 3\n0 touch 5\n0 pen main 2 20 b\n0 grip 9\n"
            // A recording's forms: a touch value, which the table has no place for, and a
            // pen of no known channel, played on the main one, with a text that fills the
            // buffer.
            "0 touch 6 9\n0 pen unknown 3 30 \"\\x01\\xff0123456789abcdefghijklmnopqrst\"\n"));
    Caller caller;
    Outputs out;
    int result = -1;
    auto run = [&](const BlockingOp& op) {
        caller.Call([&] { return op.call(&out); });
        EXPECT_TRUE(caller.Result(&result)) << op.name << " did not return";
        EXPECT_EQ(result, 0) << op.name;
    };
    run(kOps[0]);
    EXPECT_EQ(out.event, 4);
    run(kOps[1]);
    EXPECT_EQ(out.event, 1);
    EXPECT_EQ(out.value, 10);
    EXPECT_STREQ(out.text, "a long first text");
    run(kOps[2]);
    EXPECT_EQ(out.event, 7);
    EXPECT_STREQ(out.text, "s");
    run(kOps[3]);
    EXPECT_EQ(out.grip[2], 3);
    run(kOps[0]);
    EXPECT_EQ(out.event, 5);
    run(kOps[1]);
    EXPECT_EQ(out.event, 2);
    // The text is written anew, not over the tail of the longer one before it.
    EXPECT_EQ(std::string(out.text, sizeof(out.text)), std::string("b") + std::string(31, '\0'));
    run(kOps[3]);
    EXPECT_EQ(out.grip[0], 9);
    EXPECT_EQ(out.grip[2], 0) << "a frame is written whole";
    run(kOps[0]);
    EXPECT_EQ(out.event, 6);
    run(kOps[1]);
    EXPECT_EQ(out.event, 3);
    EXPECT_EQ(out.value, 30);
    EXPECT_EQ(std::string(out.text, sizeof(out.text)),
              "\x01\xff"
              "0123456789abcdefghijklmnopqrst")
            << "32 bytes, no NUL";
    EXPECT_EQ(sim::Device().Delivered(sim::EventKind::kTouch), 3u);
    EXPECT_EQ(sim::Device().Delivered(sim::EventKind::kGrip), 2u);
}

TEST_F(BlockingTest, WaitsWithNothingDueUntilSignalTen) {
    // Nothing to come at all, an event far ahead, and a scenario used up.
    const char* scenarios[] = {nullptr,
                               "1000 touch 1\n1000 pen main 1 1 x\n1000 pen sub 1 1 y\n"
                               "1000 grip 1\n",
                               ""};
    for (const char* text : scenarios) {
        for (const BlockingOp& op : kOps) {
            SCOPED_TRACE(std::string(op.name) + (text == nullptr ? ", no scenario" : ""));
            sim::Device().Reset();
            if (text != nullptr) sim::Device().Start(Parse(text));
            Caller caller;
            Outputs out;
            caller.Call([&] { return op.call(&out); });
            ASSERT_TRUE(Eventually([] { return sim::Device().Waiting() == 1; }));
            caller.Signal(SIGUSR1);
            int result = 0;
            ASSERT_TRUE(caller.Result(&result)) << "the signal did not end the wait";
            EXPECT_EQ(result, -EINTR);
        }
    }
}

TEST_F(BlockingTest, SignalTenSentBetweenTwoCallsEndsTheNextWait) {
    sim::Device().Start(Parse("0 touch 1\n"));
    Caller caller;
    Outputs out;
    int result = -1;
    caller.Call([&] { return kOps[0].call(&out); });
    ASSERT_TRUE(caller.Result(&result));
    ASSERT_EQ(result, 0);
    // The thread is outside the device now: a signal that only interrupted a wait under way
    // would be lost, and the next call would wait for good.
    caller.Signal(SIGUSR1);
    caller.Call([&] { return kOps[0].call(&out); });
    ASSERT_TRUE(caller.Result(&result)) << "the signal was lost";
    EXPECT_EQ(result, -EINTR);
}

TEST_F(BlockingTest, OtherSignalsDoNotEndTheWait) {
    Caller caller;
    Outputs out;
    caller.Call([&] { return kOps[0].call(&out); });
    ASSERT_TRUE(Eventually([] { return sim::Device().Waiting() == 1; }));
    caller.Signal(SIGUSR2);
    // Were the wait ended by it, the call would have returned -EINTR already; now an event
    // that comes due is what ends it.
    sim::Device().Start(Parse("0 touch 8\n"));
    int result = -1;
    ASSERT_TRUE(caller.Result(&result));
    EXPECT_EQ(result, 0);
    EXPECT_EQ(out.event, 8);
}

TEST_F(BlockingTest, EachEventGoesToOneOfSeveralWaitingCallers) {
    Caller first;
    Caller second;
    Outputs a;
    Outputs b;
    first.Call([&] { return kOps[0].call(&a); });
    second.Call([&] { return kOps[0].call(&b); });
    ASSERT_TRUE(Eventually([] { return sim::Device().Waiting() == 2; }));
    sim::Device().Start(Parse("0 touch 1\n0 touch 2\n"));
    int ra = -1;
    int rb = -1;
    ASSERT_TRUE(first.Result(&ra));
    ASSERT_TRUE(second.Result(&rb));
    EXPECT_EQ(ra, 0);
    EXPECT_EQ(rb, 0);
    EXPECT_EQ(a.event + b.event, 3);
    EXPECT_NE(a.event, b.event);
}

TEST_F(BlockingTest, ARepeatedScenarioPlaysLikeAClockAndSkipsWhatNobodyWaitedFor) {
    // A round every 50 ms; touch 3 ends each round at the moment the next one's touch 1 is due.
    // The scenario has no pen events, so no round has any.
    constexpr auto kRound = 50ms;
    ASSERT_EQ(sim::Device().Start(Parse("0 touch 1\n0.025 touch 2\n0.05 touch 3\n0.05 grip 7\n"),
                                  50000),
              0);
    // Idle for at least five rounds (the device's clock started before this one's now).
    std::this_thread::sleep_until(std::chrono::steady_clock::now() + 5 * kRound);
    Caller caller;
    Outputs out;
    int result = -1;
    auto call = [&](const BlockingOp& op) {
        caller.Call([&] { return op.call(&out); });
        EXPECT_TRUE(caller.Result(&result)) << op.name << ": no event came";
        EXPECT_EQ(result, 0) << op.name;
    };
    const sim::EventKind touch = sim::EventKind::kTouch;

    // The first caller gets an event of the current or the next round, not the backlog of the
    // rounds that passed: at least four whole rounds of three touches were skipped.
    call(kOps[0]);
    EXPECT_EQ(sim::Device().Delivered(touch), 1u);
    EXPECT_GE(sim::Device().Skipped(touch), 4u * 3u);
    EXPECT_NE(out.event, 1) << "touch 1 comes due with the touch 3 before it, which comes first";
    // Each kind has its own place in the rounds.
    call(kOps[3]);
    EXPECT_EQ(out.grip[0], 7);
    EXPECT_GE(sim::Device().Skipped(sim::EventKind::kGrip), 4u);
    EXPECT_EQ(sim::Device().Delivered(sim::EventKind::kGrip), 1u);

    // The rounds go on for good. A caller that comes back late may miss some, so it takes as
    // many calls as it takes to meet a touch 3.
    for (int calls = 0; calls < 1000 && out.event != 3; ++calls) {
        ASSERT_NO_FATAL_FAILURE(call(kOps[0]));
        ASSERT_EQ(result, 0);
        ASSERT_GE(out.event, 1);
        ASSERT_LE(out.event, 3);
    }
    ASSERT_EQ(out.event, 3);

    // The touch 1 due at the same moment came due with it: it waits for the next call, however
    // late that comes, and is not skipped.
    std::this_thread::sleep_until(std::chrono::steady_clock::now() + 5 * kRound);
    size_t skipped = sim::Device().Skipped(touch);
    call(kOps[0]);
    EXPECT_EQ(out.event, 1);
    EXPECT_EQ(sim::Device().Skipped(touch), skipped);
    // The one after it came due after the last one handed out, while nobody waited: the next
    // call gets what is due at or after now, past four rounds and more.
    call(kOps[0]);
    EXPECT_GE(sim::Device().Skipped(touch), skipped + 4 * 3);

    // What state says adds up to the same counts.
    const std::string delivered = "delivered touch " +
                                  std::to_string(sim::Device().Delivered(touch)) + " (" +
                                  std::to_string(sim::Device().Skipped(touch)) + " skipped), ";
    const std::string state = sim::Device().StateText();
    EXPECT_NE(state.find(delivered), std::string::npos) << delivered << " not in:\n" << state;
    EXPECT_NE(state.find("scenario=4 events a round, "), std::string::npos) << state;
    EXPECT_NE(state.find("scenario_repeat=every 0.050 s, round "), std::string::npos) << state;

    caller.Call([&] { return kOps[1].call(&out); });
    ASSERT_TRUE(Eventually([] { return sim::Device().Waiting() == 1; }));
    caller.Signal(SIGUSR1);
    ASSERT_TRUE(caller.Result(&result));
    EXPECT_EQ(result, -EINTR);
}

TEST_F(BlockingTest, ARepeatMustHoldTheWholeScenario) {
    EXPECT_EQ(sim::Device().Start(Parse("0 touch 1\n0.5 touch 2\n"), 400000), -EINVAL);
    EXPECT_EQ(sim::Device().Start(Parse("0 touch 1\n"), -1), -EINVAL);
    EXPECT_NE(sim::Device().StateText().find("scenario=none"), std::string::npos)
            << "a refused start changes nothing";
    // Rounds are played by offset: one out of order, as only code can build, is refused.
    sim::Scenario unordered = Parse("0.2 touch 1\n0.3 touch 2\n");
    unordered.events[1].offsetUs = 100000;
    EXPECT_EQ(sim::Device().Start(unordered, 500000), -EINVAL);
    EXPECT_NE(sim::Device().StateText().find("scenario=none"), std::string::npos);
    EXPECT_EQ(sim::Device().Start(unordered), 0) << "played once, order is not looked at";
    EXPECT_EQ(sim::Device().Start(Parse("0 touch 1\n0.5 touch 2\n"), 500000), 0)
            << "the last event may fall on the start of the next round";
}

TEST_F(BlockingTest, RejectsArgumentsOutsideTheTable) {
    Outputs out;
    touchscreen_device_t* dev = sim::DeviceTable();
    EXPECT_EQ(dev->zelvo_tp_get_event_data(nullptr), -EINVAL);
    EXPECT_EQ(dev->zelvo_tp_get_callback_event(&out.event, &out.value, out.text, 32, 2), -EINVAL);
    EXPECT_EQ(dev->zelvo_tp_get_callback_event(&out.event, &out.value, out.text, 0, 0), -EINVAL);
    EXPECT_EQ(dev->ts_get_grip_data(out.grip, TOUCHSCREEN_GRIP_DATA_BYTES, 3), -EINVAL);
    EXPECT_EQ(dev->ts_get_grip_data(out.grip, 100, 1), -EINVAL);
}

}  // namespace
