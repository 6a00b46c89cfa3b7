// Registering and unregistering the touch and pen event callback.
#include <optional>

#include "EventFixture.h"

namespace tptest {
namespace {

// Registers and unregisters the event client and checks the returned value, the log, the three
// workers and the death link after each step. A callback registers and a null one unregisters,
// with 0 for success and 1 for a refusal or failure. Further cases make signals, the device or
// thread creation fail and check which parts are still carried out or rolled back. The list holds
// the lines written on the registering path; linesAmong picks them out in log order, so lines that
// the workers write from their own threads do not disturb the comparison.
const std::initializer_list<std::string> kRegistrationLines = {
        "registering callback",
        "callback not NULL,mPollThread = 0",
        "set callback success",
        "there exist a callback, error",
        "callback is NULL\n",
        "mCallback not set yet, error",
        "mCallback is not NULL, kill the work thread",
        "kill mPollThread fail",
        "kill mMainPenFrepThread fail",
        "kill mSubPenFrepThread fail",
        "unlink to touchscreen",
        "hwTsSetCallback: unregister ok",
};

TEST_F(EventTest, RegistrationStartsThreeWorkersLinksTheClientAndRecordsItsPid) {
    {
        hostbinder::ScopedIncomingCall call(4321);
        ASSERT_EQ(setCallback(client), 0);
    }
    EXPECT_EQ(linesAmong(kRegistrationLines),
              (std::vector<std::string>{"4 registering callback",
                                        "4 callback not NULL,mPollThread = 0",
                                        "4 set callback success"}));
    EXPECT_TRUE(hasCallback());
    EXPECT_EQ(LinkCount(client), 1u);
    EXPECT_EQ(LoadWord(Peer::CallbackPid(*service)), 4321);
    EXPECT_NE(Peer::DeathRecipient(*service), nullptr);
    for (const KindInfo& kind : kEventKinds) {
        EXPECT_NE(tid(kind), 0) << kind.name;
        EXPECT_EQ(exitFlag(kind), 0) << kind.name;
        EXPECT_EQ(live(kind), 1u) << kind.name;
    }
    EXPECT_TRUE(log.waitFor("in work thread"));
    EXPECT_TRUE(log.waitFor("MainPenFrepWork called"));
    EXPECT_TRUE(log.waitFor("SubPenFrepWork called"));
}

TEST_F(EventTest, RegistrationWhileACallbackIsHeldIsRefusedAndChangesNothing) {
    ASSERT_EQ(setCallback(client), 0);
    // The whole log is compared below, without picking lines, so the workers' starting lines must
    // be written before the clear.
    ASSERT_TRUE(awaitEventWorkersInDevice());
    const long poll = tid(kPollKind);
    const long mainPen = tid(kMainPenKind);
    const long subPen = tid(kSubPenKind);
    auto second = ::ndk::SharedRefBase::make<TestCallback>();
    log.clear();

    EXPECT_EQ(setCallback(second), 1);

    // The second line shows the id of the running poll worker, where a first registration shows 0.
    EXPECT_EQ(Describe(log.lines()),
              (std::vector<std::string>{"4 registering callback",
                                        "4 callback not NULL,mPollThread = " + std::to_string(poll),
                                        "6 there exist a callback, error"}));
    EXPECT_EQ(tid(kPollKind), poll);
    EXPECT_EQ(tid(kMainPenKind), mainPen);
    EXPECT_EQ(tid(kSubPenKind), subPen);
    EXPECT_EQ(liveWorkers(), 3u);
    EXPECT_EQ(LinkCount(second), 0u);
    // The first client keeps its events.
    Fake().touch.push({0, 3});
    ASSERT_TRUE(client->received.awaitCount(1));
    // Looked at after the first client has its event, so the delivery has taken place and a
    // misdirected one could be seen.
    EXPECT_EQ(second->received.size(), 0u);
}

// A null callback stops all three workers. The log order shows the stop before the unlinking, and
// the absence of "kill" failure lines shows that each signal went out.
TEST_F(EventTest, UnregistrationStopsTheWorkersUnlinksAndDropsTheCallback) {
    ASSERT_EQ(setCallback(client), 0);
    log.clear();

    EXPECT_EQ(setCallback(nullptr), 0);

    EXPECT_EQ(linesAmong(kRegistrationLines),
              (std::vector<std::string>{"4 registering callback", "4 callback is NULL\n",
                                        "4 mCallback is not NULL, kill the work thread",
                                        "4 unlink to touchscreen",
                                        "4 hwTsSetCallback: unregister ok"}));
    EXPECT_FALSE(hasCallback());
    EXPECT_EQ(LinkCount(client), 0u);
    for (const KindInfo& kind : kEventKinds) {
        // The flag stays 1 after the worker has ended; it goes back to 0 with a later
        // registration.
        EXPECT_EQ(exitFlag(kind), 1) << kind.name;
        EXPECT_TRUE(ended(kind)) << kind.name << " did not end";
        EXPECT_EQ(countLine(kInfo, std::string(kind.name) + " return"), 1u) << kind.name;
    }
}

TEST_F(EventTest, UnregistrationWithoutACallbackIsRefused) {
    // Having never registered and having already unregistered must look the same to the client:
    // result 1 and one error line.
    for (bool registeredBefore : {false, true}) {
        SCOPED_TRACE(registeredBefore);
        if (registeredBefore) {
            ASSERT_EQ(setCallback(client), 0);
            ASSERT_EQ(setCallback(nullptr), 0);
        }
        log.clear();

        EXPECT_EQ(setCallback(nullptr), 1);

        EXPECT_EQ(linesAmong(kRegistrationLines),
                  (std::vector<std::string>{"4 registering callback", "4 callback is NULL\n",
                                            "6 mCallback not set yet, error"}));
    }
}

// Unregistration makes all three KillThread calls whatever the earlier ones gave, and still
// unlinks and drops the callback when one of them failed.
struct KillFailureCase {
    const char* label;
    // The workers whose signals fail; the others are signalled as usual.
    std::vector<KindInfo> failing;
    std::vector<std::string> lines;
};

class UnregisterKillFailureTest : public EventTest,
                                  public ::testing::WithParamInterface<KillFailureCase> {};

TEST_P(UnregisterKillFailureTest, SetsOutToOneAndStillCompletes) {
    ASSERT_EQ(setCallback(client), 0);
    // The ids picked below must belong to running workers, and a worker that is already waiting in
    // the device needs the signal to come out.
    ASSERT_TRUE(awaitEventWorkersInDevice());
    std::vector<long> failingTids;
    for (const KindInfo& kind : GetParam().failing) failingTids.push_back(tid(kind));
    // Limited to the listed ids: in the Poll case the signal to the poll worker fails while those
    // to both pen workers get through.
    ScopedSignals signals(SignalMode::kFail, failingTids);
    log.clear();

    // The 1 reports a failed signal and not a refused request: the checks below find the client
    // unregistered all the same.
    EXPECT_EQ(setCallback(nullptr), 1);

    std::vector<std::string> expected = {"4 registering callback", "4 callback is NULL\n",
                                         "4 mCallback is not NULL, kill the work thread"};
    // The added lines belong between the start of the stopping and the unlinking, which is where
    // the expected list has its end at this point.
    expected.insert(expected.end(), GetParam().lines.begin(), GetParam().lines.end());
    expected.push_back("4 unlink to touchscreen");
    EXPECT_EQ(linesAmong(kRegistrationLines), expected);
    EXPECT_FALSE(hasCallback());
    EXPECT_EQ(LinkCount(client), 0u);
    for (const KindInfo& kind : kEventKinds) {
        // Holds for the failing workers as well, because the flag is set whether or not the signal
        // succeeds.
        EXPECT_EQ(exitFlag(kind), 1) << kind.name;
        bool failed = false;
        for (const KindInfo& f : GetParam().failing) failed = failed || f.kind == kind.kind;
        // The workers that were signalled end; the others wait on until the object goes.
        if (!failed) {
            EXPECT_TRUE(ended(kind)) << kind.name << " was not stopped";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
        Cases, UnregisterKillFailureTest,
        ::testing::Values(
                KillFailureCase{"Poll", {kPollKind}, {"4 kill mPollThread fail"}},
                KillFailureCase{"SubPen", {kSubPenKind}, {"4 kill mSubPenFrepThread fail"}},
                KillFailureCase{"All",
                                {kPollKind, kMainPenKind, kSubPenKind},
                                {"4 kill mPollThread fail", "4 kill mMainPenFrepThread fail",
                                 "4 kill mSubPenFrepThread fail"}}),
        [](const auto& info) { return std::string(info.param.label); });

// Whether a client is registered depends on the callback held and not on living workers. A worker
// that ends on a device failure leaves callback and link alone, and it takes an unregistration to
// clear them.
TEST_F(EventTest, WorkersEndedByDeviceFailuresLeaveTheRegistrationInPlace) {
    ASSERT_EQ(setCallback(client), 0);
    for (const KindInfo& kind : kEventKinds) pushFailure(kind, -5);
    // All three must be gone before the unregistration, so that their ids are 0 and KillThread has
    // nothing to signal.
    for (const KindInfo& kind : kEventKinds) ASSERT_TRUE(ended(kind)) << kind.name;

    // Still registered: a new client is refused until this one unregisters.
    EXPECT_EQ(setCallback(::ndk::SharedRefBase::make<TestCallback>()), 1);
    log.clear();
    EXPECT_EQ(setCallback(nullptr), 0);
    // One line per worker. A thread id of 0 counts as already stopped and not as a failure, so the
    // unregistration still returns 0.
    EXPECT_EQ(countLine(kInfo, "KillThread tid is 0, return"), 3u);
    EXPECT_EQ(countLine(kInfo, "hwTsSetCallback: unregister ok"), 1u);
    EXPECT_EQ(LinkCount(client), 0u);
}

// A worker that cannot be created: the message carries the error number that the creation
// returned (EAGAIN, 11, while errno holds EPERM), the workers already started are stopped, and
// nothing is registered or linked.
struct CreateFailureCase {
    // Counts creations from 1: 1 is the poll worker, 2 the main pen, 3 the sub pen.
    int failAt;
    // True makes the signals of the rollback fail too, so the workers already started stay in
    // their device waits.
    bool signalsFail;
    std::vector<std::string> lines;
};

class CreateFailureTest : public EventTest,
                          public ::testing::WithParamInterface<CreateFailureCase> {};

TEST_P(CreateFailureTest, RollsBackAndALaterRegistrationStartsAfresh) {
    const CreateFailureCase& c = GetParam();
    {
        ScopedFailingCreate create(c.failAt);
        std::optional<ScopedSignals> signals;
        if (c.signalsFail) signals.emplace(SignalMode::kFail);
        EXPECT_EQ(setCallback(client), 1);
    }
    std::vector<std::string> errors;
    for (const LogLine& line : log.lines()) {
        if (line.priority == kError) errors.push_back(WithoutTids(line.text));
    }
    EXPECT_EQ(errors, c.lines);
    EXPECT_FALSE(log.contains("set callback success"));
    EXPECT_FALSE(hasCallback());
    EXPECT_EQ(LinkCount(client), 0u);
    EXPECT_EQ(Peer::DeathRecipient(*service), nullptr);
    // Flags of the started kinds are 1; the kind that failed keeps 0; later kinds are untouched.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(exitFlag(kEventKinds[i]), i + 1 < c.failAt ? 1 : 0) << kEventKinds[i].name;
    }
    if (!c.signalsFail) {
        EXPECT_TRUE(Eventually([&] { return liveWorkers() == 0; }))
                << "a worker started before the failure was not stopped";
    }

    EXPECT_EQ(setCallback(client), 0);
    for (const KindInfo& kind : kEventKinds) {
        EXPECT_TRUE(Eventually([&] { return live(kind) == 1; })) << "not one " << kind.name;
    }
    EXPECT_EQ(LinkCount(client), 1u);
}

INSTANTIATE_TEST_SUITE_P(
        Cases, CreateFailureTest,
        ::testing::Values(
                CreateFailureCase{
                        1, false, {"RegisterCallbackThread: create pollThread failed 11"}},
                CreateFailureCase{
                        2, false, {"RegisterCallbackThread: create mainPenFrepThread failed 11"}},
                CreateFailureCase{
                        3, false, {"RegisterCallbackThread: create subPenFrepThread failed 11"}},
                CreateFailureCase{3,
                                  true,
                                  {"RegisterCallbackThread: create subPenFrepThread failed 11",
                                   "KillThread kill tid = N error",
                                   "RegisterCallbackThread: kill pollThread failed",
                                   "KillThread kill tid = N error",
                                   "RegisterCallbackThread: kill mainPenFrepThread failed"}}),
        [](const auto& info) {
            // Gives At1, At2, At3 and At3_SignalsFail; without the suffix the two cases that fail
            // at 3 would share a name.
            return "At" + std::to_string(info.param.failAt) +
                   (info.param.signalsFail ? "_SignalsFail" : "");
        });

}  // namespace
}  // namespace tptest
