// Stress: one service over a device that hands out touch, pen (both channels) and grip events as
// fast as its workers ask, while client threads register, unregister, die and restart, their
// callbacks answer OK, the dead-object status or other failures, and command threads call every
// command. Rounds of such a storm alternate with a steady phase in which one registration of
// each kind stays in place, until TP_STRESS_SECONDS (default 3) have passed. A watchdog turns a
// hang into an abort that prints what every actor was doing last.
//
// Every event carries a sequence number of its channel. Checked, and printed as figures:
// - no event reaches a callback twice, and each callback sees each channel in device order;
// - no callback is called after its unregistration returned or its death handler finished;
// - in a steady phase, every event handed to a worker of the registration reaches its callback;
// - once a storm is over, at most one live worker of each kind;
// - after destruction no worker is live, no thread is in the device, no device operation and no
//   callback is called any more, and no death link is left on any client.
#include <android/binder_interface_utils.h>
#include <android/log.h>
#include <errno.h>
#include <gtest/gtest.h>
#include <hostbinder/HostBinder.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "ZvTouchscreen.h"
#include "service/LiveWorkers.h"
#include "service/SharedWords.h"
#include "stress/EveryCommand.h"
#include "support/ProcessThreads.h"
#include "support/TestCallbacks.h"
#include "support/ZvTouchscreenTestPeer.h"

namespace tptest {
namespace {

using ::aidl::vendor::zelvo::hardware::tp::BnTPCallback;
using ::aidl::vendor::zelvo::hardware::tp::BnTPGripCallback;
using ::aidl::vendor::zelvo::hardware::tp::ITPCallback;
using ::aidl::vendor::zelvo::hardware::tp::ITPGripCallback;
using ::aidl::vendor::zelvo::hardware::tp::LiveWorkers;
using ::aidl::vendor::zelvo::hardware::tp::LoadWord;
using ::aidl::vendor::zelvo::hardware::tp::WorkerKind;
using ::aidl::vendor::zelvo::hardware::tp::ZvTouchscreen;
using Clock = std::chrono::steady_clock;

// The values index every per-channel array here, so kChannelNames, kKinds and the slots in SlotOf
// must keep this order. kPen1 has to follow kPen0 directly, because DevPen and onPenFrepEvent
// compute kPen0 + channel. kChannels is the count, not a channel.
enum Channel { kTouch, kPen0, kPen1, kGrip, kChannels };
const char* const kChannelNames[kChannels] = {"touch", "pen0", "pen1", "grip"};
// The two pen channels have a worker kind each, although they share one device operation (DevPen)
// and one callback method (onPenFrepEvent).
constexpr WorkerKind kKinds[kChannels] = {WorkerKind::kPoll, WorkerKind::kMainPenFrep,
                                          WorkerKind::kSubPenFrep, WorkerKind::kGrip};

// Events handed to the watched workers in a steady phase before the device stops.
constexpr size_t kSteadyEvents = 300;

// Reads the thread handle the service keeps for the worker of a channel. NextEvent compares this
// word with its own pthread_self() to recognise a watched worker, so both sides have to use the
// same conversion to long.
long SlotOf(ZvTouchscreen& s, int channel) {
    using Peer = ::aidl::vendor::zelvo::hardware::tp::ZvTouchscreenTestPeer;
    long* slots[kChannels] = {&Peer::PollThread(s), &Peer::MainPenFrepThread(s),
                              &Peer::SubPenFrepThread(s), &Peer::TsGripCallbackThread(s)};
    return LoadWord(*slots[channel]);
}

// Built from channel and number alone, so the callback can rebuild the text and compare it:
// channel 1 and number 42 give "c1:42". DevPen cuts the text to the buffer size, and a cut text
// would count as a bad payload.
std::string PenText(int channel, long seq) {
    return "c" + std::to_string(channel) + ":" + std::to_string(seq);
}

// ---- The device ------------------------------------------------------------------------------

thread_local std::minstd_rand tRandom(std::random_device{}());

// Blocking waits run with signal 10 blocked except inside ppoll, as a driver's interruptible
// wait, so that a stop signal is never lost. Unpaused, a wait hands out the next event at once.
struct StressDevice {
    // Last number given out on each channel. It runs on across workers, callbacks and rounds, so a
    // number names one event of the channel for the whole test. The first event is 1, which lets
    // CallbackCore start its last-seen value at 0.
    std::atomic<long> nextSeq[kChannels] = {};
    std::atomic<long> handed[kChannels] = {};
    std::atomic<long> syncCalls{0};

    std::atomic<bool> paused{false};
    // Starts with a count of 1 because the device starts unpaused. It is non-blocking so that the
    // read in pause() returns at once when the count is already 0.
    int unpausedFd = eventfd(1, EFD_NONBLOCK | EFD_CLOEXEC);  // readable while unpaused

    // Steady phase: the worker thread watched on each channel, what it was handed, and whether
    // it now waits in the paused device.
    std::atomic<long> watched[kChannels] = {};
    // Raised and lowered by the worker itself around its ppoll. The test reads it to learn that
    // the worker has come back from delivering.
    std::atomic<bool> watchedWaiting[kChannels] = {};
    // Guards watchedSeqs, which the workers append to while the test reads its size.
    std::mutex watchLock;
    std::vector<long> watchedSeqs[kChannels];

    std::atomic<int> inDevice{0};
    std::atomic<bool> serviceGone{false};
    std::atomic<long> callsAfterDestruction{0};

    touchscreen_device_t table{};

