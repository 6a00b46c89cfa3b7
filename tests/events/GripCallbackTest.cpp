// Registering and unregistering the grip data callback.
#include <optional>

#include "EventFixture.h"

namespace tptest {
namespace {

// The filter for linesAmong. It holds the lines of the other outcomes too, so that an unexpected
// one shows up in a comparison, and leaves out the worker's own lines, which arrive at any time
// from another thread. The 11 is EAGAIN.
const std::initializer_list<std::string> kGripRegistrationLines = {
        "Registering grip data callback",
        "callback not NULL, mTsGripCallbackThread = 0",
        "set grip data callback success",
        "there exist a callback, error",
        "callback is NULL\n",
        "mGripCallback not set yet, error",
        "mGripCallback is not NULL, kill the work thread",
        "hwTsSetGripCallback: KillThread failed",
        "hwTsSetGripCallback: unregister ok",
        "unlink to touchscreen",
        "RegisterGripCallbackThread: create tsGripCallbackThread failed 11",
};

TEST_F(EventTest, GripRegistrationStartsItsWorkerLinksTheClientAndRecordsItsPid) {
    {
        hostbinder::ScopedIncomingCall call(2468);
        ASSERT_EQ(setGripCallback(gripClient), 0);
    }
    EXPECT_EQ(linesAmong(kGripRegistrationLines),
              (std::vector<std::string>{"4 Registering grip data callback",
                                        "4 callback not NULL, mTsGripCallbackThread = 0",
                                        "4 set grip data callback success"}));
    EXPECT_TRUE(hasGripCallback());
    EXPECT_EQ(LinkCount(gripClient), 1u);
    EXPECT_EQ(LoadWord(Peer::GripCallbackPid(*service)), 2468);
    EXPECT_NE(Peer::GripDeathRecipient(*service), nullptr);
    EXPECT_NE(tid(kGripKind), 0);
    EXPECT_EQ(exitFlag(kGripKind), 0);
    EXPECT_EQ(liveWorkers(), 1u);  // the event path is untouched
    EXPECT_FALSE(hasCallback());
    EXPECT_TRUE(log.waitFor("TpGripDataWork called"));
}

// Active (worker running) and Stalled (worker ended on a read error) both refuse a second client.
class GripRefusalTest : public EventTest, public ::testing::WithParamInterface<bool> {};

// The held callback decides, not the worker: a stalled registration has thread id 0 and is refused
// all the same.
TEST_P(GripRefusalTest, RegistrationWhileACallbackIsHeldIsRefused) {
    const bool stalled = GetParam();
    ASSERT_EQ(setGripCallback(gripClient), 0);
    if (stalled) {
        pushFailure(kGripKind, -5);
        ASSERT_TRUE(ended(kGripKind));
    } else {
        // Once the worker waits in the device it has nothing more to log, which the comparison of
        // the whole log below depends on.
        ASSERT_TRUE(awaitInDevice(kGripKind));
    }
    // 0 when stalled, otherwise the id of the running worker. It appears in the expected line and
    // must be unchanged after the refusal.
    const long before = tid(kGripKind);
    auto second = ::ndk::SharedRefBase::make<TestGripCallback>();
    log.clear();

    EXPECT_EQ(setGripCallback(second), 1);

    EXPECT_EQ(Describe(log.lines()),
              (std::vector<std::string>{
                      "4 Registering grip data callback",
                      "4 callback not NULL, mTsGripCallbackThread = " + std::to_string(before),
                      "6 there exist a callback, error"}));
    EXPECT_EQ(tid(kGripKind), before);
    EXPECT_EQ(liveWorkers(), stalled ? 0u : 1u);
    // The refused client must not stay linked, or its death would be reported for a registration
    // it never had.
    EXPECT_EQ(LinkCount(second), 0u);
    // Only a running worker can show that frames still go to the first client; when stalled,
    // nobody reads the device.
    if (!stalled) {
        pushEvent(kGripKind, 4);
        ASSERT_TRUE(gripClient->received.awaitCount(1)) << "the first client lost its frames";
        EXPECT_EQ(second->received.size(), 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(States, GripRefusalTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Stalled" : "Active"; });

// One state before unregistering and its outcome. The lines are those expected between the kill
// line and the unlink line.
struct GripUnregisterCase {
    const char* label;
    bool stalled;
    bool signalFails;
    int32_t out;
    std::vector<std::string> lines;
};

class GripUnregisterTest : public EventTest,
                           public ::testing::WithParamInterface<GripUnregisterCase> {};

TEST_P(GripUnregisterTest, UnlinksAndDropsTheCallback) {
    const GripUnregisterCase& c = GetParam();
    ASSERT_EQ(setGripCallback(gripClient), 0);
    if (c.stalled) {
        pushFailure(kGripKind, -5);
        ASSERT_TRUE(ended(kGripKind));
    }
    // A stalled worker has already left, so waiting for it in the device would time out.
    ASSERT_TRUE(c.stalled || awaitInDevice(kGripKind));
    // Optional, so that the signal seam is replaced in the failing case alone. It is restored when
    // the test body returns, before TearDown, where the service needs a working signal to stop the
    // worker.
    std::optional<ScopedSignals> signals;
    // With no thread ids given, every send fails.
    if (c.signalFails) signals.emplace(SignalMode::kFail);
    log.clear();

    EXPECT_EQ(setGripCallback(nullptr), c.out);

    std::vector<std::string> expected = {"4 Registering grip data callback", "4 callback is NULL\n",
                                         "4 mGripCallback is not NULL, kill the work thread"};
    expected.insert(expected.end(), c.lines.begin(), c.lines.end());
    expected.push_back("4 unlink to touchscreen");
    EXPECT_EQ(linesAmong(kGripRegistrationLines), expected);
    // These checks hold for the failing signal as well: the call returns 1, yet the callback is
    // dropped, the client unlinked and the exit flag set.
    EXPECT_FALSE(hasGripCallback());
    EXPECT_EQ(LinkCount(gripClient), 0u);
    EXPECT_EQ(exitFlag(kGripKind), 1);
    // After a failed signal the worker may still be waiting in the device, so its end cannot be
    // awaited here.
    if (!c.signalFails) {
        EXPECT_TRUE(ended(kGripKind)) << "the grip worker was not stopped";
        // A stalled worker left through its read error before the log was cleared, so it writes no
        // stop line.
        EXPECT_EQ(log.count("TpGripDataWork return"), c.stalled ? 0u : 1u);
    }
}

INSTANTIATE_TEST_SUITE_P(
        Cases, GripUnregisterTest,
        ::testing::Values(
                GripUnregisterCase{
                        "Active", false, false, 0, {"4 hwTsSetGripCallback: unregister ok"}},
                GripUnregisterCase{
                        "Stalled", true, false, 0, {"4 hwTsSetGripCallback: unregister ok"}},
                GripUnregisterCase{"SignalFails",
                                   false,
                                   true,
                                   1,
                                   {"6 hwTsSetGripCallback: KillThread failed"}}),
        [](const auto& info) { return std::string(info.param.label); });

TEST_F(EventTest, GripUnregistrationWithoutACallbackIsRefused) {
    // The second round registers and unregisters first, so the refusal must also hold when an
    // earlier registration has been undone.
    for (bool registeredBefore : {false, true}) {
        SCOPED_TRACE(registeredBefore);
        if (registeredBefore) {
            ASSERT_EQ(setGripCallback(gripClient), 0);
            ASSERT_EQ(setGripCallback(nullptr), 0);
        }
        log.clear();

        EXPECT_EQ(setGripCallback(nullptr), 1);

        EXPECT_EQ(linesAmong(kGripRegistrationLines),
                  (std::vector<std::string>{"4 Registering grip data callback",
                                            "4 callback is NULL\n",
                                            "6 mGripCallback not set yet, error"}));
    }
}

TEST_F(EventTest, GripWorkerCreationFailureLeavesNothingBehind) {
    {
        ScopedFailingCreate create(1);
        EXPECT_EQ(setGripCallback(gripClient), 1);
    }
    // The error number that the creation returned (EAGAIN), not errno (EPERM).
    EXPECT_EQ(linesAmong(kGripRegistrationLines),
              (std::vector<std::string>{
                      "4 Registering grip data callback",
                      "4 callback not NULL, mTsGripCallbackThread = 0",
                      "6 RegisterGripCallbackThread: create tsGripCallbackThread failed 11"}));
    EXPECT_FALSE(hasGripCallback());
    EXPECT_EQ(LinkCount(gripClient), 0u);
    EXPECT_EQ(Peer::GripDeathRecipient(*service), nullptr);
    EXPECT_EQ(exitFlag(kGripKind), 0);
    EXPECT_EQ(tid(kGripKind), 0);

    EXPECT_EQ(setGripCallback(gripClient), 0);
    EXPECT_EQ(live(kGripKind), 1u);
    pushEvent(kGripKind, 6);
    EXPECT_TRUE(gripClient->received.awaitCount(1)) << "no frame after the second registration";
}

}  // namespace
}  // namespace tptest
