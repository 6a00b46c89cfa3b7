// The workers: what reaches the client from the device, and the three ways a worker ends.
#include <numeric>

#include "EventFixture.h"

namespace tptest {
namespace {

// A whole expected record for a touch event. The second value is fixed at 0 and the text is empty,
// so comparing records also checks the second argument the client was given.
Delivery Touch(int event) {
    return {Delivery::kTouch, event, 0, ""};
}
// Unlike a touch event, a pen event carries a value and a text, so both belong to the compared
// record.
Delivery Pen(int event, int value, std::string text) {
    return {Delivery::kPen, event, value, std::move(text)};
}

TEST_F(EventTest, TouchEventsReachOnEventInDeviceOrderWithZeroAsSecondArgument) {
    ASSERT_EQ(setCallback(client), 0);
    // A read that writes nothing sees the event of the previous read: 0 at first, so nothing.
    Fake().touch.push({.write = false});
    Fake().touch.push({0, 5});
    Fake().touch.push({0, 0});  // event 0: dropped
    // A negative event must still arrive: only 0 is dropped, not everything below 1.
    Fake().touch.push({0, -7});
    Fake().touch.push({.write = false});  // -7 again
    Fake().touch.push({0, 5});
    // Waits for six reads rather than four deliveries. The worker is back in the device by then,
    // so a wrongly delivered fifth event would already be in the list.
    ASSERT_TRUE(Fake().touch.awaitTaken(6)) << "PollWork did not read all six events";

    EXPECT_EQ(client->received.items(),
              (std::vector<Delivery>{Touch(5), Touch(-7), Touch(-7), Touch(5)}));
    EXPECT_FALSE(log.contains("PollWork DeadObject!return"));
}

TEST_F(EventTest, PenEventsOfBothChannelsReachTheSameOnPenFrepEvent) {
    const std::string full = "0123456789abcdefghijklmnopqrstuv";  // fills the buffer, no NUL
    ASSERT_EQ(full.size(), size_t{TOUCHSCREEN_PEN_TEXT_SIZE});
    ASSERT_EQ(setCallback(client), 0);

    for (int channel : {0, 1}) {
        SCOPED_TRACE(channel);
        size_t before = client->received.size();
        auto& pen = Fake().pen[channel];
        pen.push({0, 1, 11, full});   // the whole buffer
        pen.push({0, 2, 12, "abc"});  // three letters, then a NUL over the old bytes
        pen.push({0, 3, 13, ""});     // a NUL in the first byte
        pen.push({0, 0, 14, "zero"});
        pen.push({0, 4, -1, "xyz"});
        pen.push({.text = "", .write = false});  // the values of the previous read again
        ASSERT_TRUE(pen.awaitTaken(6)) << "the pen worker did not read all six events";

        std::vector<Delivery> got = client->received.items();
        got.erase(got.begin(), got.begin() + before);
        EXPECT_EQ(got, (std::vector<Delivery>{Pen(1, 11, full), Pen(2, 12, "abc"), Pen(3, 13, ""),
                                              Pen(4, -1, "xyz"), Pen(4, -1, "xyz")}));
    }
}

TEST_F(EventTest, GripFramesCarry53ValuesInOrderAndKeepWhatAReadLeavesUnwritten) {
    std::vector<int> full(TOUCHSCREEN_GRIP_DATA_COUNT);
    std::iota(full.begin(), full.end(), 100);
    ASSERT_EQ(setGripCallback(gripClient), 0);

    Fake().grip.push({0, {7, 8}});  // the rest is still zero
    Fake().grip.push({0, full});
    Fake().grip.push({0, {-1}});  // the rest from the previous frame
    ASSERT_TRUE(gripClient->received.awaitCount(3)) << "three frames were not delivered";

    std::vector<int32_t> first(TOUCHSCREEN_GRIP_DATA_COUNT, 0);
    first[0] = 7;
    first[1] = 8;
    std::vector<int32_t> third(full.begin(), full.end());
    third[0] = -1;
    EXPECT_EQ(gripClient->received.items(),
              (std::vector<std::vector<int32_t>>{first, {full.begin(), full.end()}, third}));
    EXPECT_EQ(countLine(kInfo, "TpGripDataWork Notify grip events"), 3u);
}

// ---- The ends of a worker ----

enum class End { kStopFlag, kDeviceFailure, kDeadObject };

struct EndCase {
    KindInfo kind;
    End end;
};

std::string EndName(const ::testing::TestParamInfo<EndCase>& info) {
    // Indexed by the value of End, so the order here must follow the enumerators. The poll
    // worker's first case becomes "PollWork_StopFlag".
    const char* end[] = {"StopFlag", "DeviceFailure", "DeadObject"};
    return std::string(info.param.kind.name) + "_" + end[static_cast<int>(info.param.end)];
}

class WorkerEndTest : public EventTest, public ::testing::WithParamInterface<EndCase> {};

// Each case registers, ends the worker in one of the three ways, and then compares the log line,
// the thread id and whether the service still holds the callback.
TEST_P(WorkerEndTest, WritesItsLineAndClearsItsThreadId) {
    const KindInfo& kind = GetParam().kind;
    ASSERT_EQ(registerFor(kind), 0);
    ASSERT_NE(tid(kind), 0);
    std::string line;
    int priority = kError;
    bool callbackKept = false;
    switch (GetParam().end) {
        case End::kStopFlag:
            ASSERT_EQ(unregisterFor(kind), 0);
            line = std::string(kind.name) + " return";
            priority = kInfo;
            break;
        case End::kDeviceFailure:
            pushFailure(kind, -5);
            line = kind.deviceFailureLine;
            callbackKept = true;  // the registration stays; the client is not told
            break;
        case End::kDeadObject:
            // Set before the event is pushed, so that the first delivery already gets the
            // dead-object answer.
            setAnswer(kind, STATUS_DEAD_OBJECT);
            pushEvent(kind, 3);
            line = std::string(kind.name) + " DeadObject!return";
            break;
    }

    // Must come before the log checks, since the worker writes its line on its own thread.
    ASSERT_TRUE(ended(kind)) << kind.name << " did not end with its thread id at 0";
    EXPECT_EQ(countLine(priority, line), 1u) << line;
    // The comparison with a bool expects 1 line for the stop flag and 0 otherwise. The text does
    // not occur inside "DeadObject!return" or the device failure lines.
    EXPECT_EQ(log.count(std::string(kind.name) + " return"), GetParam().end == End::kStopFlag);
    EXPECT_EQ(holdsCallbackOf(kind), callbackKept);
    // Left out are the stop flag, where the event callback is unregistered as a whole, and grip,
    // whose callback has a worker of its own.
    if (GetParam().end != End::kStopFlag && !kind.grip()) {
        // A worker that ends by itself stops only itself; without a callback (dead client) the
        // others read on and drop what they read, silently.
        const size_t delivered = deliveries(kind);
        // Both other workers must be waiting in the device before the log is cleared, or a line
        // from their start could land in the log that is expected to stay empty.
        for (const KindInfo& other : kEventKinds) {
            if (other.kind != kind.kind) {
                ASSERT_TRUE(awaitInDevice(other)) << other.name;
            }
        }
        log.clear();
        for (const KindInfo& other : kEventKinds) {
            if (other.kind == kind.kind) continue;
            EXPECT_NE(tid(other), 0) << other.name;
            pushEvent(other, 9);
            EXPECT_TRUE(awaitTaken(other, 1)) << other.name << " did not read on";
        }
        // After a device failure the callback is still held, so the others may deliver and log.
        // Silence is expected only once the dead client is gone.
        if (GetParam().end == End::kDeadObject) {
            EXPECT_EQ(deliveries(kind), delivered);
            EXPECT_TRUE(log.lines().empty()) << ::testing::PrintToString(Describe(log.lines()));
        }
    }
}

std::vector<EndCase> AllEnds() {
    std::vector<EndCase> cases;
    for (const KindInfo& kind : kAllKinds) {
        // Four kinds times three ends gives 12 cases.
        for (End end : {End::kStopFlag, End::kDeviceFailure, End::kDeadObject}) {
            cases.push_back({kind, end});
        }
    }
    return cases;
}
INSTANTIATE_TEST_SUITE_P(Kinds, WorkerEndTest, ::testing::ValuesIn(AllEnds()), EndName);

class OtherFailureTest : public EventTest, public ::testing::WithParamInterface<KindInfo> {};

TEST_P(OtherFailureTest, IsIgnoredAndDeliveryGoesOn) {
    const KindInfo& kind = GetParam();
    ASSERT_EQ(registerFor(kind), 0);
    size_t n = 0;
    // STATUS_OK comes last, so its delivery shows that the worker survived all three failures
    // before it.
    for (binder_status_t answer :
         {STATUS_FAILED_TRANSACTION, STATUS_UNKNOWN_ERROR, STATUS_PERMISSION_DENIED, STATUS_OK}) {
        setAnswer(kind, answer);
        // Incremented before use, so the events are 1 to 4 and none is lost as event 0.
        pushEvent(kind, static_cast<int>(++n));
        // Waiting here keeps answer and event paired: the next answer is set only after this event
        // has reached the client.
        ASSERT_TRUE(awaitDeliveries(kind, n)) << "event " << n << " was not delivered";
    }
    EXPECT_NE(tid(kind), 0);
    EXPECT_TRUE(holdsCallbackOf(kind));
    EXPECT_FALSE(log.contains(std::string(kind.name) + " DeadObject!return"));
}

INSTANTIATE_TEST_SUITE_P(Kinds, OtherFailureTest, ::testing::ValuesIn(kAllKinds), KindName);

}  // namespace
}  // namespace tptest