    // The flag goes up before the descriptor is drained. A worker that comes between the two steps
    // finds the descriptor still readable, returns from ppoll at once and checks the flag again,
    // until the drain makes it block.
    void pause() {
        paused = true;
        uint64_t v;
        (void)!read(unpausedFd, &v, sizeof(v));
    }
    // The flag drops before the write, so a thread woken by the descriptor sees paused as false
    // and leaves its loop. Waiters poll the descriptor without reading it, so one write wakes all
    // of them. Repeated writes add up, and the single read in pause() clears the whole sum.
    void unpause() {
        paused = false;
        uint64_t one = 1;
        (void)!write(unpausedFd, &one, sizeof(one));
    }
};
// Global because the operations in the table are plain functions without a context argument. It
// must be set before the first operation runs and stay set until the last thread has left the
// device.
StressDevice* gDevice = nullptr;

// Stands first in each device operation, so that every return path lowers the count again. An
// operation entered after serviceGone was set is counted as well; one that was already inside
// shows up in inDevice instead.
struct InDevice {
    InDevice() {
        gDevice->inDevice++;
        if (gDevice->serviceGone) gDevice->callsAfterDestruction++;
    }
    ~InDevice() { gDevice->inDevice--; }
};

// 0 with the next event of channel; -EINTR when signal 10 ended a paused wait.
int NextEvent(int channel, long* seq) {
    // The signal mask belongs to the thread, so each thread blocks the signal once, on its first
    // wait. A signal that arrives between the check of paused and the ppoll then stays pending and
    // ends that ppoll.
    thread_local bool blocked = false;
    if (!blocked) {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGUSR1);
        pthread_sigmask(SIG_BLOCK, &set, nullptr);
        blocked = true;
    }
    const long self = static_cast<long>(pthread_self());
    // The test names the watched thread while it already waits here.
    auto isWatched = [&] { return gDevice->watched[channel].load() == self; };
    while (gDevice->paused) {
        // Kept for the length of this one wait, so that the flag is lowered only by a wait that
        // raised it. If the test names the thread during the ppoll, this wait leaves the flag
        // alone and the next one sets it.
        const bool watched = isWatched();
        if (watched) gDevice->watchedWaiting[channel] = true;
        // Starts from the thread's current mask and takes out just the one signal, so whatever
        // else the thread blocks stays blocked during the wait.
        sigset_t mask;
        pthread_sigmask(SIG_SETMASK, nullptr, &mask);
        sigdelset(&mask, SIGUSR1);
        struct pollfd fd = {gDevice->unpausedFd, POLLIN, 0};
        int r = ppoll(&fd, 1, nullptr, &mask);
        if (watched) gDevice->watchedWaiting[channel] = false;
        // Other wakeups go round the loop and check paused again. The number is drawn after the
        // loop, so an interrupted wait uses up no event and leaves no gap that would look like a
        // lost one.
        if (r < 0 && errno == EINTR) return -EINTR;
    }
    *seq = gDevice->nextSeq[channel].fetch_add(1) + 1;
    gDevice->handed[channel]++;
    // Asked anew, since the thread may have been named during the wait. The number is recorded
    // before the event is returned, so the record is complete before the worker can deliver the
    // event or wait again.
    if (isWatched()) {
        std::lock_guard<std::mutex> lock(gDevice->watchLock);
        gDevice->watchedSeqs[channel].push_back(*seq);
    }
    return 0;
}

// Five of eight draws give 0; the others give -1, 1 and -EIO, one each. The command threads meet
// these results all the time, and the test still expects no command to be counted as not OK.
int SyncResult() {
    gDevice->syncCalls++;
    unsigned r = tRandom() % 8;
    return r < 5 ? 0 : (r == 5 ? -1 : (r == 6 ? 1 : -EIO));
}

// Fills a text buffer: to its very end with no NUL, a short text, or garbage bytes.
void FillText(char* text, size_t size) {
    switch (tRandom() % 3) {
        case 0:
            memset(text, 'T', size);
            break;
        case 1:
            snprintf(text, size, "ok %u", static_cast<unsigned>(tRandom()));
            break;
        default:
            for (size_t i = 0; i < size; ++i) text[i] = static_cast<char>(tRandom());
    }
}

void FillInts(int* data, int count) {
    for (int i = 0; i < count; ++i) data[i] = static_cast<int>(tRandom());
}

// Answers 0 every time, unlike the other synchronous operations, so creation does not depend on
// chance.
int DevOnCreate() {
    InDevice in;
    return 0;
}
int DevBool(bool) {
    InDevice in;
    return SyncResult();
}
int DevInt(int) {
    InDevice in;
    return SyncResult();
}
int DevWindow(bool, int, int, int, int) {
    InDevice in;
    return SyncResult();
}
int DevVoid() {
    InDevice in;
    return SyncResult();
}
int DevInts(int* data, int count) {
    InDevice in;
    FillInts(data, count);
    return SyncResult();
}
int DevChipInfo(char* text, int size) {
    InDevice in;
    FillText(text, static_cast<size_t>(size));
    return SyncResult();
}
int DevDoze(int, int, int) {
    InDevice in;
    return SyncResult();
}
// A null config gets -EFAULT without passing through SyncResult, so it does not show in syncCalls.
int DevFeature(int, const char* config) {
    InDevice in;
    return config != nullptr ? SyncResult() : -EFAULT;
}
int DevText201(char* text) {
    InDevice in;
    // The operation is given no size, so it fills the full fixed length. The caller's buffer must
    // hold at least TOUCHSCREEN_TEST_TEXT_SIZE bytes.
    FillText(text, TOUCHSCREEN_TEST_TEXT_SIZE);
    return SyncResult();
}
int DevIntText201(int, char* text) {
    InDevice in;
    FillText(text, TOUCHSCREEN_TEST_TEXT_SIZE);
    return SyncResult();
}
int DevRunCommand(const char* command, const char* parameter, char* text, int size) {
    InDevice in;
    if (command == nullptr || parameter == nullptr) return -EFAULT;
    FillText(text, static_cast<size_t>(size));
    return SyncResult();
}
int DevConfig(const char* config) {
    InDevice in;
    return config != nullptr ? SyncResult() : -EFAULT;
}

// The event value is the sequence number itself, which is how the callback can check order and
// duplicates. Nothing is written when the wait was interrupted.
int DevTouch(int* event) {
    InDevice in;
    long seq = 0;
    int r = NextEvent(kTouch, &seq);
    if (r == 0) *event = static_cast<int>(seq);
    return r;
}

int DevPen(int* event, int* value, char* text, int size, int channel) {
    InDevice in;
    // Checked before NextEvent, so that a call with wrong arguments neither blocks nor uses up a
    // number.
    if (size != TOUCHSCREEN_PEN_TEXT_SIZE || (channel != 0 && channel != 1)) return -EINVAL;
    long seq = 0;
    int r = NextEvent(kPen0 + channel, &seq);
    if (r != 0) return r;
    *event = static_cast<int>(seq);
    *value = channel;
    snprintf(text, static_cast<size_t>(size), "%s", PenText(channel, seq).c_str());
    return 0;
}

int DevGrip(int* data, int size, int mode) {
    InDevice in;
    if (size != TOUCHSCREEN_GRIP_DATA_BYTES) return -EINVAL;
    // Mode 0 is an immediate read with random data and a random result. Any other mode waits for
    // the next event as the touch and pen operations do.
    if (mode == 0) {
        FillInts(data, TOUCHSCREEN_GRIP_DATA_COUNT);
        return SyncResult();
    }
    long seq = 0;
    int r = NextEvent(kGrip, &seq);
    if (r != 0) return r;
    // Consecutive values starting at the number: event 7 gives 7, 8, 9 and so on. The callback can
    // check the whole array from its first element, so data mixed from two events is noticed.
    for (int i = 0; i < TOUCHSCREEN_GRIP_DATA_COUNT; ++i) data[i] = static_cast<int>(seq) + i;
    return 0;
}

// Operations with the same signature share one function. DevTouch, DevPen and DevGrip are the ones
// that can block in NextEvent; the rest answer at once.
void FillTable(touchscreen_device_t& t) {
    t.tsOnCreate = DevOnCreate;
    t.tsSetGloveMode = DevBool;
    t.tsSetCoverMode = DevBool;
    t.tsSetCoverWindowSize = DevWindow;
    t.tsSetRoiEnable = DevBool;
    t.unused5 = DevVoid;
    t.tsGetRoiData = DevInts;
    t.tsGetChipInfo = DevChipInfo;
    t.tsSetEasyWakeupGesture = DevInt;
    t.tsSetEasyWakeupGestureReportEnable = DevBool;
    t.tsGetEasyWakeupGestureData = DevInts;
    t.tsSetDozeMode = DevDoze;
    t.unused12 = DevVoid;
    t.tsSetFeatureConfig = DevFeature;
    t.tsCapacitanceMmiTest = DevText201;
    t.tsStylusCalibrationMmiTest = DevText201;
    t.tsCapacitanceRunningTest = DevIntText201;
    t.tsCalibrationTest = DevIntText201;
    t.tsSnrTest = DevVoid;
    t.zelvo_tp_get_event_data = DevTouch;
    t.zelvo_tp_get_callback_event = DevPen;
    t.tsRunCommand = DevRunCommand;
    t.tsSetAftAlgoState = DevInt;
    t.tsSetAftAlgoOrientation = DevInt;
    t.tsSetAftConfig = DevConfig;
    t.ts_get_grip_data = DevGrip;
}

// ---- What the callbacks saw ------------------------------------------------------------------

struct Ledger {
    std::atomic<long> delivered[kChannels] = {};
    std::atomic<long> duplicates{0};
    std::atomic<long> outOfOrder{0};
    std::atomic<long> afterEnd{0};
    std::atomic<long> afterDestruction{0};
    std::atomic<long> badPayload{0};
    std::atomic<long> answeredDead{0};
    std::atomic<long> answeredFailure{0};

