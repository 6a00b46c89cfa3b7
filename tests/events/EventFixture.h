// A service with a registered client per kind of worker, and the seams and waits that the event
// tests share.
#pragma once

#include <errno.h>
#include <hostbinder/HostBinder.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <initializer_list>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "events/WorkerThread.h"
#include "events/Workers.h"
#include "service/KillThread.h"
#include "service/LiveWorkers.h"
#include "service/SharedWords.h"
#include "support/Eventually.h"
#include "support/ServiceFixture.h"
#include "support/TestCallbacks.h"

namespace tptest {

using ::aidl::vendor::zelvo::hardware::tp::ITPCallback;
using ::aidl::vendor::zelvo::hardware::tp::ITPGripCallback;
using ::aidl::vendor::zelvo::hardware::tp::LiveWorkers;
using ::aidl::vendor::zelvo::hardware::tp::LoadWord;
using ::aidl::vendor::zelvo::hardware::tp::WorkerKind;

using ::tptest::Eventually;

// One kind of worker: its name in the log, its slot, and how its device reports a failure.
struct KindInfo {
    WorkerKind kind;
    const char* name;
    long ZvTouchscreen::*slot;
    int32_t ZvTouchscreen::*exitFlag;
    const char* deviceFailureLine;  // with a device result of -5

    bool grip() const { return kind == WorkerKind::kGrip; }
};

inline const KindInfo kPollKind = {WorkerKind::kPoll, "PollWork", &ZvTouchscreen::mPollThread,
                                   &ZvTouchscreen::mPollExit,
                                   "PollWork zelvo_tp_get_event_data return false"};
inline const KindInfo kMainPenKind = {WorkerKind::kMainPenFrep, "MainPenFrepWork",
                                      &ZvTouchscreen::mMainPenFrepThread,
                                      &ZvTouchscreen::mMainPenFrepExit,
                                      "MainPenFrepWork zelvo_tp_get_callback_event return false"};
inline const KindInfo kSubPenKind = {
        WorkerKind::kSubPenFrep, "SubPenFrepWork", &ZvTouchscreen::mSubPenFrepThread,
        &ZvTouchscreen::mSubPenFrepExit, "SubPenFrepWork zelvo_tp_get_callback_event return false"};
inline const KindInfo kGripKind = {
        WorkerKind::kGrip, "TpGripDataWork", &ZvTouchscreen::mTsGripCallbackThread,
        &ZvTouchscreen::mTsGripExit, "TpGripDataWork ts_get_grip_data err ret = -5"};
inline const KindInfo kAllKinds[] = {kPollKind, kMainPenKind, kSubPenKind, kGripKind};
inline const KindInfo kEventKinds[] = {kPollKind, kMainPenKind, kSubPenKind};

inline std::string KindName(const ::testing::TestParamInfo<KindInfo>& info) {
    return info.param.name;
}

// Thread creation through the seam: the call numbered failAt (from 1) fails with EAGAIN, while
// errno says something else, so that a message shows which of the two it printed. Before it fails,
// the event workers created so far (in the order touch, main pen, sub pen) are waiting in the
// device, so that the roll-back always finds them alive.
inline std::atomic<int> gCreateCalls{0};
inline std::atomic<int> gCreateFailAt{0};
inline int CreateFailingOnce(pthread_t* thread, const pthread_attr_t* attr, void* (*body)(void*),
                             void* arg) {
    if (++gCreateCalls == gCreateFailAt) {
        if (gCreateFailAt >= 2) Fake().touch.awaitWaiters(1);
        if (gCreateFailAt >= 3) Fake().pen[0].awaitWaiters(1);
        errno = EPERM;
        return EAGAIN;
    }
    return pthread_create(thread, attr, body, arg);
}
class ScopedFailingCreate {
  public:
    explicit ScopedFailingCreate(int failAt) {
        gCreateCalls = 0;
        gCreateFailAt = failAt;
        mPrevious = ::aidl::vendor::zelvo::hardware::tp::SetThreadCreateForTest(CreateFailingOnce);
    }
    ~ScopedFailingCreate() {
        ::aidl::vendor::zelvo::hardware::tp::SetThreadCreateForTest(mPrevious);
    }

