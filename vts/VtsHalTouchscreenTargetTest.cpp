// The acceptance test of the touchscreen HAL: what every correct device shows, whatever its
// panel and firmware answer. It reaches each declared instance by name through the service
// manager, as any client does. On a device it runs against the running service; on the host it
// runs against the service published over the simulated device module.
//
// The cases leave the device as they found it where they can: every mode a case switches on is
// switched off again before the case ends. Commands that change the panel for good (calibrations,
// the SNR test, free-form device commands) run only when the run asks for them with
// --irreversible, and are reported as skipped otherwise.
#include <aidl/Gtest.h>
#include <aidl/Vintf.h>
#include <aidl/vendor/zelvo/hardware/tp/BnTPCallback.h>
#include <aidl/vendor/zelvo/hardware/tp/BnTPGripCallback.h>
#include <aidl/vendor/zelvo/hardware/tp/ITouchscreen.h>
#include <android/binder_manager.h>
#include <android/binder_process.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#ifndef __ANDROID__
#include <hostbinder/HostBinder.h>
#endif

using ::aidl::vendor::zelvo::hardware::tp::BnTPCallback;
using ::aidl::vendor::zelvo::hardware::tp::BnTPGripCallback;
using ::aidl::vendor::zelvo::hardware::tp::ITouchscreen;
using ::aidl::vendor::zelvo::hardware::tp::ITPCallback;
using ::aidl::vendor::zelvo::hardware::tp::ITPGripCallback;
using ::aidl::vendor::zelvo::hardware::tp::ITPIntString;
using ::ndk::ScopedAStatus;
using ::ndk::SharedRefBase;
using ::ndk::SpAIBinder;

extern char** environ;

namespace {

// How long a call of a callback that was already under way may still take to arrive after its
// unregistration: none may arrive once unregistration has returned, and any that does within
// this window is caught. Not a timing requirement of the service.
constexpr auto kLateCallWindow = std::chrono::milliseconds(300);
// How long to wait for a first callback before unregistering it.
constexpr auto kFirstCallWindow = std::chrono::milliseconds(500);
// How long the service may take to see a client's death: generous, as a death notice comes
// whenever the binder driver and the service's binder threads get to it.
constexpr auto kDeathNoticeTimeout = std::chrono::seconds(30);

constexpr const char* kDyingClientFlag = "--dying-client";
constexpr const char* kIrreversibleFlag = "--irreversible";

// Set by main, before any case runs, when the command line holds kIrreversibleFlag.
bool gIrreversible = false;

// Counts the calls of a callback, and those that arrive once its unregistration has returned.
class LateCalls {
  public:
    void unregistered() {
        std::lock_guard<std::mutex> lock(mLock);
        mUnregistered = true;
    }
    void arrived() {
        std::lock_guard<std::mutex> lock(mLock);
        mCalls++;
        if (mUnregistered) mLate++;
        mArrived.notify_all();
    }
    // Whether a call arrives within timeout.
    bool awaitCall(std::chrono::milliseconds timeout) {
        std::unique_lock<std::mutex> lock(mLock);
        return mArrived.wait_for(lock, timeout, [this] { return mCalls != 0; });
    }
    int late() {
        std::lock_guard<std::mutex> lock(mLock);
        return mLate;
    }