    std::mutex lock;
    // One mark per number and channel, shared by all callbacks. An event that reaches two
    // different callbacks is therefore found too, which the per-callback mLast could not show.
    std::vector<bool> seen[kChannels];

    void markSeen(int channel, long seq) {
        std::lock_guard<std::mutex> guard(lock);
        std::vector<bool>& s = seen[channel];
        // Grows well past the number so that resizing stays rare: number 600 on an empty vector
        // makes 600 * 2 + 1024 = 2224 entries. Marks already set are kept and new ones start as
        // false.
        if (static_cast<size_t>(seq) >= s.size()) s.resize(static_cast<size_t>(seq) * 2 + 1024);
        if (s[static_cast<size_t>(seq)]) duplicates++;
        s[static_cast<size_t>(seq)] = true;
    }
};
Ledger* gLedger = nullptr;

// How a client's callback answers.
enum class Answers {
    kOk,
    kSometimesFail,  // now and then another failure status
    kDies,           // after a few calls the dead-object status, from then on
    kDeadFromStart,  // the client died before its registration arrived
};

// Shared by both kinds of callback: the checks on every call and the answer.
class CallbackCore {
  public:
    CallbackCore(Answers answers, bool keep) : mAnswers(answers), mKeep(keep) {
        // Between 1 and 40 calls. With 3, a kDies callback answers OK twice and gives the
        // dead-object status from the third call on.
        mDeadAfter = 1 + static_cast<long>(tRandom() % 40);
        if (answers == Answers::kDeadFromStart) mDead = true;
    }