  private:
    ::aidl::vendor::zelvo::hardware::tp::ThreadCreateFn mPrevious;
};

// Signal 10 through the seam: sent as usual, not sent while still reported as sent (a signal
// that lands before the wait and is lost), or failing for chosen threads. Each thread that a
// stop found alive and sent the signal to is recorded.
enum class SignalMode { kSend, kDrop, kFail };
inline std::atomic<SignalMode> gSignalMode{SignalMode::kDrop};
inline std::atomic<int> gSends{0};
inline std::mutex gFailingLock;
inline std::vector<long> gFailing;  // empty: every send fails
inline std::vector<long> gSentTo;   // guarded by gFailingLock
inline int SendThroughSeam(long tid, int signal) {
    gSends++;
    std::lock_guard<std::mutex> lock(gFailingLock);
    gSentTo.push_back(tid);
    if (gSignalMode == SignalMode::kDrop) return 0;
    if (gSignalMode == SignalMode::kFail &&
        (gFailing.empty() || std::count(gFailing.begin(), gFailing.end(), tid) != 0)) {
        return ESRCH;
    }
    return pthread_kill(static_cast<pthread_t>(tid), signal);
}
inline std::vector<long> SentTo() {
    std::lock_guard<std::mutex> lock(gFailingLock);
    return gSentTo;
}
class ScopedSignals {
  public:
    explicit ScopedSignals(SignalMode mode, std::vector<long> failing = {}) {
        gSends = 0;
        gSignalMode = mode;
        {
            std::lock_guard<std::mutex> lock(gFailingLock);
            gFailing = std::move(failing);
            gSentTo.clear();
        }
        mPrevious = ::aidl::vendor::zelvo::hardware::tp::SetThreadSignalOpsForTest(
                {nullptr, SendThroughSeam});
    }
    ~ScopedSignals() { ::aidl::vendor::zelvo::hardware::tp::SetThreadSignalOpsForTest(mPrevious); }

  private:
    ::aidl::vendor::zelvo::hardware::tp::ThreadSignalOps mPrevious;
};

class EventTest : public ServiceTest {
  protected:
    // A hook of a test may refer to its locals; the stop routine's signal can make a worker
    // deliver once more while the object is destroyed, after the test body has returned.
    void TearDown() override {
        client->setInside(nullptr);
        gripClient->setInside(nullptr);
        ServiceTest::TearDown();
    }

    int32_t setCallback(const std::shared_ptr<ITPCallback>& callback) {
        int32_t out = -1;
        EXPECT_TRUE(service->hwTsSetCallback(callback, &out).isOk());
        return out;
    }
    int32_t setGripCallback(const std::shared_ptr<ITPGripCallback>& callback) {
        int32_t out = -1;
        EXPECT_TRUE(service->hwTsSetGripCallback(callback, &out).isOk());
        return out;
    }
    // Registers the client of the kind's callback.
    int32_t registerFor(const KindInfo& kind) {
        return kind.grip() ? setGripCallback(gripClient) : setCallback(client);
    }
    int32_t unregisterFor(const KindInfo& kind) {
        return kind.grip() ? setGripCallback(nullptr) : setCallback(nullptr);
    }

    bool hasCallback() {
        pthread_mutex_lock(&service->mLock);
        bool held = service->mCallback != nullptr;
        pthread_mutex_unlock(&service->mLock);
        return held;
    }
    bool hasGripCallback() {
        pthread_mutex_lock(&service->mLock);
        bool held = service->mGripCallback != nullptr;
        pthread_mutex_unlock(&service->mLock);
        return held;
    }
    bool holdsCallbackOf(const KindInfo& kind) {
        return kind.grip() ? hasGripCallback() : hasCallback();
    }

    long tid(const KindInfo& kind) { return LoadWord((*service).*kind.slot); }
    int32_t exitFlag(const KindInfo& kind) { return LoadWord((*service).*kind.exitFlag); }
    size_t live(const KindInfo& kind) {
        return LiveWorkers::OthersOfKind(service.get(), kind.kind, 0).size();
    }
    size_t liveWorkers() { return LiveWorkers::CountOf(service.get()); }
    // The kind's worker has left: its slot is 0 and it is no longer alive.
    bool ended(const KindInfo& kind) {
        return Eventually([&] { return tid(kind) == 0 && live(kind) == 0; });
    }