  private:
    std::mutex mLock;
    std::condition_variable mArrived;
    bool mUnregistered = false;
    int mCalls = 0;
    int mLate = 0;
};

class EventCallback : public BnTPCallback, public LateCalls {
  public:
    ScopedAStatus onEvent(int32_t, int32_t) override {
        arrived();
        return ScopedAStatus::ok();
    }
    ScopedAStatus onPenFrepEvent(int32_t, int32_t, const std::string&) override {
        arrived();
        return ScopedAStatus::ok();
    }
};

class GripCallback : public BnTPGripCallback, public LateCalls {
  public:
    ScopedAStatus onGripData(const std::vector<int32_t>&) override {
        arrived();
        return ScopedAStatus::ok();
    }
};

// A callback of one kind, as the tests drive it: made, registered, unregistered, its binder.
struct Callback {
    std::shared_ptr<::ndk::ICInterface> object;  // null: none (unregistration)
    LateCalls* calls = nullptr;
};

// The two registrations, which behave alike.
struct Kind {
    const char* name;
    Callback (*make)();
    // The registration method with this callback; its *out, or -1 when the status is not OK.
    int32_t (*set)(ITouchscreen& touchscreen, const Callback& callback);
};

template <class T>
Callback Make() {
    std::shared_ptr<T> object = SharedRefBase::make<T>();
    LateCalls* calls = object.get();
    return {std::move(object), calls};
}

int32_t SetEvent(ITouchscreen& touchscreen, const Callback& callback) {
    int32_t out = -1;
    ScopedAStatus status = touchscreen.hwTsSetCallback(
            std::static_pointer_cast<ITPCallback>(callback.object), &out);
    return status.isOk() ? out : -1;
}

int32_t SetGrip(ITouchscreen& touchscreen, const Callback& callback) {
    int32_t out = -1;
    ScopedAStatus status = touchscreen.hwTsSetGripCallback(
            std::static_pointer_cast<ITPGripCallback>(callback.object), &out);
    return status.isOk() ? out : -1;
}

const Kind kKinds[] = {
        {"event", Make<EventCallback>, SetEvent},
        {"grip", Make<GripCallback>, SetGrip},
};

const Kind* FindKind(const std::string& name) {
    for (const Kind& kind : kKinds) {
        if (name == kind.name) return &kind;
    }
    return nullptr;
}

std::shared_ptr<ITouchscreen> GetService(const std::string& instance) {
    SpAIBinder binder(AServiceManager_waitForService(instance.c_str()));
    return ITouchscreen::fromBinder(binder);
}

// The client process of DeadClientLeavesTheServiceReady: registers a callback of one kind,
// writes its *out to stdout and waits to be killed.
int RunDyingClient(const char* kindName, const char* instance) {
    const Kind* kind = FindKind(kindName);
    std::shared_ptr<ITouchscreen> touchscreen = GetService(instance);
    if (kind == nullptr || touchscreen == nullptr) return 2;
    ABinderProcess_setThreadPoolMaxThreadCount(1);
    ABinderProcess_startThreadPool();
    Callback callback = kind->make();
    int32_t out = kind->set(*touchscreen, callback);
    if (printf("%d\n", out) < 0 || fflush(stdout) != 0) return 2;
    for (;;) pause();
}

class TouchscreenAidl : public ::testing::TestWithParam<std::string> {
  protected:
    void SetUp() override {
        mTouchscreen = GetService(GetParam());
        ASSERT_NE(mTouchscreen, nullptr) << GetParam() << " is declared but not running";
    }

    // Registers a fresh callback of kind. False when another client holds the registration
    // (a device may have one registered for good): the case cannot be checked then, and the
    // other client's callback is left alone.
    bool RegisterOwn(const Kind& kind, Callback* callback) {
        *callback = kind.make();
        int32_t out = kind.set(*mTouchscreen, *callback);
        EXPECT_TRUE(out == 0 || out == 1) << "registration answered " << out;
        if (out != 0) {
            printf("%s callback held by another client: not checked\n", kind.name);
            return false;
        }
        return true;
    }

