// Construction and destruction of the service object, and the stop routine.
#include <errno.h>
#include <pthread.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <ostream>
#include <thread>

#include "service/KillThread.h"
#include "service/LiveWorkers.h"
#include "support/Eventually.h"
#include "support/ServiceFixture.h"
#include "support/TestCallbacks.h"
#include "support/ZvTouchscreenTestPeer.h"

namespace tptest {
namespace {

using ::aidl::vendor::zelvo::hardware::tp::LiveWorkers;
using ::aidl::vendor::zelvo::hardware::tp::SetThreadSignalOpsForTest;
using ::aidl::vendor::zelvo::hardware::tp::ThreadSignalOps;
using Peer = ::aidl::vendor::zelvo::hardware::tp::ZvTouchscreenTestPeer;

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
    Peer::PollThread(*service) = 101;
    Peer::MainPenFrepThread(*service) = 102;
    Peer::SubPenFrepThread(*service) = 103;
    Peer::TsGripCallbackThread(*service) = 104;
    ThreadSignalOps previous = SetThreadSignalOpsForTest({ProbeInvalid, nullptr});
    log.clear();

    service->distoryThread();

    SetThreadSignalOpsForTest(previous);
    EXPECT_EQ(Peer::PollExit(*service), 1);
    EXPECT_EQ(Peer::MainPenFrepExit(*service), 1);
    EXPECT_EQ(Peer::SubPenFrepExit(*service), 1);
    EXPECT_EQ(Peer::TsGripExit(*service), 1);
    // The ids are the workers' to clear: the stop routine leaves them.
    EXPECT_EQ(Peer::PollThread(*service), 101);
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
    Peer::PollThread(*service) = Peer::MainPenFrepThread(*service) =
            Peer::SubPenFrepThread(*service) = Peer::TsGripCallbackThread(*service) = 0;
}

void HostHandler(int) {}
void HostAction(int, siginfo_t*, void*) {}

// A disposition of signal 10 that the host sets before it creates the service, and what the
// service must make of it.
struct Disposition {
    const char* name;
    void (*handler)(int);                    // when action is null
    void (*action)(int, siginfo_t*, void*);  // with SA_SIGINFO
    unsigned flags;                          // SA_RESETHAND is the sign bit
    bool kept;            // the host's own handler, kept as it is; else the service's is installed
    const char* warning;  // the one line that construction writes, or null for none
    bool stopEndsAWait;   // checked where the flags make that a promise
};

void PrintTo(const Disposition& d, std::ostream* os) {
    *os << d.name;
}

using ::tptest::Eventually;

// In the child: sets the disposition, creates the service and checks what it made of it; then,
// where it must, that unregistering a client ends the grip worker's device wait. Exits 0 when
// all holds, else writes what did not and exits 1. The service is never destroyed: a wait that
// no stop ends would keep its destructor waiting.
[[noreturn]] void CheckDisposition(const Disposition& d) {
    struct sigaction host = {};
    if (d.action != nullptr) {
        host.sa_sigaction = d.action;
    } else {
        host.sa_handler = d.handler;
    }
    sigemptyset(&host.sa_mask);
    host.sa_flags = static_cast<int>(d.flags);
    if (sigaction(SIGUSR1, &host, nullptr) != 0) {
        fprintf(stderr, "cannot set the disposition\n");
        _exit(1);
    }
    LogCapture log;
    NewFakeDevice();
    auto service = ::ndk::SharedRefBase::make<ZvTouchscreen>(&Fake().table);

    struct sigaction current = {};
    sigaction(SIGUSR1, nullptr, &current);
    if (d.kept) {
        bool same = d.action != nullptr ? current.sa_sigaction == d.action
                                        : current.sa_handler == d.handler;
        if (!same || (static_cast<unsigned>(current.sa_flags) & d.flags) != d.flags) {
            fprintf(stderr, "the host's handler or its flags were not kept\n");
            _exit(1);
        }
    } else if (current.sa_handler == SIG_DFL || current.sa_handler == SIG_IGN ||
               (current.sa_flags & (SA_SIGINFO | SA_RESTART | SA_RESETHAND)) != 0) {
        fprintf(stderr, "no handler installed, or one with flags 0x%x\n", current.sa_flags);
        _exit(1);
    }
    std::vector<LogLine> expected;
    if (d.warning != nullptr) expected.push_back({kError, kTag, d.warning});
    if (log.lines() != expected) {
        for (const std::string& line : Describe(log.lines())) {
            fprintf(stderr, "logged: %s\n", line.c_str());
        }
        fprintf(stderr, "construction did not log %s\n",
                d.warning != nullptr ? d.warning : "nothing");
        _exit(1);
    }

    if (d.stopEndsAWait) {
        auto client = ::ndk::SharedRefBase::make<TestGripCallback>();
        int32_t out = 1;
        service->hwTsSetGripCallback(client, &out);
        if (out != 0 || !Fake().grip.awaitWaiters(1)) {
            fprintf(stderr, "the grip worker did not start its device wait\n");
            _exit(1);
        }
        service->hwTsSetGripCallback(nullptr, &out);
        if (out != 0 || !Eventually([&] {
                return LiveWorkers::CountOf(service.get()) == 0 && Fake().grip.interruptions() >= 1;
            })) {
            fprintf(stderr, "the stop did not end the device wait\n");
            _exit(1);
        }
    }
    _exit(0);
}

class StopSignalDeathTest : public ::testing::TestWithParam<Disposition> {};

// Signal 10 ends the process by default and ends no wait when ignored (daemons ignore it), and
// the kernel reads only the handler's value, whatever the flags: in both cases creating the
// service makes the signal end waits harmlessly, without SA_RESTART. A handler of the host's own
// is kept with its flags; the flags that cost the stops something are named once.
TEST_P(StopSignalDeathTest, InstallsItsHandlerOnlyInPlaceOfTheDefaultActionOrOfIgnoring) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(CheckDisposition(GetParam()), ::testing::ExitedWithCode(0), "");
}