    ::ndk::ScopedAStatus call(int channel, long seq, bool payloadOk) {
        // All checks and counts come before the answer is chosen, so an event counts as delivered
        // even when the callback then answers with a failure or the dead-object status.
        if (mEnded) gLedger->afterEnd++;
        if (gDevice->serviceGone) gLedger->afterDestruction++;
        if (!payloadOk) gLedger->badPayload++;
        // Only growth is required, because another callback may have received the numbers in
        // between: 5, 9, 12 is in order. Keeping the maximum means a late event does not lower the
        // bar: after 5, 9 both 7 and 8 are counted.
        if (seq <= mLast[channel]) gLedger->outOfOrder++;
        mLast[channel] = std::max(mLast[channel].load(), seq);
        gLedger->markSeen(channel, seq);
        gLedger->delivered[channel]++;
        if (mKeep) {
            std::lock_guard<std::mutex> lock(mLock);
            mGot[channel].push_back(seq);
        }
        // Touch and pen workers can call the same object at the same time. The atomic increment
        // gives each call its own n, and the choices below use n rather than reading mCalls again.
        long n = ++mCalls;
        if (mDead) {
            gLedger->answeredDead++;
            return ::ndk::ScopedAStatus::fromStatus(STATUS_DEAD_OBJECT);
        }
        if (mAnswers == Answers::kDies && n >= mDeadAfter) {
            mDead = true;
            gLedger->answeredDead++;
            return ::ndk::ScopedAStatus::fromStatus(STATUS_DEAD_OBJECT);
        }
        // Every fifth call fails, with two statuses in turn: calls 5 and 15 give the failed
        // transaction, calls 10 and 20 the service-specific error. Neither marks the client dead.
        if (mAnswers == Answers::kSometimesFail && n % 5 == 0) {
            gLedger->answeredFailure++;
            return n % 10 == 0 ? ::ndk::ScopedAStatus::fromServiceSpecificError(-7)
                               : ::ndk::ScopedAStatus::fromStatus(STATUS_FAILED_TRANSACTION);
        }
        return ::ndk::ScopedAStatus::ok();
    }

    // Call it only after the unregistration or the death has returned. Every later call into the
    // object counts in afterEnd, which the test expects to stay 0.
    void end() { mEnded = true; }
    bool dead() const { return mDead; }
    long calls() const { return mCalls; }
    std::vector<long> got(int channel) {
        std::lock_guard<std::mutex> lock(mLock);
        return mGot[channel];
    }
    size_t gotCount(int channel) {
        std::lock_guard<std::mutex> lock(mLock);
        return mGot[channel].size();
    }

  private:
    const Answers mAnswers;
    const bool mKeep;
    long mDeadAfter;
    std::atomic<bool> mDead{false};
    std::atomic<bool> mEnded{false};
    std::atomic<long> mCalls{0};
    std::atomic<long> mLast[kChannels] = {};
    std::mutex mLock;
    std::vector<long> mGot[kChannels];
};

// One object receives touch and both pen channels. CallbackCore keeps the last number per channel,
// because order is promised within a channel and not between them.
class StressCallback : public BnTPCallback, public CallbackCore {
  public:
    StressCallback(Answers answers, bool keep = false) : CallbackCore(answers, keep) {}
    ::ndk::ScopedAStatus onEvent(int32_t event, int32_t value) override {
        // The touch operation of the device supplies an event and nothing else, so the value must
        // arrive as 0.
        return call(kTouch, event, value == 0);
    }
    ::ndk::ScopedAStatus onPenFrepEvent(int32_t event, int32_t value,
                                        const std::string& text) override {
        // The value selects the channel and so indexes the arrays in CallbackCore. Anything but 0
        // or 1 is counted and dropped here, before it can reach an index outside the pen channels.
        if (value != 0 && value != 1) {
            gLedger->badPayload++;
            return ::ndk::ScopedAStatus::ok();
        }
        return call(kPen0 + value, event, text == PenText(value, event));
    }
};

class StressGripCallback : public BnTPGripCallback, public CallbackCore {
  public:
    StressGripCallback(Answers answers, bool keep = false) : CallbackCore(answers, keep) {}
    ::ndk::ScopedAStatus onGripData(const std::vector<int32_t>& data) override {
        // A wrong size skips the loop, and the loop stops at the first wrong element. Empty data
        // is passed on as number 0, which counts as a bad payload and also as out of order, since
        // mLast is never below 0.
        bool ok = data.size() == TOUCHSCREEN_GRIP_DATA_COUNT;
        for (size_t i = 0; ok && i < data.size(); ++i) {
            ok = data[i] == data[0] + static_cast<int32_t>(i);
        }
        return call(kGrip, data.empty() ? 0 : data[0], ok);
    }
};

// ---- Actors and the watchdog -----------------------------------------------------------------

struct Actor {
    std::string name;
    // Holds pointers to string literals, so the watchdog thread can read the text at any moment
    // without a lock and without the text going away.
    std::atomic<const char*> doing{"starting"};
    std::atomic<long> steps{0};
};

class Watchdog {
  public:
    Watchdog(std::vector<std::unique_ptr<Actor>>& actors, std::atomic<const char*>& phase,
             ZvTouchscreen* service, Clock::duration limit)
        : mActors(actors), mPhase(phase), mService(service) {
        mThread = std::thread([this, limit] {
            std::unique_lock<std::mutex> lock(mLock);
            // A single wait for the whole limit: the actors' steps are printed but do not extend
            // it. The predicate keeps a spurious wakeup from ending the wait early and makes a
            // finish before the wait began count too.
            if (mChanged.wait_for(lock, limit, [this] { return mDone; })) return;
            dump();
            std::abort();
        });
    }
    ~Watchdog() {
        {
            std::lock_guard<std::mutex> lock(mLock);
            // Set under the lock, so the change cannot fall between the thread's check of mDone
            // and its going to sleep, where the notification would be missed. The join then makes
            // sure the thread no longer uses the actors or the phase.
            mDone = true;
        }
        mChanged.notify_all();
        mThread.join();
    }