    std::shared_ptr<ITouchscreen> mTouchscreen;
};

using Call = std::pair<const char*, std::function<ScopedAStatus()>>;

void ExpectEachAnswersOk(const std::vector<Call>& calls) {
    for (const auto& [name, call] : calls) {
        ScopedAStatus status = call();
        EXPECT_TRUE(status.isOk()) << name << " answered status " << status.getStatus();
    }
}

// A later version of the interface keeps every method of version 1, so a version-1 test holds
// for it too; only the hash is that of one version.
TEST_P(TouchscreenAidl, ReportsVersionOneOrLaterWithItsHash) {
    int32_t version = 0;
    ASSERT_TRUE(mTouchscreen->getInterfaceVersion(&version).isOk());
    EXPECT_GE(version, 1);
    std::string hash;
    ASSERT_TRUE(mTouchscreen->getInterfaceHash(&hash).isOk());
    if (version == ITouchscreen::version) {
        EXPECT_EQ(hash, ITouchscreen::hash);
    }
}

// Every command answers the OK status, whatever the device makes of its arguments (the outcome
// is in the result). Here: the reads, the tests that only measure, the doze mode and the
// easy-wakeup gesture off (0), and the feature and Aft configuration as 0 or empty strings. The
// mode switches, the commands that change the panel for good and the two registration methods
// have cases of their own; the registration cases never take another client's callback.
TEST_P(TouchscreenAidl, CommandsAnswerOk) {
    ITouchscreen& t = *mTouchscreen;
    bool b = false;
    int32_t i = 0;
    ITPIntString s;
    std::vector<int32_t> v;
    ExpectEachAnswersOk({
            {"hwSetFeatureConfig", [&] { return t.hwSetFeatureConfig(0, "", &i); }},
            {"hwTsCapacitanceMmiTest", [&] { return t.hwTsCapacitanceMmiTest(&s); }},
            {"hwTsCapacitanceRunningTest", [&] { return t.hwTsCapacitanceRunningTest(0, &s); }},
            {"hwTsGetChipInfo", [&] { return t.hwTsGetChipInfo(&s); }},
            {"hwTsGetEasyWakeupGestureData",
             [&] { return t.hwTsGetEasyWakeupGestureData(&v, &b); }},
            {"hwTsGetGripData", [&] { return t.hwTsGetGripData(&v, &b); }},
            {"hwTsGetRoiData", [&] { return t.hwTsGetRoiData(&v, &b); }},
            {"hwTsSetAftAlgoOrientation", [&] { return t.hwTsSetAftAlgoOrientation(0, &i); }},
            {"hwTsSetAftAlgoState", [&] { return t.hwTsSetAftAlgoState(0, &i); }},
            {"hwTsSetAftConfig", [&] { return t.hwTsSetAftConfig("", &i); }},
            {"hwTsSetDozeMode", [&] { return t.hwTsSetDozeMode(0, 0, 0, &b); }},
            {"hwTsSetEasyWakeupGesture", [&] { return t.hwTsSetEasyWakeupGesture(0, &b); }},
    });
}

// Each mode answers OK switched on and switched off. It is switched off straight after, before
// anything is checked, so that no failure leaves it on: the interface cannot read a mode back,
// so the case leaves every mode off, as a panel starts.
TEST_P(TouchscreenAidl, ModesAnswerOkOnAndOff) {
    ITouchscreen& t = *mTouchscreen;
    bool b = false;
    const std::pair<const char*, std::function<ScopedAStatus(bool)>> modes[] = {
            {"hwTsSetCoverMode", [&](bool on) { return t.hwTsSetCoverMode(on, &b); }},
            {"hwTsSetCoverWindowSize",
             [&](bool on) {
                 int size = on ? 100 : 0;
                 return t.hwTsSetCoverWindowSize(on, 0, 0, size, size, &b);
             }},
            {"hwTsSetEasyWakeupGestureReportEnable",
             [&](bool on) { return t.hwTsSetEasyWakeupGestureReportEnable(on, &b); }},
            {"hwTsSetGloveMode", [&](bool on) { return t.hwTsSetGloveMode(on, &b); }},
            {"hwTsSetRoiEnable", [&](bool on) { return t.hwTsSetRoiEnable(on, &b); }},
    };
    for (const auto& [name, set] : modes) {
        ScopedAStatus on = set(true);
        ScopedAStatus off = set(false);
        EXPECT_TRUE(on.isOk()) << name << "(on) answered status " << on.getStatus();
        EXPECT_TRUE(off.isOk()) << name << "(off) answered status " << off.getStatus();
    }
}

// Calibrations write new calibration data to the panel, and what an SNR test or a free-form
// command leaves behind is the device's own business: nothing a client can call undoes them, so
// they run only when asked for.
TEST_P(TouchscreenAidl, PanelChangingCommandsAnswerOk) {
    if (!gIrreversible) {
        GTEST_SKIP() << "calibrations, the SNR test and free-form commands change the panel for "
                        "good: run with "
                     << kIrreversibleFlag << " to include them";
    }
    ITouchscreen& t = *mTouchscreen;
    int32_t i = 0;
    ITPIntString s;
    ExpectEachAnswersOk({
            {"hwTsCalibrationTest", [&] { return t.hwTsCalibrationTest(0, &s); }},
            {"hwTsRunCommand", [&] { return t.hwTsRunCommand("", "", &s); }},
            {"hwTsSnrTest", [&] { return t.hwTsSnrTest(&i); }},
            {"hwTsStylusCalibrationMmiTest", [&] { return t.hwTsStylusCalibrationMmiTest(&s); }},
    });
}

TEST_P(TouchscreenAidl, SnapshotsHoldAllTheirValuesOrNone) {
    ITouchscreen& t = *mTouchscreen;
    struct Snapshot {
        const char* name;
        size_t values;
        std::function<ScopedAStatus(std::vector<int32_t>*, bool*)> read;
    };
    const Snapshot snapshots[] = {
            {"hwTsGetRoiData", 49, [&](auto* v, bool* b) { return t.hwTsGetRoiData(v, b); }},
            {"hwTsGetGripData", 53, [&](auto* v, bool* b) { return t.hwTsGetGripData(v, b); }},
            {"hwTsGetEasyWakeupGestureData", 6,
             [&](auto* v, bool* b) { return t.hwTsGetEasyWakeupGestureData(v, b); }},
    };
    for (const Snapshot& snapshot : snapshots) {
        SCOPED_TRACE(snapshot.name);
        std::vector<int32_t> data = {7, 7, 7};  // what a client had before: replaced, not kept
        bool ok = false;
        ASSERT_TRUE(snapshot.read(&data, &ok).isOk());
        EXPECT_EQ(data.size(), ok ? snapshot.values : 0);
    }
}

// A second registration is refused while the first holds, and an unregistration is refused
// once nothing is registered.
TEST_P(TouchscreenAidl, OneRegistrationOfEachKindAtATime) {
    for (const Kind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        Callback first;
        if (!RegisterOwn(kind, &first)) continue;
        Callback second = kind.make();
        EXPECT_EQ(kind.set(*mTouchscreen, second), 1) << "second registration";
        EXPECT_EQ(kind.set(*mTouchscreen, Callback{}), 0) << "unregistration";
        EXPECT_EQ(kind.set(*mTouchscreen, Callback{}), 1) << "unregistration of nothing";
        // The refused callback was not kept: a new registration goes through.
        EXPECT_EQ(kind.set(*mTouchscreen, second), 0) << "registration after unregistration";
        EXPECT_EQ(kind.set(*mTouchscreen, Callback{}), 0) << "unregistration";
    }
}

TEST_P(TouchscreenAidl, NoCallbackArrivesAfterUnregistration) {
    for (const Kind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        Callback callback;
        if (!RegisterOwn(kind, &callback)) continue;
        // Unregister while deliveries are under way if the device produces any: a device that
        // nobody touches may have nothing to deliver, which is no fault.
        if (!callback.calls->awaitCall(kFirstCallWindow)) {
            printf("%s: no call within %lld ms; unregistering with none under way\n", kind.name,
                   static_cast<long long>(kFirstCallWindow.count()));
        }
        ASSERT_EQ(kind.set(*mTouchscreen, Callback{}), 0);
        callback.calls->unregistered();
        std::this_thread::sleep_for(kLateCallWindow);
        EXPECT_EQ(callback.calls->late(), 0) << "calls after unregistration returned";
    }
}

// A client whose process dies while registered leaves the service ready for the next one.
// On a device the client is a second process: this test binary run again (fork and exec: a
// child that only forked may not use the binder of its parent) and killed. The host's binder
// layer is in process and cannot have a client in another process: there the client's death is
// played with hostbinder::die on its callback's binder.
TEST_P(TouchscreenAidl, DeadClientLeavesTheServiceReady) {
    for (const Kind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
#ifdef __ANDROID__
        int pipeFds[2];
        ASSERT_EQ(pipe(pipeFds), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
        std::string self = "/proc/self/exe";
        std::string instance = GetParam();
        char* argv[] = {self.data(), const_cast<char*>(kDyingClientFlag),
                        const_cast<char*>(kind.name), instance.data(), nullptr};
        pid_t child = -1;
        int spawned = posix_spawn(&child, self.c_str(), &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        close(pipeFds[1]);
        ASSERT_EQ(spawned, 0) << strerror(spawned);
        char answer[16] = {};
        ssize_t n = read(pipeFds[0], answer, sizeof(answer) - 1);  // blocks until it registered
        close(pipeFds[0]);
        kill(child, SIGKILL);
        int wstatus = 0;
        ASSERT_EQ(waitpid(child, &wstatus, 0), child);
        ASSERT_GT(n, 0) << "the client ended before it registered";
        if (atoi(answer) != 0) {
            printf("%s callback held by another client: not checked\n", kind.name);
            continue;
        }
#else
        Callback dying;
        if (!RegisterOwn(kind, &dying)) continue;
        hostbinder::die(dying.object->asBinder().get());
#endif
        // The death notice comes in its own time: try until a registration goes through.
        Callback next = kind.make();
        auto deadline = std::chrono::steady_clock::now() + kDeathNoticeTimeout;
        int32_t out = kind.set(*mTouchscreen, next);
        while (out == 1 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            out = kind.set(*mTouchscreen, next);
        }
        ASSERT_EQ(out, 0) << "no registration went through after the client died";
        EXPECT_EQ(kind.set(*mTouchscreen, Callback{}), 0) << "unregistration";
    }
}

GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(TouchscreenAidl);
INSTANTIATE_TEST_SUITE_P(
        PerInstance, TouchscreenAidl,
        ::testing::ValuesIn(android::getAidlHalInstanceNames(ITouchscreen::descriptor)),
        android::PrintInstanceNameToString);

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && strcmp(argv[1], kDyingClientFlag) == 0) {
        return RunDyingClient(argv[2], argv[3]);
    }
    ::testing::InitGoogleTest(&argc, argv);
    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], kIrreversibleFlag) == 0) gIrreversible = true;
    }
    // Callbacks arrive on binder threads of this process.
    ABinderProcess_setThreadPoolMaxThreadCount(1);
    ABinderProcess_startThreadPool();
    return RUN_ALL_TESTS();
}