constexpr const char* kRestartWarning =
        "InstallStopSignalHandler: keeping the host's handler of signal 10 with SA_RESTART (a "
        "device wait that the kernel restarts does not end on a stop)";
constexpr const char* kResetHandWarning =
        "InstallStopSignalHandler: keeping the host's handler of signal 10 with SA_RESETHAND (the "
        "second stop ends the process)";

INSTANTIATE_TEST_SUITE_P(
        Dispositions, StopSignalDeathTest,
        ::testing::Values(Disposition{"Default", SIG_DFL, nullptr, 0, false, nullptr, true},
                          Disposition{"Ignored", SIG_IGN, nullptr, 0, false, nullptr, true},
                          Disposition{"DefaultWithSiginfo", SIG_DFL, nullptr, SA_SIGINFO, false,
                                      nullptr, true},
                          Disposition{"IgnoredWithSiginfo", SIG_IGN, nullptr, SA_SIGINFO, false,
                                      nullptr, true},
                          Disposition{"DefaultWithRestart", SIG_DFL, nullptr, SA_RESTART, false,
                                      nullptr, true},
                          Disposition{"IgnoredWithRestart", SIG_IGN, nullptr, SA_RESTART, false,
                                      nullptr, true},
                          Disposition{"HostHandler", HostHandler, nullptr, 0, true, nullptr, true},
                          Disposition{"HostAction", nullptr, HostAction, SA_SIGINFO, true, nullptr,
                                      true},
                          Disposition{"HostHandlerWithRestart", HostHandler, nullptr, SA_RESTART,
                                      true, kRestartWarning, false},
                          Disposition{"HostActionWithResetHand", nullptr, HostAction,
                                      SA_SIGINFO | SA_RESETHAND, true, kResetHandWarning, false}),
        [](const ::testing::TestParamInfo<Disposition>& info) { return info.param.name; });

}  // namespace
}  // namespace tptest
