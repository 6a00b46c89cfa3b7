// Construction and destruction of the service object, and the stop routine.
#include <errno.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>

#include <thread>

#include "service/KillThread.h"
#include "support/ServiceFixture.h"

namespace tptest {
namespace {

using ::aidl::vendor::zelvo::hardware::tp::SetThreadSignalOpsForTest;
using ::aidl::vendor::zelvo::hardware::tp::ThreadSignalOps;

TEST(LifecycleTest, CallsOnCreateOnceWhateverItReturns) {
    for (int onCreate : {0, 1, -19}) {
        SCOPED_TRACE(onCreate);
        LogCapture log;
        NewFakeDevice().onCreateResult = onCreate;
        auto service = ::ndk::SharedRefBase::make<ZvTouchscreen>(&Fake().table);
        EXPECT_EQ(Fake().callsOf("tsOnCreate").size(), 1u);
        EXPECT_EQ(Fake().callCount(), 1u);
        EXPECT_TRUE(log.lines().empty());  // the constructor writes nothing
        // The object works all the same.
        bool out = false;
        service->hwTsSetGloveMode(true, &out);
        EXPECT_TRUE(out);
    }
}

TEST(LifecycleTest, DestroyingAnObjectWithoutWorkersStopsNothingAndCallsNoDevice) {
    LogCapture log;
    NewFakeDevice();
    auto service = ::ndk::SharedRefBase::make<ZvTouchscreen>(&Fake().table);
    log.clear();
    service.reset();
    EXPECT_EQ(log.lines(), std::vector<LogLine>(4, {kInfo, kTag, "KillThread tid is 0, return"}));
    EXPECT_EQ(Fake().callCount(), 1u);  // tsOnCreate alone
}

int ProbeInvalid(long) {
    return EINVAL;
}

TEST(LifecycleTest, StopRoutineLogsEachWorkerItFailsToSignalInOrder) {
    LogCapture log;
    NewFakeDevice();
    auto service = ::ndk::SharedRefBase::make<ZvTouchscreen>(&Fake().table);
    service->mPollThread = 101;
    service->mMainPenFrepThread = 102;
    service->mSubPenFrepThread = 103;
    service->mTsGripCallbackThread = 104;
    ThreadSignalOps previous = SetThreadSignalOpsForTest({ProbeInvalid, nullptr});
    log.clear();

    service->distoryThread();

    SetThreadSignalOpsForTest(previous);
    EXPECT_EQ(service->mPollExit, 1);
    EXPECT_EQ(service->mMainPenFrepExit, 1);
    EXPECT_EQ(service->mSubPenFrepExit, 1);
    EXPECT_EQ(service->mTsGripExit, 1);
    // The ids are the workers' to clear: the stop routine leaves them.
    EXPECT_EQ(service->mPollThread, 101);
    EXPECT_EQ(Describe(log.lines()), (std::vector<std::string>{
                                             "6 KillThread tid = 101 is invalid",
                                             "6 distoryThread: Kill mPollThread failed",
                                             "6 KillThread tid = 102 is invalid",
                                             "6 distoryThread: Kill mMainPenFrepThread failed",
                                             "6 KillThread tid = 103 is invalid",
                                             "6 distoryThread: Kill mSubPenFrepThread failed",
                                             "6 KillThread tid = 104 is invalid",
                                             "6 distoryThread: Kill mTsGripCallbackThread failed",
                                     }));
    service->mPollThread = service->mMainPenFrepThread = service->mSubPenFrepThread =
            service->mTsGripCallbackThread = 0;
}

// A wait as a device makes it: signal 10 is blocked except inside the wait, so a signal sent
// before the wait begins ends it all the same. True when signal 10 ended it (the time limit only
// keeps a failing run from hanging).
bool StopSignalEndsAWait() {
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);  // the waiter inherits it
    bool ended = false;
    std::thread waiter([&ended] {
        sigset_t inside;
        pthread_sigmask(SIG_SETMASK, nullptr, &inside);
        sigdelset(&inside, SIGUSR1);
        struct timespec limit = {60, 0};
        ended = ppoll(nullptr, 0, &limit, &inside) < 0 && errno == EINTR;
    });
    pthread_kill(waiter.native_handle(), SIGUSR1);
    waiter.join();
    return ended;
}

// Signal 10 ends the process by default, and ends no wait when ignored (daemons ignore it);
// creating the service makes it end waits harmlessly, without SA_RESTART.
TEST(StopSignalDeathTest, InstallsAHandlerInPlaceOfTheDefaultActionOrOfIgnoring) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (auto disposition : {SIG_DFL, SIG_IGN}) {
        SCOPED_TRACE(disposition == SIG_DFL ? "default" : "ignored");
        EXPECT_EXIT(
                {
                    signal(SIGUSR1, disposition);
                    NewFakeDevice();
                    auto service = ::ndk::SharedRefBase::make<ZvTouchscreen>(&Fake().table);
                    struct sigaction current = {};
                    sigaction(SIGUSR1, nullptr, &current);
                    bool installed = current.sa_handler != SIG_DFL &&
                                     current.sa_handler != SIG_IGN &&
                                     (current.sa_flags & SA_RESTART) == 0;
                    _exit(installed && StopSignalEndsAWait() ? 0 : 1);
                },
                ::testing::ExitedWithCode(0), "");
    }
}

void HostHandler(int) {}

TEST(StopSignalDeathTest, KeepsAHandlerThatTheHostInstalled) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
            {
                struct sigaction host = {};
                host.sa_handler = HostHandler;
                host.sa_flags = SA_RESTART;
                sigaction(SIGUSR1, &host, nullptr);
                NewFakeDevice();
                auto service = ::ndk::SharedRefBase::make<ZvTouchscreen>(&Fake().table);
                struct sigaction current = {};
                sigaction(SIGUSR1, nullptr, &current);
                _exit(current.sa_handler == HostHandler && (current.sa_flags & SA_RESTART) ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace tptest