    // One event of the kind from the device; a touch event carries only event.
    void pushEvent(const KindInfo& kind, int event) {
        switch (kind.kind) {
            case WorkerKind::kPoll:
                Fake().touch.push({0, event});
                break;
            case WorkerKind::kMainPenFrep:
                Fake().pen[0].push({0, event, event + 1000, "main"});
                break;
            case WorkerKind::kSubPenFrep:
                Fake().pen[1].push({0, event, event + 2000, "sub"});
                break;
            case WorkerKind::kGrip:
                Fake().grip.push({0, std::vector<int>(TOUCHSCREEN_GRIP_DATA_COUNT, event)});
                break;
        }
    }
    void pushFailure(const KindInfo& kind, int result) {
        switch (kind.kind) {
            case WorkerKind::kPoll:
                Fake().touch.push({result, 0});
                break;
            case WorkerKind::kMainPenFrep:
                Fake().pen[0].push({result, 0, 0, ""});
                break;
            case WorkerKind::kSubPenFrep:
                Fake().pen[1].push({result, 0, 0, ""});
                break;
            case WorkerKind::kGrip:
                Fake().grip.push({result, {}});
                break;
        }
    }
    // Waits until the kind's worker waits in the device: from then on only a signal or an item
    // ends its wait, so it cannot slip out before a stop reads its thread id.
    bool awaitInDevice(const KindInfo& kind) {
        switch (kind.kind) {
            case WorkerKind::kPoll:
                return Fake().touch.awaitWaiters(1);
            case WorkerKind::kMainPenFrep:
                return Fake().pen[0].awaitWaiters(1);
            case WorkerKind::kSubPenFrep:
                return Fake().pen[1].awaitWaiters(1);
            case WorkerKind::kGrip:
                return Fake().grip.awaitWaiters(1);
        }
        return false;
    }
    // Waits until the kind's worker has taken n items in all from the device and waits again.
    bool awaitTaken(const KindInfo& kind, size_t n) {
        switch (kind.kind) {
            case WorkerKind::kPoll:
                return Fake().touch.awaitTaken(n);
            case WorkerKind::kMainPenFrep:
                return Fake().pen[0].awaitTaken(n);
            case WorkerKind::kSubPenFrep:
                return Fake().pen[1].awaitTaken(n);
            case WorkerKind::kGrip:
                return Fake().grip.awaitTaken(n);
        }
        return false;
    }
    bool awaitEventWorkersInDevice() {
        for (const KindInfo& kind : kEventKinds) {
            if (!awaitInDevice(kind)) return false;
        }
        return true;
    }

    size_t deliveries(const KindInfo& kind) {
        return kind.grip() ? gripClient->received.size() : client->received.size();
    }
    bool awaitDeliveries(const KindInfo& kind, size_t n) {
        return kind.grip() ? gripClient->received.awaitCount(n) : client->received.awaitCount(n);
    }
    void setAnswer(const KindInfo& kind, binder_status_t code) {
        if (kind.grip()) {
            gripClient->setAnswer(code);
        } else {
            client->setAnswer(code);
        }
    }

    // How many lines have this priority and text.
    size_t countLine(int priority, const std::string& text) {
        auto all = log.lines();
        return std::count(all.begin(), all.end(), LogLine{priority, kTag, text});
    }
    // The lines whose text is one of texts, in order, as "P text".
    std::vector<std::string> linesAmong(std::initializer_list<std::string> texts) {
        std::vector<LogLine> among;
        for (const LogLine& line : log.lines()) {
            if (std::find(texts.begin(), texts.end(), line.text) != texts.end()) {
                among.push_back(line);
            }
        }
        return Describe(among);
    }

    std::shared_ptr<TestCallback> client = ::ndk::SharedRefBase::make<TestCallback>();
    std::shared_ptr<TestGripCallback> gripClient = ::ndk::SharedRefBase::make<TestGripCallback>();
};

// The text with every "tid = <number>" written as "tid = N".
inline std::string WithoutTids(std::string text) {
    const std::string key = "tid = ";
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) {
        size_t begin = at + key.size();
        size_t end = begin;
        if (end < text.size() && text[end] == '-') ++end;
        while (end < text.size() && isdigit(static_cast<unsigned char>(text[end]))) ++end;
        text.replace(begin, end - begin, "N");
    }
    return text;
}

inline size_t LinkCount(const std::shared_ptr<::ndk::ICInterface>& callback) {
    return hostbinder::linkCount(callback->asBinder().get());
}
inline void Die(const std::shared_ptr<::ndk::ICInterface>& callback) {
    hostbinder::die(callback->asBinder().get());
}

}  // namespace tptest
