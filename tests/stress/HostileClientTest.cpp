// Clients that misbehave: a callback that blocks for a long time inside a delivery.
#include <android/binder_interface_utils.h>
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "stress/EveryCommand.h"
#include "support/ServiceFixture.h"
#include "support/TestCallbacks.h"

namespace tptest {
namespace {

// Held shut until opened; tells when the first thread came in.
class Gate {
  public:
    // Waiting releases mLock, so awaitEntered() and open() can get in meanwhile. Both flags stay
    // set once set: a callback that arrives after open() passes straight through.
    void enterAndWait() {
        std::unique_lock<std::mutex> lock(mLock);
        mEntered = true;
        mChanged.notify_all();
        mChanged.wait(lock, [this] { return mOpen; });
    }
    // The predicate also covers a callback that came in before this call. After 30 seconds the
    // answer is false, so a delivery that never comes fails the test instead of hanging it.
    bool awaitEntered() {
        std::unique_lock<std::mutex> lock(mLock);
        return mChanged.wait_for(lock, std::chrono::seconds(30), [this] { return mEntered; });
    }
    void open() {
        std::lock_guard<std::mutex> lock(mLock);
        mOpen = true;
        mChanged.notify_all();
    }

  private:
    std::mutex mLock;
    std::condition_variable mChanged;
    bool mEntered = false;
    bool mOpen = false;
};

enum class Blocks { kTouch, kPen, kGrip };

class BlockingCallbackTest : public ServiceTest, public ::testing::WithParamInterface<Blocks> {
  protected:
    // The gate opens first because an ASSERT can leave the test body before its own open(), with a
    // worker still held in the callback. A second open() changes nothing.
    void TearDown() override {
        gate.open();
        ServiceTest::TearDown();
    }
    Gate gate;
};

// The delivering worker holds mLock while the callback runs: commands, which take no lock, keep
// answering; a registration call waits for the callback and then completes.
TEST_P(BlockingCallbackTest, CommandsKeepAnsweringWhileACallbackBlocks) {
    auto callback = ::ndk::SharedRefBase::make<TestCallback>();
    auto gripCallback = ::ndk::SharedRefBase::make<TestGripCallback>();
    callback->setInside([this](const Delivery&) { gate.enterAndWait(); });
    gripCallback->setInside([this](const std::vector<int32_t>&) { gate.enterAndWait(); });
    // Starts at 1 so that the 0 checked below can only have been written by the registration.
    int32_t out = 1;
    const bool grip = GetParam() == Blocks::kGrip;
    if (grip) {
        service->hwTsSetGripCallback(gripCallback, &out);
        ASSERT_EQ(out, 0);
        Fake().grip.push({0, {1, 2, 3}});
    } else {
        service->hwTsSetCallback(callback, &out);
        ASSERT_EQ(out, 0);
        if (GetParam() == Blocks::kTouch) {
            Fake().touch.push({0, 5, true});
        } else {
            Fake().pen[0].push({0, 5, 6, "pen", true});
        }
    }
    // Without this wait the rounds below could run before the worker is inside the callback and
    // would prove nothing.
    ASSERT_TRUE(gate.awaitEntered());

    for (int round = 0; round < 3; ++round) {
        size_t before = Fake().callCount();
        PlainArgs args;
        CommandOutcome outcome = CallEveryCommand(*service, args);
        EXPECT_EQ(outcome.calls, kCommandCount);
        EXPECT_EQ(outcome.notOk, 0);
        // With 21 commands the count must rise by exactly 21: each command reaches the device once
        // and none is put off until the callback returns.
        EXPECT_EQ(Fake().callCount(), before + kCommandCount);
    }

    // Unregistration from another thread completes once the callback returns.
    int32_t unregistered = 1;
    // This call waits for the callback, and the callback waits for the gate. Made on the test's
    // own thread it would never return, and gate.open() below would not be reached.
    std::thread unregister([&] {
        if (grip) {
            service->hwTsSetGripCallback(nullptr, &unregistered);
        } else {
            service->hwTsSetCallback(nullptr, &unregistered);
        }
    });
    gate.open();
    unregister.join();
    EXPECT_EQ(unregistered, 0);
    // One event was pushed, so exactly one delivery is expected: unregistering during it neither
    // drops nor repeats it.
    EXPECT_EQ(grip ? gripCallback->received.size() : callback->received.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Callbacks, BlockingCallbackTest,
                         ::testing::Values(Blocks::kTouch, Blocks::kPen, Blocks::kGrip),
                         [](const ::testing::TestParamInfo<Blocks>& info) {
                             switch (info.param) {
                                 case Blocks::kTouch:
                                     return "OnEvent";
                                 case Blocks::kPen:
                                     return "OnPenFrepEvent";
                                 case Blocks::kGrip:
                                     return "OnGripData";
                             }
                             return "Unknown";
                         });

}  // namespace
}  // namespace tptest
