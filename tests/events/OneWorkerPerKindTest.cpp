// A registration that comes while a worker of an earlier registration is still alive. The old
// worker ends and leaves the new worker's thread id alone; an event that the device hands it
// before it ends is the device's, and goes to the client registered at that moment.
#include "EventFixture.h"

namespace tptest {
namespace {

enum class Stop {
    kUnregisterSignalLost,  // the stop flag is set but the signal never lands
    kClientDeath,           // the event death handler leaves SubPenFrepWork running
};

struct SupersedeCase {
    const char* label;
    bool grip;
    Stop stop;
    std::vector<KindInfo> survivors;  // kinds whose old worker is still alive at registration
};

// The line of a worker whose device read reports the interruption as a failure (-EINTR).
std::string InterruptedReadLine(const KindInfo& kind) {
    return kind.grip() ? "TpGripDataWork ts_get_grip_data err ret = -4" : kind.deviceFailureLine;
}

class OneWorkerPerKindTest : public EventTest, public ::testing::WithParamInterface<SupersedeCase> {
  protected:
    std::vector<KindInfo> kinds() {
        if (GetParam().grip) return {kGripKind};
        return {kPollKind, kMainPenKind, kSubPenKind};
    }
};

TEST_P(OneWorkerPerKindTest, NewRegistrationEndsTheOldWorker) {
    const SupersedeCase& c = GetParam();
    const std::vector<KindInfo> all = kinds();
    // As drivers do: the read that the new registration's signal interrupts fails.
    Fake().interruptedResult = -EINTR;
    ASSERT_EQ(registerFor(all[0]), 0);
    // One event per kind, so that each old worker's buffer holds it.
    size_t n = 0;
    for (const KindInfo& kind : all) {
        pushEvent(kind, 50 + static_cast<int>(n));
        ASSERT_TRUE(awaitDeliveries(kind, ++n)) << kind.name;
    }
    for (const KindInfo& kind : all) ASSERT_TRUE(awaitInDevice(kind)) << kind.name;
    std::vector<long> oldTids;
    for (const KindInfo& kind : c.survivors) oldTids.push_back(tid(kind));

    if (c.stop == Stop::kUnregisterSignalLost) {
        ScopedSignals lost(SignalMode::kDrop);
        ASSERT_EQ(unregisterFor(all[0]), 0);
    } else {
        Die(client);
        ASSERT_TRUE(ended(kPollKind));
        ASSERT_TRUE(ended(kMainPenKind));
    }
    for (size_t i = 0; i < c.survivors.size(); ++i) {
        ASSERT_EQ(tid(c.survivors[i]), oldTids[i]) << c.survivors[i].name << " is not alive";
    }

    auto next = ::ndk::SharedRefBase::make<TestCallback>();
    auto nextGrip = ::ndk::SharedRefBase::make<TestGripCallback>();
    ASSERT_EQ(c.grip ? setGripCallback(nextGrip) : setCallback(next), 0);
    std::vector<long> newTids;
    for (const KindInfo& kind : all) newTids.push_back(tid(kind));

    // The old workers end by themselves; exactly one worker of each kind stays.
    for (const KindInfo& kind : c.survivors) {
        ASSERT_TRUE(log.waitFor(InterruptedReadLine(kind)))
                << "the old " << kind.name << " did not end";
    }
    for (size_t i = 0; i < all.size(); ++i) {
        const KindInfo& kind = all[i];
        ASSERT_TRUE(Eventually([&] { return live(kind) == 1; })) << "not one " << kind.name;
        EXPECT_NE(newTids[i], 0) << kind.name;
        EXPECT_EQ(tid(kind), newTids[i]) << "the new " << kind.name << "'s thread id was changed";
    }

    // The new client gets exactly the new events, none of the old workers' buffers.
    for (const KindInfo& kind : all) pushEvent(kind, 70);
    const size_t fresh = all.size();
    if (c.grip) {
        ASSERT_TRUE(nextGrip->received.awaitCount(fresh));
        EXPECT_EQ(nextGrip->received.items(),
                  (std::vector<std::vector<int32_t>>{
                          std::vector<int32_t>(TOUCHSCREEN_GRIP_DATA_COUNT, 70)}));
    } else {
        ASSERT_TRUE(next->received.awaitCount(fresh));
        std::vector<Delivery> got = next->received.items();
        EXPECT_EQ(got.size(), fresh);
        for (const Delivery& d : got) EXPECT_EQ(d.event, 70) << "a stale event reached the client";
    }
    EXPECT_EQ(deliveries(all[0]), n) << "the old client received more";
}

INSTANTIATE_TEST_SUITE_P(
        Cases, OneWorkerPerKindTest,
        ::testing::Values(
                SupersedeCase{"EventAfterLostSignal",
                              false,
                              Stop::kUnregisterSignalLost,
                              {kPollKind, kMainPenKind, kSubPenKind}},
                SupersedeCase{
                        "GripAfterLostSignal", true, Stop::kUnregisterSignalLost, {kGripKind}},
                SupersedeCase{"EventAfterClientDeath", false, Stop::kClientDeath, {kSubPenKind}}),
        [](const auto& info) { return std::string(info.param.label); });

enum class Path {
    kDeadObjectOnAnotherChannel,  // that channel's worker drops the callback; the others wait on
    kClientDeath,                 // its handler's stop signal is lost
};

struct LateEventCase {
    const char* label;
    KindInfo kind;  // the kind whose old worker takes the event
    Path path;
    KindInfo deadChannel;  // for kDeadObjectOnAnotherChannel
};

void PrintTo(const LateEventCase& c, std::ostream* os) {
    *os << c.label;
}

class SupersededWorkerTest : public EventTest,
                             public ::testing::WithParamInterface<LateEventCase> {};

TEST_P(SupersededWorkerTest, HandsTheEventItTookToTheNewClient) {
    const LateEventCase& c = GetParam();
    const KindInfo& kind = c.kind;
    ASSERT_EQ(registerFor(kind), 0);
    ASSERT_TRUE(kind.grip() ? awaitInDevice(kind) : awaitEventWorkersInDevice());
    const long oldTid = tid(kind);

    if (c.path == Path::kDeadObjectOnAnotherChannel) {
        setAnswer(kind, STATUS_DEAD_OBJECT);
        pushEvent(c.deadChannel, 1);
        ASSERT_TRUE(ended(c.deadChannel)) << c.deadChannel.name;
        setAnswer(kind, STATUS_OK);
    } else if (kind.grip()) {
        ScopedSignals lost(SignalMode::kDrop);
        Die(gripClient);
    } else {
        // The handler stops the touch and main pen workers only.
        Die(client);
        ASSERT_TRUE(ended(kPollKind));
        ASSERT_TRUE(ended(kMainPenKind));
    }
    ASSERT_FALSE(holdsCallbackOf(kind));
    ASSERT_EQ(tid(kind), oldTid) << "the old " << kind.name << " is not alive";
    const size_t oldDeliveries = deliveries(kind);

    auto next = ::ndk::SharedRefBase::make<TestCallback>();
    auto nextGrip = ::ndk::SharedRefBase::make<TestGripCallback>();
    {
        // The new registration's signal to the old worker is lost: the old worker stays in the
        // device, the only one there, since the new one waits for it to leave.
        ScopedSignals lost(SignalMode::kDrop);
        ASSERT_EQ(kind.grip() ? setGripCallback(nextGrip) : setCallback(next), 0);
    }
    ASSERT_NE(tid(kind), oldTid);
    ASSERT_EQ(live(kind), 2u);
    pushEvent(kind, 70);
    ASSERT_TRUE(kind.grip() ? nextGrip->received.awaitCount(1) : next->received.awaitCount(1))
            << "the event that the old " << kind.name << " took did not reach the new client";
    ASSERT_TRUE(log.waitFor(std::string(kind.name) + " return"))
            << "the old " << kind.name << " did not end";
    ASSERT_TRUE(Eventually([&] {
        auto held = LiveWorkers::Lock();
        return !LiveWorkers::IsLiveLocked(oldTid);
    }));
    ASSERT_TRUE(awaitInDevice(kind)) << "the new " << kind.name << " does not read the device";
    pushEvent(kind, 71);

    if (kind.grip()) {
        ASSERT_TRUE(nextGrip->received.awaitCount(2));
        EXPECT_EQ(nextGrip->received.items(),
                  (std::vector<std::vector<int32_t>>{
                          std::vector<int32_t>(TOUCHSCREEN_GRIP_DATA_COUNT, 70),
                          std::vector<int32_t>(TOUCHSCREEN_GRIP_DATA_COUNT, 71)}));
    } else {
        ASSERT_TRUE(next->received.awaitCount(2));
        std::vector<int> events;
        for (const Delivery& d : next->received.items()) events.push_back(d.event);
        EXPECT_EQ(events, (std::vector<int>{70, 71}));
    }
    EXPECT_EQ(deliveries(kind), oldDeliveries) << "the old client received more";
    EXPECT_EQ(live(kind), 1u);
}

INSTANTIATE_TEST_SUITE_P(
        Cases, SupersededWorkerTest,
        ::testing::Values(LateEventCase{"TouchAfterDeadObjectOnMainPen", kPollKind,
                                        Path::kDeadObjectOnAnotherChannel, kMainPenKind},
                          LateEventCase{"MainPenAfterDeadObjectOnTouch", kMainPenKind,
                                        Path::kDeadObjectOnAnotherChannel, kPollKind},
                          LateEventCase{"SubPenAfterDeadObjectOnTouch", kSubPenKind,
                                        Path::kDeadObjectOnAnotherChannel, kPollKind},
                          LateEventCase{
                                  "SubPenAfterClientDeath", kSubPenKind, Path::kClientDeath, {}},
                          LateEventCase{"GripAfterClientDeath", kGripKind, Path::kClientDeath, {}}),
        [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace tptest
