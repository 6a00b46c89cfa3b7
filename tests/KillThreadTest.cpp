// Stopping one worker: the probe, the signal, and what a stale or foreign id gets.
#include <errno.h>
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <thread>

#include "service/KillThread.h"
#include "support/LogCapture.h"

namespace tptest {
namespace {

using ::aidl::vendor::zelvo::hardware::tp::KillThread;
using ::aidl::vendor::zelvo::hardware::tp::KillThreadOf;
using ::aidl::vendor::zelvo::hardware::tp::LiveWorkers;
using ::aidl::vendor::zelvo::hardware::tp::SetThreadSignalOpsForTest;
using ::aidl::vendor::zelvo::hardware::tp::ThreadSignalOps;
using ::aidl::vendor::zelvo::hardware::tp::WorkerKind;

// Drives KillThread and KillThreadOf with replaced signal operations, so no real signal is sent.
// Probe and Send answer from the globals, and Send also records the number of calls and the
// signal. Tests either replace both, to choose the probe's answer, or replace Send alone, so that
// the LiveWorkers record decides whether an id counts as alive. The results, the sends and the log
// lines are then compared; in those lines the leading 4 is Android's info priority and 6 its error
// priority.
std::atomic<int> gProbeAnswer{0};
std::atomic<int> gSendAnswer{0};
std::atomic<int> gSends{0};
std::atomic<int> gSentSignal{0};

int Probe(long) {
    return gProbeAnswer.load();
}
int Send(long, int signal) {
    gSends++;
    gSentSignal = signal;
    return gSendAnswer.load();
}

class KillThreadTest : public ::testing::Test {
  protected:
    // gProbeAnswer and gSentSignal keep their values from earlier tests, so a test that depends on
    // the probe's answer must set it itself.
    void SetUp() override {
        gSends = 0;
        gSendAnswer = 0;
    }
    void TearDown() override { SetThreadSignalOpsForTest(mPrevious); }
    void replaceProbeAndSend() { SetThreadSignalOpsForTest({Probe, Send}); }
    // With a null probe the built-in check stays in use, which is what the tests of ended, foreign
    // and recorded threads need.
    void replaceSendOnly() { SetThreadSignalOpsForTest({nullptr, Send}); }

    LogCapture log;
    // Runs when the fixture is built, before SetUp: it swaps in an empty table to get hold of the
    // current one, which TearDown puts back.
    ThreadSignalOps mPrevious = SetThreadSignalOpsForTest({});
};

TEST_F(KillThreadTest, ZeroIdHasNothingToStop) {
    replaceProbeAndSend();
    EXPECT_EQ(KillThread(0), 0);
    EXPECT_EQ(gSends, 0);
    EXPECT_EQ(Describe(log.lines()), (std::vector<std::string>{"4 KillThread tid is 0, return"}));
}

TEST_F(KillThreadTest, ProbeOutcomes) {
    // The answers are error numbers as pthread_kill returns them. A result of 0 means nothing is
    // left to do, also when the thread is already gone (ESRCH); 1 means the id was invalid or the
    // send failed.
    struct Case {
        int probe;
        int send;
        int result;
        int sends;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
            {EINVAL, 0, 1, 0, {"6 KillThread tid = 42 is invalid"}},
            {ESRCH, 0, 0, 0, {"4 KillThread tid = 42 is not exist or exit"}},
            {0, 0, 0, 1, {"4 KillThread tid = 42 is alive", "4 KillThread kill tid = 42 success"}},
            // Any other probe answer counts as alive.
            {EPERM,
             0,
             0,
             1,
             {"4 KillThread tid = 42 is alive", "4 KillThread kill tid = 42 success"}},
            {0,
             ESRCH,
             1,
             1,
             {"4 KillThread tid = 42 is alive", "6 KillThread kill tid = 42 error"}},
    };
    replaceProbeAndSend();
    for (const Case& c : cases) {
        SCOPED_TRACE("probe " + std::to_string(c.probe) + " send " + std::to_string(c.send));
        gProbeAnswer = c.probe;
        gSendAnswer = c.send;
        gSends = 0;
        log.clear();
        EXPECT_EQ(KillThread(42), c.result);
        EXPECT_EQ(gSends, c.sends);
        // Checked just when something was sent, as gSentSignal still holds the signal of an
        // earlier case otherwise.
        if (c.sends != 0) {
            EXPECT_EQ(gSentSignal, 10);
        }
        EXPECT_EQ(Describe(log.lines()), c.lines);
    }
}

// Ids that do not name a live worker of this library are never probed or signalled: an ended
// thread's id may already belong to another thread.
TEST_F(KillThreadTest, IdsOfThreadsThatAreNotLiveWorkersAreNotSignalled) {
    replaceSendOnly();
    std::thread ended([] {});
    // Has to be read before the join: a joined std::thread no longer holds the id.
    long endedId = static_cast<long>(ended.native_handle());
    ended.join();
    // This thread is alive but not recorded as a worker, so being alive is not enough to get a
    // signal.
    long foreignId = static_cast<long>(pthread_self());

    for (long id : {endedId, foreignId}) {
        log.clear();
        EXPECT_EQ(KillThread(id), 0);
        EXPECT_EQ(Describe(log.lines()),
                  (std::vector<std::string>{"4 KillThread tid = " + std::to_string(id) +
                                            " is not exist or exit"}));
    }
    EXPECT_EQ(gSends, 0);
}

// A stop for one object's worker of one kind signals a live worker only when the record holds it
// as that; KillThread signals a live worker of any object.
TEST_F(KillThreadTest, StopForAnObjectsWorkerSignalsOnlyThatObjectsWorkerOfThatKind) {
    replaceSendOnly();
    // The two owners differ by address alone; their equal values play no part.
    const int owner = 0;
    const int otherOwner = 0;
    const long self = static_cast<long>(pthread_self());  // alive, and recorded as owner's poll
    const std::string id = std::to_string(self);
    const std::vector<std::string> signalled = {"4 KillThread tid = " + id + " is alive",
                                                "4 KillThread kill tid = " + id + " success"};
    const std::vector<std::string> left = {"4 KillThread tid = " + id + " is not exist or exit"};
    struct Case {
        const char* label;
        const void* owner;  // null: KillThread
        WorkerKind kind;
        // Refers to one of the two lists above, so the loop can tell by its address whether a send
        // is expected: 1 for signalled, 0 for left.
        const std::vector<std::string>& lines;
    };
    const Case cases[] = {
            {"any object", nullptr, WorkerKind::kPoll, signalled},
            {"its object and kind", &owner, WorkerKind::kPoll, signalled},
            {"another object", &otherOwner, WorkerKind::kPoll, left},
            {"another kind", &owner, WorkerKind::kGrip, left},
    };
    // The test thread records itself as a worker. Send must be replaced before this, or the stop
    // would deliver signal 10 to the thread running the test.
    LiveWorkers::Add(self, &owner, WorkerKind::kPoll);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        gSends = 0;
        log.clear();
        // A worker that does not match gives 0 as well, so just the send count and the log line
        // tell the cases apart.
        EXPECT_EQ(c.owner == nullptr ? KillThread(self) : KillThreadOf(c.owner, c.kind, self), 0);
        EXPECT_EQ(gSends, &c.lines == &signalled ? 1 : 0);
        EXPECT_EQ(Describe(log.lines()), c.lines);
    }
    // The record outlives the test; an entry left behind would make this thread count as a live
    // worker in later tests, such as the one with the foreign id.
    LiveWorkers::Remove(self);
}

}  // namespace
}  // namespace tptest
