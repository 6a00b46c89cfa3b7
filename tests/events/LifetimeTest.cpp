// Destroying the service while workers and death notices may still be on their way: none of them
// may touch the object once its memory is returned.
#include "EventFixture.h"
#include "events/DeathLink.h"

namespace tptest {
namespace {

// A gate that a callback waits at until the test opens it.
class Latch {
  public:
    void open() {
        std::lock_guard<std::mutex> lock(mLock);
        mOpen = true;
        mChanged.notify_all();
    }
    bool wait() {
        std::unique_lock<std::mutex> lock(mLock);
        return mChanged.wait_for(lock, std::chrono::seconds(60), [&] { return mOpen; });
    }

  private:
    std::mutex mLock;
    std::condition_variable mChanged;
    bool mOpen = false;
};

TEST_F(EventTest, DestructionWaitsForWorkersWhoseStopSignalWasLost) {
    ASSERT_EQ(setCallback(client), 0);
    ASSERT_EQ(setGripCallback(gripClient), 0);
    ASSERT_TRUE(awaitEventWorkersInDevice());
    ASSERT_TRUE(awaitInDevice(kGripKind));
    const void* object = service.get();
    {
        // The stop routine's signals land before the device waits and are lost.
        ScopedSignals lost(SignalMode::kDrop);
        service.reset();
        EXPECT_EQ(gSends.load(), 4);
    }
    EXPECT_EQ(LiveWorkers::CountOf(object), 0u) << "a worker outlived the object";
    for (const KindInfo& kind : kAllKinds) {
        EXPECT_EQ(log.count(std::string(kind.name) + " return"), 1u) << kind.name;
    }
}

TEST_F(EventTest, DestructionWaitsForADeliveryInProgressAndSaysSoAfterASecond) {
    ASSERT_EQ(setGripCallback(gripClient), 0);
    Latch release;
    std::atomic<bool> inside{false};
    std::atomic<bool> returned{false};
    gripClient->setInside([&](const std::vector<int32_t>&) {
        inside = true;
        EXPECT_TRUE(release.wait());
        returned = true;
    });
    pushEvent(kGripKind, 1);
    ASSERT_TRUE(Eventually([&] { return inside.load(); })) << "no delivery began";
    const void* object = service.get();

    std::atomic<bool> destroyed{false};
    std::atomic<bool> returnedFirst{false};
    std::thread destroyer([&, doomed = std::move(service)]() mutable {
        doomed.reset();
        returnedFirst = returned.load();
        destroyed = true;
    });
    const std::string slow = "~ZvTouchscreen: 1 worker thread(s) still running after 1 s, waiting";
    EXPECT_TRUE(log.waitFor(slow)) << "no line about the slow stop";
    EXPECT_FALSE(destroyed.load()) << "the object went while its worker was delivering";
    release.open();
    destroyer.join();

    EXPECT_TRUE(returnedFirst.load());
    EXPECT_EQ(LiveWorkers::CountOf(object), 0u);
    EXPECT_EQ(countLine(kError, slow), 1u);
    EXPECT_EQ(log.count("TpGripDataWork return"), 1u);
}

TEST_F(EventTest, DestructionEndsEveryDeathLink) {
    ASSERT_EQ(setCallback(client), 0);
    ASSERT_EQ(setGripCallback(gripClient), 0);
    // A client that a worker found dead keeps its link until the object goes.
    client->setAnswer(STATUS_DEAD_OBJECT);
    pushEvent(kPollKind, 1);
    ASSERT_TRUE(ended(kPollKind));
    ASSERT_EQ(LinkCount(client), 1u);
    ASSERT_EQ(LinkCount(gripClient), 1u);

    service.reset();

    EXPECT_EQ(LinkCount(client), 0u);
    EXPECT_EQ(LinkCount(gripClient), 0u);
    log.clear();
    Die(client);
    Die(gripClient);
    EXPECT_TRUE(log.lines().empty()) << "a death notice reached the destroyed object";
}

// A death notice that is running when destruction begins (here it waits for mLock, held by a
// delivery) finishes against the live object; the destructor waits for it.
TEST_F(EventTest, DeathNoticeRunningDuringDestructionFinishesFirst) {
    ASSERT_EQ(setCallback(client), 0);
    ASSERT_TRUE(awaitEventWorkersInDevice());
    Latch release;
    std::atomic<bool> inside{false};
    client->setInside([&](const Delivery&) {
        inside = true;
        EXPECT_TRUE(release.wait());
    });
    Fake().touch.push({0, 1});
    ASSERT_TRUE(Eventually([&] { return inside.load(); })) << "no delivery began";
    std::shared_ptr<::aidl::vendor::zelvo::hardware::tp::DeathGate> gate =
            Peer::DeathGateOf(*service);
    const void* object = service.get();

    std::thread notice([this] { Die(client); });
    // The notice holds the gate once it is running against the object.
    ASSERT_TRUE(Eventually([&] {
        if (!gate->lock.try_lock()) return true;
        gate->lock.unlock();
        return false;
    })) << "the death notice did not start";
    std::thread destroyer([doomed = std::move(service)]() mutable { doomed.reset(); });
    // The stop routine has signalled the two pen workers out of their waits (they now wait for
    // mLock, as the notice does).
    ASSERT_TRUE(Eventually([&] {
        return Fake().pen[0].interruptions() == 1 && Fake().pen[1].interruptions() == 1;
    })) << "the stop routine did not run";

    release.open();
    notice.join();
    destroyer.join();

    EXPECT_EQ(log.count("tsCallbackThreadDied mPollThread and mMainPenFrepThread destroyed"), 1u);
    EXPECT_EQ(LiveWorkers::CountOf(object), 0u);
}

}  // namespace
}  // namespace tptest