  private:
    void dump() {
        fprintf(stderr, "stress watchdog: no progress, phase \"%s\"; actors:\n", mPhase.load());
        for (auto& a : mActors) {
            fprintf(stderr, "  %-10s last: %-22s steps: %ld\n", a->name.c_str(), a->doing.load(),
                    a->steps.load());
        }
        fprintf(stderr, "  live workers of the service: %zu; threads in the device: %d\n",
                LiveWorkers::CountOf(mService), gDevice->inDevice.load());
        for (int c = 0; c < kChannels; ++c) {
            fprintf(stderr, "  %-5s handed %ld, delivered %ld\n", kChannelNames[c],
                    gDevice->handed[c].load(), gLedger->delivered[c].load());
        }
        fflush(stderr);
    }

    std::vector<std::unique_ptr<Actor>>& mActors;
    std::atomic<const char*>& mPhase;
    // Serves as a key for LiveWorkers and is not dereferenced here, so a dump during or after
    // destruction of the service can still use it.
    const void* mService;
    std::mutex mLock;
    std::condition_variable mChanged;
    bool mDone = false;
    std::thread mThread;
};

// The atomic members are added to by client and command threads. rounds and maxLiveAfterStorm are
// plain because the test thread alone touches them.
struct Figures {
    std::atomic<long> registrations{0}, refused{0}, unregistrations{0}, deaths{0};
    std::atomic<long> commandCalls{0}, commandNotOk{0}, commandBadShape{0};
    std::atomic<long> steadyChecked[kChannels] = {};
    int rounds = 0;
    size_t maxLiveAfterStorm[kChannels] = {};
};

// Checks done at least once, even with a limit of 0, and then about every millisecond. It holds no
// lock while calling done, so done may take locks itself.
bool WaitUntil(const std::function<bool()>& done, std::chrono::seconds limit) {
    const auto deadline = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Out of eight clients on average, two fail now and then, two die after some calls, one is dead
// from the start and three answer OK.
Answers PickAnswers() {
    switch (tRandom() % 8) {
        case 0:
        case 1:
            return Answers::kSometimesFail;
        case 2:
        case 3:
            return Answers::kDies;
        case 4:
            return Answers::kDeadFromStart;
        default:
            return Answers::kOk;
    }
}

// One client process after another: registers, holds its registration a little, then
// unregisters or dies. A callback that answered the dead-object status belongs to a dead client,
// which can only die. Registration is retried while another client holds it.
template <typename Callback, typename Register>
void RunClient(Actor& me, std::atomic<bool>& stop, Figures& figures, Register doRegister,
               std::vector<std::shared_ptr<Callback>>& keep, std::mutex& keepLock, int pid) {
    // stop is looked at between clients and between registration attempts. A client that got its
    // registration still unregisters or dies before the thread ends, except the one dead from the
    // start.
    while (!stop) {
        me.steps++;
        me.doing = "new client";
        const Answers answers = PickAnswers();
        auto callback = ::ndk::SharedRefBase::make<Callback>(answers);
        ::ndk::SpAIBinder binder = callback->asBinder();
        if (answers == Answers::kDeadFromStart) {
            me.doing = "dying early";
            hostbinder::die(binder.get());
        }
        // Starts as refused, so that a stop seen before the first attempt is handled like a
        // registration that never succeeded.
        int32_t out = 1;
        me.doing = "registering";
        for (int attempt = 0; attempt < 100 && !stop; ++attempt) {
            // Lives for one attempt, pause included. With 100 attempts and 50 to 249 microseconds
            // of sleep after each refusal, a client sleeps at most about 25 ms before it gives up
            // and a new one with other answers takes its place.
            hostbinder::ScopedIncomingCall call(pid);
            doRegister(callback, &out);
            if (out == 0) break;
            figures.refused++;
            std::this_thread::sleep_for(std::chrono::microseconds(50 + tRandom() % 200));
        }
        if (out != 0) {
            // Never registered: nothing may ever call it.
            callback->end();
            continue;
        }
        figures.registrations++;
        me.doing = "holding";
        const auto until = Clock::now() + std::chrono::microseconds(tRandom() % 3000);
        while (Clock::now() < until && !callback->dead()) std::this_thread::yield();
        if (answers == Answers::kDeadFromStart) {
            // Its death came before the link: the service holds it until a delivery answers
            // the dead-object status or another client's unregistration takes it away.
            std::lock_guard<std::mutex> lock(keepLock);
            // end() is not called for this client, because the service may still rightly call it.
            // It is kept so that its death links are counted after destruction.
            keep.push_back(callback);
            continue;
        }
        if (callback->dead() || tRandom() % 3 == 0) {
            me.doing = "dying";
            hostbinder::die(binder.get());
            figures.deaths++;
        } else {
            me.doing = "unregistering";
            hostbinder::ScopedIncomingCall call(pid);
            doRegister(nullptr, &out);
            figures.unregistrations++;
        }
        // Reached only once the death or the unregistration has returned. The service must have
        // finished with the callback by then, since a call starting after this line is counted as
        // an error.
        callback->end();
        std::lock_guard<std::mutex> lock(keepLock);
        // Keeping the reference until the end of the test means a late call would still meet a
        // live object and be counted, and the death links of the client can be read after
        // destruction.
        keep.push_back(callback);
    }
    me.doing = "done";
}

struct RandomArgs {
    // Half of the draws are INT32_MIN, INT32_MAX or -1; the rest lie between 0 and 99.
    int32_t i32() {
        switch (tRandom() % 6) {
            case 0:
                return INT32_MIN;
            case 1:
                return INT32_MAX;
            case 2:
                return -1;
            default:
                return static_cast<int32_t>(tRandom() % 100);
        }
    }
    bool flag() { return tRandom() % 2 == 0; }
    std::string text() {
        switch (tRandom() % 8) {
            case 0:
                return "";
            case 1:
                // The length of 8 is given because the text holds a NUL: 4 characters, the NUL and
                // 3 more. Built from the literal alone, the string would end after "with".
                return std::string("with\0nul", 8);
            case 2:
                return std::string(20000, 'L');
            default:
                return "cfg" + std::to_string(tRandom() % 1000);
        }
    }
};

// atoi gives 0 for text that is no number, so "abc", "0" and "-5" all lead to the default of 3.
int StressSeconds() {
    const char* env = getenv("TP_STRESS_SECONDS");
    int seconds = env != nullptr ? atoi(env) : 3;
    return seconds > 0 ? seconds : 3;
}

void DiscardLog(const struct __android_log_message*) {}

TEST(StressTest, StormsAndSteadyRegistrationsKeepEveryInvariant) {
    __android_log_set_logger(DiscardLog);
    // Device and ledger live in this stack frame and are reached through the globals. Both are in
    // place before the service is made, and the test must not return while a worker could still
    // use them.
    StressDevice device;
    Ledger ledger;
    gDevice = &device;
    gLedger = &ledger;
    FillTable(device.table);

    const int seconds = StressSeconds();
    Figures figures;
    // Held by pointer because the threads keep references to their actor and an Actor with its
    // atomics cannot be moved.
    std::vector<std::unique_ptr<Actor>> actors;
    std::atomic<const char*> phase{"construction"};
    std::vector<std::shared_ptr<StressCallback>> touchClients;
    std::vector<std::shared_ptr<StressGripCallback>> gripClients;
    std::mutex clientsLock;

    auto service = ::ndk::SharedRefBase::make<ZvTouchscreen>(&device.table);
    // Used after destruction as the key under which LiveWorkers counts the workers of this
    // service; it is not dereferenced.
    const void* owner = service.get();
    std::weak_ptr<ZvTouchscreen> weak = service;
    {
        // With the default of 3 seconds the limit is 3 * 4 + 120 = 132 seconds. The enclosing
        // block ends after the service is destroyed, so a hang in destruction is caught as well.
        Watchdog watchdog(actors, phase, service.get(), std::chrono::seconds(seconds * 4 + 120));

        constexpr int kCommandThreads = 3;
        constexpr int kTouchClients = 3;
        constexpr int kGripClients = 2;
        for (int i = 0; i < kCommandThreads; ++i) {
            actors.push_back(std::make_unique<Actor>());
            actors.back()->name = "command" + std::to_string(i);
        }
        // Follows the command actors, so client i is actors[kCommandThreads + i]. The numbering
        // runs on across both kinds: touch0 to touch2, then grip3 and grip4. All actors exist
        // before the first thread that uses one starts.
        for (int i = 0; i < kTouchClients + kGripClients; ++i) {
            actors.push_back(std::make_unique<Actor>());
            actors.back()->name =
                    i < kTouchClients ? "touch" + std::to_string(i) : "grip" + std::to_string(i);
        }

        std::atomic<bool> commandsStop{false};
        std::vector<std::thread> commandThreads;
        for (int i = 0; i < kCommandThreads; ++i) {
            // These threads run through storm, quiet and steady phases alike, while client threads
            // are started anew in each round. i is captured by value because the loop goes on
            // changing it.
            commandThreads.emplace_back([&, i] {
                Actor& me = *actors[i];
                RandomArgs args;
                while (!commandsStop) {
                    me.doing = "every command";
                    CommandOutcome o = CallEveryCommand(*service, args);
                    figures.commandCalls += o.calls;
                    figures.commandNotOk += o.notOk;
                    figures.commandBadShape += o.badShape;
                    me.steps++;
                }
                me.doing = "done";
            });
        }

        auto registerTouch = [&](const std::shared_ptr<ITPCallback>& cb, int32_t* out) {
            service->hwTsSetCallback(cb, out);
        };
        auto registerGrip = [&](const std::shared_ptr<ITPGripCallback>& cb, int32_t* out) {
            service->hwTsSetGripCallback(cb, out);
        };

        const auto end = Clock::now() + std::chrono::seconds(seconds);
        // A do loop, so at least one storm and one steady phase are attempted whatever the time
        // limit.
        do {
            ++figures.rounds;
            // The storm.
            phase = "storm";
            std::atomic<bool> stormStop{false};
            std::vector<std::thread> clients;
            for (int i = 0; i < kTouchClients + kGripClients; ++i) {
                Actor& me = *actors[kCommandThreads + i];
                const int pid = 1000 + i;
                if (i < kTouchClients) {
                    clients.emplace_back([&, pid] {
                        RunClient<StressCallback>(me, stormStop, figures, registerTouch,
                                                  touchClients, clientsLock, pid);
                    });
                } else {
                    clients.emplace_back([&, pid] {
                        RunClient<StressGripCallback>(me, stormStop, figures, registerGrip,
                                                      gripClients, clientsLock, pid);
                    });
                }
            }
            // A storm lasts at most 1.5 seconds and is cut off at the end of the whole run; the
            // steady phase after it still runs in full.
            const auto stormEnd = std::min(end, Clock::now() + std::chrono::milliseconds(1500));
            while (Clock::now() < stormEnd)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            stormStop = true;
            // Must come before the workers are counted: a client still running could register
            // again and start new ones. The threads also refer to stormStop, which ends with this
            // round.
            for (auto& t : clients) t.join();

            // Quiet: at most one worker of each kind may stay alive (superseded ones end once
            // signalled). Then take away a registration that may be left, by a client whose
            // death came before its link.
            phase = "quiet";
            for (int c = 0; c < kChannels; ++c) {
                auto live = [&] { return LiveWorkers::OthersOfKind(owner, kKinds[c], 0).size(); };
                EXPECT_TRUE(WaitUntil([&] { return live() <= 1; }, std::chrono::seconds(30)))
                        << kChannelNames[c] << ": " << live() << " live workers after the storm";
                figures.maxLiveAfterStorm[c] = std::max(figures.maxLiveAfterStorm[c], live());
            }
            int32_t out;
            // The answers are not looked at, because whether a registration is still there depends
            // on how the storm ended.
            service->hwTsSetCallback(nullptr, &out);
            service->hwTsSetGripCallback(nullptr, &out);

            // The steady phase: one registration of each kind, answering OK, stays in place.
            phase = "steady: registering";
            // Paused before the registrations, so that the new workers get no event until the test
            // has named them. An event taken earlier would be delivered without being recorded,
            // and the comparison below would not match.
            device.pause();
            auto steady = ::ndk::SharedRefBase::make<StressCallback>(Answers::kOk, true);
            auto steadyGrip = ::ndk::SharedRefBase::make<StressGripCallback>(Answers::kOk, true);
            int32_t outGrip;
            service->hwTsSetCallback(steady, &out);
            service->hwTsSetGripCallback(steadyGrip, &outGrip);
            if (out != 0 || outGrip != 0) {
                ADD_FAILURE() << "steady registration refused: " << out << ", grip " << outGrip;
                // The break leaves the round loop, so the device is opened again first; otherwise
                // workers would stay blocked in it while the test moves on to destruction.
                device.unpause();
                break;
            }
            // Done after both registrations have returned, so the slots name the new workers. The
            // old record is cleared before the new worker is named. A waiting flag lost at this
            // point does no harm, as the worker leaves this wait at the unpause and raises the
            // flag again in the next.
            for (int c = 0; c < kChannels; ++c) {
                std::lock_guard<std::mutex> lock(device.watchLock);
                device.watchedSeqs[c].clear();
                device.watched[c] = SlotOf(*service, c);
                device.watchedWaiting[c] = false;
            }
            device.unpause();
            phase = "steady: delivering";
            auto handedEnough = [&] {
                std::lock_guard<std::mutex> lock(device.watchLock);
                for (int c = 0; c < kChannels; ++c) {
                    if (device.watchedSeqs[c].size() < kSteadyEvents) return false;
                }
                return true;
            };
            EXPECT_TRUE(WaitUntil(handedEnough, std::chrono::seconds(60)));
            device.pause();
            phase = "steady: draining";
            // A watched worker back in the paused device has delivered all it was handed.
            EXPECT_TRUE(WaitUntil(
                    [&] {
                        // A worker that passed the check of paused just before the pause still
                        // takes one more event. It records and delivers that event before it comes
                        // back here and raises the flag, so both lists are final once all flags
                        // are up.
                        for (int c = 0; c < kChannels; ++c) {
                            if (!device.watchedWaiting[c]) return false;
                        }
                        return true;
                    },
                    std::chrono::seconds(60)));
            for (int c = 0; c < kChannels; ++c) {
                std::vector<long> handed;
                {
                    std::lock_guard<std::mutex> lock(device.watchLock);
                    handed = device.watchedSeqs[c];
                    // Ends the recording before the device is unpaused, so events handed out after
                    // the comparison are not added.
                    device.watched[c] = 0;
                }
                std::vector<long> got = c == kGrip ? steadyGrip->got(c) : steady->got(c);
                // The worker left from the storm, which the steady registration superseded, may
                // hand on one event that it took just before: it comes first.
                const size_t early = got.size() > handed.size() ? got.size() - handed.size() : 0;
                EXPECT_LE(early, 1u) << kChannelNames[c];
                for (size_t i = 0; i < early && !handed.empty(); ++i) {
                    EXPECT_LT(got[i], handed.front()) << kChannelNames[c];
                }
                EXPECT_EQ(std::vector<long>(got.begin() + static_cast<long>(early), got.end()),
                          handed)
                        << kChannelNames[c] << ": handed " << handed.size() << ", delivered "
                        << got.size();
                figures.steadyChecked[c] += static_cast<long>(handed.size());
            }
            phase = "steady: unregistering";
            // The device is still paused, so this meets workers blocked in ppoll, which only the
            // signal or the unpause further down can wake. Here the answer must be 0, since the
            // steady registration has stayed in place.
            service->hwTsSetCallback(nullptr, &out);
            EXPECT_EQ(out, 0);
            service->hwTsSetGripCallback(nullptr, &out);
            EXPECT_EQ(out, 0);
            steady->end();
            steadyGrip->end();
            device.unpause();
        } while (Clock::now() < end && !::testing::Test::HasFailure());

        phase = "stopping commands";
        commandsStop = true;
        // The command threads call through the service reference, so they must be gone before the
        // reset below. The failure check in the loop condition leads here too, so a failed round
        // still shuts everything down in order.
        for (auto& t : commandThreads) t.join();

        // A last registration of each kind stays for destruction to end.
        auto last = ::ndk::SharedRefBase::make<StressCallback>(Answers::kOk);
        auto lastGrip = ::ndk::SharedRefBase::make<StressGripCallback>(Answers::kOk);
        int32_t out;
        // Gives the destructor live registrations and workers busy with events to end, rather than
        // an idle service. end() is not called on these two, because calls remain allowed until
        // destruction has returned.
        service->hwTsSetCallback(last, &out);
        EXPECT_EQ(out, 0);
        service->hwTsSetGripCallback(lastGrip, &out);
        EXPECT_EQ(out, 0);
        touchClients.push_back(last);
        gripClients.push_back(lastGrip);

        phase = "destruction";
        service.reset();
        // Set only after the reset has returned. Calls during destruction are allowed, while every
        // device operation or callback that starts from now on is counted.
        device.serviceGone = true;
    }

    // No thread still references the object.
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(LiveWorkers::CountOf(owner), 0u);
    // Their threads may still be ending: the process must not exit before they have.
    ExpectLibraryThreadsEnded();
    EXPECT_EQ(device.inDevice.load(), 0);
    size_t links = 0;
    // Covers each client that ever got a registration, since RunClient keeps those and drops the
    // ones that were always refused.
    for (auto& c : touchClients) links += hostbinder::linkCount(c->asBinder().get());
    for (auto& c : gripClients) links += hostbinder::linkCount(c->asBinder().get());
    EXPECT_EQ(links, 0u) << "death links left after destruction";

    EXPECT_EQ(ledger.duplicates.load(), 0);
    EXPECT_EQ(ledger.outOfOrder.load(), 0);
    EXPECT_EQ(ledger.afterEnd.load(), 0);
    EXPECT_EQ(ledger.afterDestruction.load(), 0);
    EXPECT_EQ(ledger.badPayload.load(), 0);
    EXPECT_EQ(device.callsAfterDestruction.load(), 0);
    EXPECT_EQ(figures.commandNotOk.load(), 0);
    EXPECT_EQ(figures.commandBadShape.load(), 0);
    for (int c = 0; c < kChannels; ++c) {
        // Without deliveries the zero counts above would prove nothing, so each channel must have
        // carried at least one event.
        EXPECT_GT(ledger.delivered[c].load(), 0) << kChannelNames[c];
        EXPECT_LE(figures.maxLiveAfterStorm[c], 1u) << kChannelNames[c];
    }

    printf("stress: %d s, %d rounds\n", seconds, figures.rounds);
    printf("stress: registrations %ld, refused %ld, unregistrations %ld, deaths %ld\n",
           figures.registrations.load(), figures.refused.load(), figures.unregistrations.load(),
           figures.deaths.load());
    printf("stress: command calls %ld (not OK %ld, wrong shape %ld), device sync calls %ld\n",
           figures.commandCalls.load(), figures.commandNotOk.load(), figures.commandBadShape.load(),
           device.syncCalls.load());
    printf("stress: answers dead-object %ld, other failure %ld\n", ledger.answeredDead.load(),
           ledger.answeredFailure.load());
    for (int c = 0; c < kChannels; ++c) {
        printf("stress: %-5s handed %ld, delivered %ld, steady-checked %ld, live after storm "
               "<= %zu\n",
               kChannelNames[c], device.handed[c].load(), ledger.delivered[c].load(),
               figures.steadyChecked[c].load(), figures.maxLiveAfterStorm[c]);
    }
    printf("stress: duplicates %ld, out of order %ld, after end %ld, after destruction %ld, "
           "bad payload %ld, device calls after destruction %ld\n",
           ledger.duplicates.load(), ledger.outOfOrder.load(), ledger.afterEnd.load(),
           ledger.afterDestruction.load(), ledger.badPayload.load(),
           device.callsAfterDestruction.load());
    printf("stress: after destruction live workers %zu, threads in device %d, death links %zu\n",
           LiveWorkers::CountOf(owner), device.inDevice.load(), links);

    touchClients.clear();
    gripClients.clear();
    // Comes after the checks that the worker threads have ended, because a wait in NextEvent polls
    // this descriptor and reads gDevice.
    close(device.unpausedFd);
    gDevice = nullptr;
    gLedger = nullptr;
}

}  // namespace
}  // namespace tptest
