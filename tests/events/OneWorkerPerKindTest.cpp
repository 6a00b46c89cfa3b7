// A registration that comes while a worker of an earlier registration is still alive: the old
// worker must end at once, deliver nothing (its interrupted read returns 0 with the previous
// event still in its buffer), and leave the new worker's thread id alone.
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

class OneWorkerPerKindTest : public EventTest, public ::testing::WithParamInterface<SupersedeCase> {
  protected:
    std::vector<KindInfo> kinds() {
        if (GetParam().grip) return {kGripKind};
        return {kPollKind, kMainPenKind, kSubPenKind};
    }
};

TEST_P(OneWorkerPerKindTest, NewRegistrationEndsTheOldWorkerWhichDeliversNothing) {
    const SupersedeCase& c = GetParam();
    const std::vector<KindInfo> all = kinds();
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
        ASSERT_TRUE(log.waitFor(std::string(kind.name) + " return"))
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
                  (std::vector<std::vector<int32_t>>{std::vector<int32_t>(53, 70)}));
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

}  // namespace
}  // namespace tptest
