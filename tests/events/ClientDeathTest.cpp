// The death of a client: what the handlers stop and print, and notices that must change nothing.
#include <unistd.h>

#include <optional>

#include "EventFixture.h"

namespace tptest {
namespace {

using ::aidl::vendor::zelvo::hardware::tp::tsCallbackThreadDied;
using ::aidl::vendor::zelvo::hardware::tp::tsGripCallbackThreadDied;

// Registers the kind's client as the binder caller pid, or outside any incoming call (pid < 0),
// where the caller's pid is this process's own.
int32_t RegisterAs(int pid, const std::function<int32_t()>& registration) {
    if (pid < 0) return registration();
    // The object needs a name: a temporary would be destroyed at the end of this statement, and
    // the registration would then run outside the incoming call.
    hostbinder::ScopedIncomingCall call(pid);
    return registration();
}

struct DeathCase {
    // True picks the grip client with its one worker, false the event client with its poll, main
    // pen and sub pen workers.
    bool grip;
    int pid;  // < 0: no incoming call, recorded as this process's pid
};

class ClientDeathTest : public EventTest, public ::testing::WithParamInterface<DeathCase> {
  protected:
    const KindInfo& kind() { return GetParam().grip ? kGripKind : kPollKind; }
    // Two returns instead of a conditional expression, because the two client pointers have
    // unrelated types and each must convert to the common interface pointer by itself.
    std::shared_ptr<::ndk::ICInterface> clientOf() {
        if (GetParam().grip) return gripClient;
        return client;
    }
};

// Follows one death from the notice to a fresh registration, for both kinds of client. The log is
// compared right after Die without waiting, so the test relies on the handler having run by the
// time Die returns.
TEST_P(ClientDeathTest, HandlerPrintsTheRecordedPidStopsTheWorkersAndDropsTheCallback) {
    const bool grip = GetParam().grip;
    ASSERT_EQ(RegisterAs(GetParam().pid, [&] { return registerFor(kind()); }), 0);
    // Noted before the death, to tell later that the sub pen worker is still the same one and not
    // a replacement.
    const long subPen = tid(kSubPenKind);
    log.clear();

    Die(clientOf());

    // The recorded pid is what the handler prints as the cookie: 4321 for the incoming call, this
    // process's own pid for -1.
    const std::string pid = std::to_string(GetParam().pid < 0 ? getpid() : GetParam().pid);
    const std::string stopped = grip ? "tsGripCallbackThreadDied mTsGripCallbackThread destroyed"
                                     : "tsCallbackThreadDied mPollThread and "
                                       "mMainPenFrepThread destroyed";
    // The leading 4 is Android's info priority. Just these two texts are picked out, so lines that
    // the stopping workers write in between do not matter, but the cookie line must come first.
    EXPECT_EQ(linesAmong({"serviceDied, cookie is " + pid, stopped}),
              (std::vector<std::string>{"4 serviceDied, cookie is " + pid, "4 " + stopped}));
    EXPECT_FALSE(holdsCallbackOf(kind()));
    if (grip) {
        EXPECT_TRUE(ended(kGripKind)) << "the grip worker was not stopped";
    } else {
        EXPECT_TRUE(ended(kPollKind)) << "PollWork was not stopped";
        EXPECT_TRUE(ended(kMainPenKind)) << "MainPenFrepWork was not stopped";
        // The handler leaves the sub pen worker running.
        EXPECT_EQ(exitFlag(kSubPenKind), 0);
        // Together with the flag of 0 and the live count of 1 this shows that the worker was
        // neither stopped nor restarted.
        EXPECT_EQ(tid(kSubPenKind), subPen);
        EXPECT_EQ(live(kSubPenKind), 1u);
    }
    // The registration is gone: unregistering is refused, registering again succeeds.
    EXPECT_EQ(unregisterFor(kind()), 1);
    EXPECT_TRUE(log.contains(grip ? "mGripCallback not set yet, error"
                                  : "mCallback not set yet, error"));
    // In the event case this registration has to succeed although the sub pen worker of the dead
    // client's registration was left running.
    EXPECT_EQ(registerFor(kind()), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, ClientDeathTest,
                         ::testing::Values(DeathCase{false, 4321}, DeathCase{false, -1},
                                           DeathCase{true, 4321}, DeathCase{true, -1}),
                         [](const auto& info) {
                             // Yields names such as Event_Pid and Grip_NoIncomingCall; GoogleTest
                             // requires them to differ within the suite.
                             return std::string(info.param.grip ? "Grip" : "Event") +
                                    (info.param.pid < 0 ? "_NoIncomingCall" : "_Pid");
                         });

TEST_F(EventTest, DeathNoticeWithANullCookieDoesNothing) {
    ASSERT_EQ(setCallback(client), 0);
    ASSERT_EQ(setGripCallback(gripClient), 0);
    // Workers log when they start. Waiting until they are in their device calls keeps those lines
    // from landing after the clear and spoiling the check for an empty log.
    ASSERT_TRUE(awaitEventWorkersInDevice());
    ASSERT_TRUE(awaitInDevice(kGripKind));
    log.clear();

    // The handlers are called directly with both registrations in place, so a handler that acted
    // despite the null cookie would have something to stop and drop.
    tsCallbackThreadDied(nullptr);
    tsGripCallbackThreadDied(nullptr);

    EXPECT_TRUE(log.lines().empty());
    EXPECT_TRUE(hasCallback());
    EXPECT_TRUE(hasGripCallback());
    for (const KindInfo& kind : kAllKinds) EXPECT_EQ(exitFlag(kind), 0) << kind.name;
}

class RecipientReuseTest : public EventTest, public ::testing::WithParamInterface<bool> {};

TEST_P(RecipientReuseTest, IsCreatedOnceAcrossRegisterUnregisterRegister) {
    const KindInfo& kind = GetParam() ? kGripKind : kPollKind;
    auto recipient = [&] {
        return GetParam() ? Peer::GripDeathRecipient(*service) : Peer::DeathRecipient(*service);
    };
    std::shared_ptr<::ndk::ICInterface> first =
            GetParam() ? std::shared_ptr<::ndk::ICInterface>(gripClient) : client;
    ASSERT_EQ(RegisterAs(111, [&] { return registerFor(kind); }), 0);
    AIBinder_DeathRecipient* created = recipient();
    ASSERT_NE(created, nullptr);
    ASSERT_EQ(unregisterFor(kind), 0);
    // A new client of the same kind registers from another process.
    std::shared_ptr<::ndk::ICInterface> second;
    if (GetParam()) {
        auto grip = ::ndk::SharedRefBase::make<TestGripCallback>();
        ASSERT_EQ(RegisterAs(222, [&] { return setGripCallback(grip); }), 0);
        second = grip;
    } else {
        auto event = ::ndk::SharedRefBase::make<TestCallback>();
        ASSERT_EQ(RegisterAs(222, [&] { return setCallback(event); }), 0);
        second = event;
    }

    EXPECT_EQ(recipient(), created);
    EXPECT_EQ(LinkCount(first), 0u);
    EXPECT_EQ(LinkCount(second), 1u);
    log.clear();
    Die(first);  // unlinked: no notice
    EXPECT_FALSE(log.contains("serviceDied, cookie is 111"));
    Die(second);
    EXPECT_EQ(log.count("serviceDied, cookie is 222"), 1u);
    EXPECT_FALSE(holdsCallbackOf(kind));
}

INSTANTIATE_TEST_SUITE_P(Kinds, RecipientReuseTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Grip" : "Event"; });

// The event handler signals PollWork first and gives up on further signals when that fails.
// Setting the exit flags and dropping the callback do not depend on it.
TEST_F(EventTest, EventDeathHandlerThatCannotSignalPollWorkLeavesTheMainPenUnsignalled) {
    ASSERT_EQ(setCallback(client), 0);
    ASSERT_TRUE(awaitEventWorkersInDevice());
    // Both ids are read while the workers run, because the failure line names both, even though
    // just one signal was tried.
    const long poll = tid(kPollKind);
    const long mainPen = tid(kMainPenKind);
    {
        ScopedSignals signals(SignalMode::kFail);
        Die(client);
        EXPECT_EQ(gSends.load(), 1);  // PollWork only
    }
    EXPECT_EQ(countLine(kError,
                        "tsCallbackThreadDied kill pthread mPollThread = " + std::to_string(poll) +
                                ", mMainPenFrepThread = " + std::to_string(mainPen) + " failed"),
              1u);
    // The main pen worker is told to stop through its flag although no signal was sent to end its
    // device wait.
    EXPECT_EQ(exitFlag(kMainPenKind), 1);
    EXPECT_FALSE(hasCallback());
}

// A failed signal is reported with the worker's id, yet the dead client's callback must not stay
// behind, or it would block the next registration.
TEST_F(EventTest, GripDeathHandlerThatCannotSignalTheWorkerStillDropsTheCallback) {
    ASSERT_EQ(setGripCallback(gripClient), 0);
    ASSERT_TRUE(awaitInDevice(kGripKind));
    const long grip = tid(kGripKind);
    {
        ScopedSignals signals(SignalMode::kFail);
        Die(gripClient);
    }
    EXPECT_EQ(countLine(kError, "tsGripCallbackThreadDied kill pthread mTsGripCallbackThread = " +
                                        std::to_string(grip)),
              1u);
    EXPECT_FALSE(hasGripCallback());
}

// The unlink members, called with a callback: only that callback's link ends. Given one that is
// not the registered callback, the registration keeps its link, so that its client's death still
// ends it.
struct UnlinkCase {
    bool grip;
    // False passes a callback that was never registered, so the real client's link must survive
    // the call.
    bool registeredOne;  // given the registered callback, or another
};

class UnlinkMemberTest : public EventTest, public ::testing::WithParamInterface<UnlinkCase> {};

TEST_P(UnlinkMemberTest, EndsOnlyTheLinkOfTheCallbackGiven) {
    const UnlinkCase& c = GetParam();
    const KindInfo& kind = c.grip ? kGripKind : kPollKind;
    std::shared_ptr<::ndk::ICInterface> registered =
            c.grip ? std::shared_ptr<::ndk::ICInterface>(gripClient) : client;
    ASSERT_EQ(registerFor(kind), 0);
    ASSERT_TRUE(awaitInDevice(kind));
    auto other = ::ndk::SharedRefBase::make<TestCallback>();
    auto otherGrip = ::ndk::SharedRefBase::make<TestGripCallback>();

    {
        ScopedPthreadLock lock(Peer::Lock(*service));
        if (c.grip) {
            service->UnRegisterGripBinderDeathCallback(c.registeredOne ? gripClient : otherGrip);
        } else {
            service->UnRegisterBinderDeathCallback(c.registeredOne ? client : other);
        }
    }
    EXPECT_EQ(LinkCount(registered), c.registeredOne ? 0u : 1u);
    log.clear();

    Die(registered);

    size_t notices = 0;
    for (const std::string& text : log.texts()) notices += text.starts_with("serviceDied") ? 1 : 0;
    if (c.registeredOne) {
        EXPECT_EQ(notices, 0u) << "an unlinked client's death reached the service";
        EXPECT_TRUE(holdsCallbackOf(kind));
    } else {
        EXPECT_EQ(notices, 1u) << "the registered client's death was not handled";
        EXPECT_FALSE(holdsCallbackOf(kind)) << "the dead client's callback is still held";
        EXPECT_TRUE(ended(kind)) << "the dead client's worker runs on";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, UnlinkMemberTest,
                         ::testing::Values(UnlinkCase{false, true}, UnlinkCase{false, false},
                                           UnlinkCase{true, true}, UnlinkCase{true, false}),
                         [](const auto& info) {
                             return std::string(info.param.grip ? "Grip" : "Event") +
                                    (info.param.registeredOne ? "_Registered" : "_Other");
                         });

// A client found dead by a worker, then a new client, then the first client's death notice: the
// notice is late and must leave the new registration running.
class LateNoticeTest : public EventTest, public ::testing::WithParamInterface<bool> {};

TEST_P(LateNoticeTest, KeepsTheRegistrationInPlace) {
    const bool grip = GetParam();
    const KindInfo& kind = grip ? kGripKind : kPollKind;
    ASSERT_EQ(registerFor(kind), 0);
    // From here on the client answers as a dead one, so the single event pushed next makes the
    // worker find out by itself, before any death notice.
    setAnswer(kind, STATUS_DEAD_OBJECT);
    pushEvent(kind, 1);
    ASSERT_TRUE(ended(kind)) << "the worker did not drop the dead client";
    // Both asserts are preconditions: with the old callback still held, the registration below
    // would be refused and there would be nothing for the late notice to disturb.
    ASSERT_FALSE(holdsCallbackOf(kind));

    auto newEvent = ::ndk::SharedRefBase::make<TestCallback>();
    auto newGrip = ::ndk::SharedRefBase::make<TestGripCallback>();
    std::shared_ptr<::ndk::ICInterface> newClient;
    if (grip) {
        // The pid 777 sets the new registration apart from the first, which was made outside an
        // incoming call.
        ASSERT_EQ(RegisterAs(777, [&] { return setGripCallback(newGrip); }), 0);
        newClient = newGrip;
    } else {
        ASSERT_EQ(RegisterAs(777, [&] { return setCallback(newEvent); }), 0);
        newClient = newEvent;
    }
    log.clear();

    // The first client's link has outlived the worker's dropping of it, so this notice does reach
    // the handler, which has to tell the two registrations apart.
    Die(grip ? std::shared_ptr<::ndk::ICInterface>(gripClient) : client);

    const std::string handler = grip ? "tsGripCallbackThreadDied" : "tsCallbackThreadDied";
    std::vector<LogLine> handlerLines;
    for (const LogLine& line : log.lines()) {
        // Lines starting with "serviceDied" are gathered too, so the exact comparison below fails
        // if the handler went on to treat the late notice as a current one.
        if (line.text.starts_with(handler) || line.text.starts_with("serviceDied")) {
            handlerLines.push_back(line);
        }
    }
    EXPECT_EQ(Describe(handlerLines),
              (std::vector<std::string>{
                      "4 " + handler +
                      ": an earlier client died, the registration in place is kept"}));
    EXPECT_TRUE(holdsCallbackOf(kind));
    if (grip) {
        EXPECT_EQ(exitFlag(kGripKind), 0);
        pushEvent(kGripKind, 2);
        EXPECT_TRUE(newGrip->received.awaitCount(1)) << "the new client lost its frames";
    } else {
        for (const KindInfo& k : kEventKinds) EXPECT_EQ(exitFlag(k), 0) << k.name;
        pushEvent(kPollKind, 2);
        pushEvent(kMainPenKind, 3);
        // One touch event and one main pen event make two. Delivery is checked besides the flags,
        // since a worker could have ended with its flag still 0.
        EXPECT_TRUE(newEvent->received.awaitCount(2)) << "the new client lost its events";
    }
    // The new client's own death still ends its registration.
    Die(newClient);
    // The log was cleared before the late notice, so exactly one such line means that 777 was
    // reported for its own death and not for the earlier client's.
    EXPECT_EQ(log.count("serviceDied, cookie is 777"), 1u);
    EXPECT_FALSE(holdsCallbackOf(kind));
}

INSTANTIATE_TEST_SUITE_P(Kinds, LateNoticeTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Grip" : "Event"; });

}  // namespace
}  // namespace tptest
