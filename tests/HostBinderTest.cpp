// The host binder layer behaves as the Android original where the service relies on it.
#include <android/binder_auto_utils.h>
#include <android/binder_ibinder.h>
#include <android/log.h>
#include <errno.h>
#include <gtest/gtest.h>
#include <hostbinder/HostBinder.h>
#include <unistd.h>

#include <string>

#include <mutex>
#include <thread>
#include <vector>

#include "support/LogCapture.h"

namespace tptest {
namespace {

// Exercises the host binder layer through the NDK calls: status objects, the calling pid and death
// notices. The death tests link a recipient to a binder with a cookie, then end the link by death,
// by unlinking or by deleting the recipient, and compare the recorded notices in order. The
// recipient takes plain functions, so these find the current test's record through the global
// gNotices, which must be set as long as a recipient can still call back.
TEST(HostStatusTest, OkIsSharedAndStatusCodesAreAndroids) {
    AStatus* ok = AStatus_newOk();
    EXPECT_EQ(ok, AStatus_newOk());
    AStatus_delete(ok);  // leaves the shared status alone
    EXPECT_TRUE(AStatus_isOk(AStatus_newOk()));
    // A default-constructed holder has no status in it, and that counts as not ok.
    EXPECT_FALSE(::ndk::ScopedAStatus().isOk());
    EXPECT_EQ(STATUS_DEAD_OBJECT, -32);
    EXPECT_EQ(STATUS_INVALID_OPERATION, -38);
    ::ndk::ScopedAStatus dead = ::ndk::ScopedAStatus::fromStatus(STATUS_DEAD_OBJECT);
    EXPECT_FALSE(dead.isOk());
    EXPECT_EQ(dead.getStatus(), STATUS_DEAD_OBJECT);
}

// What ScopedAStatus::getDescription() gives, as libbinder words it.
TEST(HostStatusTest, DescriptionsReadAsLibbindersAndNameUnknownExceptionsByNumber) {
    const std::pair<::ndk::ScopedAStatus, const char*> cases[] = {
            {::ndk::ScopedAStatus::ok(), "No error"},
            {::ndk::ScopedAStatus::fromExceptionCode(EX_SECURITY), "Status(-1, EX_SECURITY): ''"},
            {::ndk::ScopedAStatus::fromExceptionCode(-128), "Status(-128, -128): ''"},
            {::ndk::ScopedAStatus::fromStatus(STATUS_DEAD_OBJECT),
             "Status(-129, EX_TRANSACTION_FAILED): 'DEAD_OBJECT: '"},
            {::ndk::ScopedAStatus::fromServiceSpecificError(5),
             "Status(-8, EX_SERVICE_SPECIFIC): '5: '"},
    };
    for (const auto& [status, description] : cases) {
        EXPECT_EQ(status.getDescription(), description);
    }
    EXPECT_EQ(::ndk::ScopedAStatus::fromExceptionCode(EX_ILLEGAL_STATE).getExceptionCode(),
              EX_ILLEGAL_STATE);
}

TEST(HostCallingPidTest, FollowsTheIncomingCallOfThisThread) {
    EXPECT_EQ(AIBinder_getCallingPid(), getpid());
    {
        hostbinder::ScopedIncomingCall call(4242);
        EXPECT_EQ(AIBinder_getCallingPid(), 4242);
        // The caller's pid belongs to one thread: while this thread is inside a call from 4242, a
        // new thread still sees the process's own pid.
        std::thread other([] { EXPECT_EQ(AIBinder_getCallingPid(), getpid()); });
        other.join();
        {
            hostbinder::ScopedIncomingCall nested(77);
            EXPECT_EQ(AIBinder_getCallingPid(), 77);
        }
        // The end of the inner scope brings back the outer caller, 4242, rather than the process's
        // own pid.
        EXPECT_EQ(AIBinder_getCallingPid(), 4242);
    }
    EXPECT_EQ(AIBinder_getCallingPid(), getpid());
}

// Records the death and unlink notices of each cookie.
struct Notices {
    std::mutex lock;
    std::vector<std::pair<char, void*>> seen;  // 'd' died, 'u' unlinked
    std::vector<std::thread::id> diedOn;
};
Notices* gNotices = nullptr;

void OnDied(void* cookie) {
    std::lock_guard<std::mutex> lock(gNotices->lock);
    gNotices->seen.push_back({'d', cookie});
    gNotices->diedOn.push_back(std::this_thread::get_id());
}
void OnUnlinked(void* cookie) {
    std::lock_guard<std::mutex> lock(gNotices->lock);
    gNotices->seen.push_back({'u', cookie});
}

class HostDeathTest : public ::testing::Test {
  protected:
    void SetUp() override {
        gNotices = &notices;
        recipient = AIBinder_DeathRecipient_new(OnDied);
        AIBinder_DeathRecipient_setOnUnlinked(recipient, OnUnlinked);
    }
    void TearDown() override {
        // Deleting the recipient can still report links as unlinked, so gNotices is cleared after
        // it; the other order would have OnUnlinked follow a null pointer.
        if (recipient != nullptr) AIBinder_DeathRecipient_delete(recipient);
        gNotices = nullptr;
    }

    Notices notices;
    AIBinder_DeathRecipient* recipient = nullptr;
    ::ndk::SpAIBinder binder = hostbinder::newBinder();
    // Just the addresses serve, as two distinct cookies; the values are not read.
    int a = 0, b = 0;
};

TEST_F(HostDeathTest, DeathNotifiesEachLinkOnceOnAnotherThreadThenUnlinks) {
    ASSERT_EQ(AIBinder_linkToDeath(binder.get(), recipient, &a), STATUS_OK);
    ASSERT_EQ(AIBinder_linkToDeath(binder.get(), recipient, &b), STATUS_OK);
    EXPECT_EQ(hostbinder::linkCount(binder.get()), 2u);

    hostbinder::die(binder.get());

    // Each link gets its death and its unlink notice before the next link's turn, in the order of
    // linking. The list is read without its lock, so die() must not return before the notices are
    // through.
    EXPECT_EQ(notices.seen,
              (std::vector<std::pair<char, void*>>{{'d', &a}, {'u', &a}, {'d', &b}, {'u', &b}}));
    for (std::thread::id id : notices.diedOn) EXPECT_NE(id, std::this_thread::get_id());
    EXPECT_EQ(hostbinder::linkCount(binder.get()), 0u);
    hostbinder::die(binder.get());  // a second death notifies nothing
    EXPECT_EQ(notices.seen.size(), 4u);

    // A link to a dead binder fails, and its cookie is reported unlinked at once.
    EXPECT_EQ(AIBinder_linkToDeath(binder.get(), recipient, &a), STATUS_DEAD_OBJECT);
    EXPECT_EQ(notices.seen.back(), (std::pair<char, void*>{'u', &a}));
}

TEST_F(HostDeathTest, UnlinkEndsOneLinkAndUnknownLinksAreNotFound) {
    ASSERT_EQ(AIBinder_linkToDeath(binder.get(), recipient, &a), STATUS_OK);
    // The cookie is part of a link's identity: the same binder and recipient with &b match
    // nothing, and the link with &a stays.
    EXPECT_EQ(AIBinder_unlinkToDeath(binder.get(), recipient, &b), STATUS_NAME_NOT_FOUND);
    EXPECT_EQ(AIBinder_unlinkToDeath(binder.get(), recipient, &a), STATUS_OK);
    EXPECT_EQ(AIBinder_unlinkToDeath(binder.get(), recipient, &a), STATUS_NAME_NOT_FOUND);
    // Ending a link by hand is reported as unlinked too, once; the two failed calls add nothing.
    EXPECT_EQ(notices.seen, (std::vector<std::pair<char, void*>>{{'u', &a}}));
    hostbinder::die(binder.get());
    EXPECT_EQ(notices.seen.size(), 1u);  // no notice through an ended link
}

TEST_F(HostDeathTest, DeletingTheRecipientUnlinksEverything) {
    ::ndk::SpAIBinder other = hostbinder::newBinder();
    ASSERT_EQ(AIBinder_linkToDeath(binder.get(), recipient, &a), STATUS_OK);
    ASSERT_EQ(AIBinder_linkToDeath(other.get(), recipient, &b), STATUS_OK);
    AIBinder_DeathRecipient_delete(recipient);
    // Keeps TearDown from deleting the recipient a second time.
    recipient = nullptr;
    EXPECT_EQ(notices.seen, (std::vector<std::pair<char, void*>>{{'u', &a}, {'u', &b}}));
    EXPECT_EQ(hostbinder::linkCount(binder.get()), 0u);
    EXPECT_EQ(hostbinder::linkCount(other.get()), 0u);
}

// What libbinder makes of a client that drops a binder, or deletes its recipient, with a link in
// place: a line a test can see.
TEST_F(HostDeathTest, LinksLeftInPlaceAreLoggedAsLibbinderDoes) {
    const std::string dropped = "onLastStrongRef automatically unlinking death recipients: ";
    LogCapture log;
    {
        ::ndk::SpAIBinder linked = hostbinder::newBinder();
        ASSERT_EQ(AIBinder_linkToDeath(linked.get(), recipient, &a), STATUS_OK);
    }
    EXPECT_EQ(log.count(dropped + "<uncached descriptor>"), 1u);
    EXPECT_EQ(notices.seen, (std::vector<std::pair<char, void*>>{{'u', &a}}));

    // Deleting the recipient ends the notices, but the link stays on the binder until it goes.
    ASSERT_EQ(AIBinder_linkToDeath(binder.get(), recipient, &b), STATUS_OK);
    AIBinder_DeathRecipient_delete(recipient);
    recipient = nullptr;
    EXPECT_EQ(hostbinder::linkCount(binder.get()), 0u);
    EXPECT_EQ(hostbinder::abandonedLinkCount(binder.get()), 1u);
    hostbinder::dropProxy(binder.get());
    EXPECT_EQ(log.count(dropped + "<uncached descriptor>"), 2u);
    EXPECT_EQ(hostbinder::abandonedLinkCount(binder.get()), 0u);

    // Unlinked first: nothing to say.
    recipient = AIBinder_DeathRecipient_new(OnDied);
    ASSERT_EQ(AIBinder_linkToDeath(binder.get(), recipient, &a), STATUS_OK);
    ASSERT_EQ(AIBinder_unlinkToDeath(binder.get(), recipient, &a), STATUS_OK);
    AIBinder_DeathRecipient_delete(recipient);
    recipient = nullptr;
    EXPECT_EQ(hostbinder::abandonedLinkCount(binder.get()), 0u);
    EXPECT_EQ(log.lines().size(), 2u);
}

const LogLine kDeadUnlink = {
        ANDROID_LOG_ERROR, program_invocation_short_name,
        "unlinkToDeath: removed reference to death recipient but unlink failed: DEAD_OBJECT"};

// libbinder_ndk's death handler unlinks the dead binder itself after the recipient's onDied: the
// proxy answers DEAD_OBJECT and the NDK says so, in the process that linked, at every death.
TEST_F(HostDeathTest, EachDeathOfALinkedBinderWritesTheNdksFailedUnlink) {
    LogCapture log;
    ASSERT_EQ(AIBinder_linkToDeath(binder.get(), recipient, &a), STATUS_OK);
    ASSERT_EQ(AIBinder_linkToDeath(binder.get(), recipient, &b), STATUS_OK);
    hostbinder::die(binder.get());
    EXPECT_EQ(log.lines(), (std::vector<LogLine>{kDeadUnlink, kDeadUnlink}));
    // The link is gone by then: a client's unlink after the notice finds nothing, silently.
    EXPECT_EQ(AIBinder_unlinkToDeath(binder.get(), recipient, &a), STATUS_NAME_NOT_FOUND);
    EXPECT_EQ(log.lines().size(), 2u);
    EXPECT_EQ(notices.seen,
              (std::vector<std::pair<char, void*>>{{'d', &a}, {'u', &a}, {'d', &b}, {'u', &b}}));
}

// A client that unlinks within its own death notice takes the link before the NDK's own unlink:
// its unlink fails as the NDK's would, and the NDK's then finds nothing and warns.
AIBinder* gUnlinkFrom = nullptr;
AIBinder_DeathRecipient* gUnlinkWith = nullptr;
binder_status_t gUnlinkResult = STATUS_OK;
void UnlinkOnDied(void* cookie) {
    gUnlinkResult = AIBinder_unlinkToDeath(gUnlinkFrom, gUnlinkWith, cookie);
}

TEST_F(HostDeathTest, AnUnlinkWithinTheDeathNoticeIsLoggedTwiceOver) {
    LogCapture log;
    AIBinder_DeathRecipient* unlinking = AIBinder_DeathRecipient_new(UnlinkOnDied);
    gUnlinkFrom = binder.get();
    gUnlinkWith = unlinking;
    ASSERT_EQ(AIBinder_linkToDeath(binder.get(), unlinking, &a), STATUS_OK);
    hostbinder::die(binder.get());
    EXPECT_EQ(gUnlinkResult, STATUS_DEAD_OBJECT);
    EXPECT_EQ(log.lines(), (std::vector<LogLine>{
                                   kDeadUnlink,
                                   {ANDROID_LOG_WARN, program_invocation_short_name,
                                    "Unlinking to dead binder resulted in: -2"},
                           }));
    AIBinder_DeathRecipient_delete(unlinking);
}

}  // namespace
}  // namespace tptest
