/*
 * Provides the functions behind a fake device table, all acting on the one object that Fake()
 * returns. Synchronous entries fill their outputs from the scripted text and values, record the
 * call and return the scripted result. Blocking entries record nothing: they take an item from a
 * WaitQueue, which pairs a locked deque with an eventfd so that a wait can end by item or by
 * signal. As the functions carry no object of their own, NewFakeDevice() must run before the first
 * call through a table, and an older fake's table would act on the current fake.
 */
#include "support/FakeDevice.h"

#include <errno.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <memory>

namespace tptest {

namespace {

std::unique_ptr<FakeDevice> gFake;

// Signal 10 stays blocked on a thread that waits in the device, except inside the wait itself:
// a signal sent while the thread is elsewhere stays pending and ends its next wait at once.
// Blocking it in the first thread, before any other exists, gives every later thread (workers
// inherit their creator's mask) that protection from its start, before its first wait.
void BlockStopSignalOnThisThread() {
    // The signal mask belongs to a thread, so the flag does too: each thread makes the system call
    // once, and later waits return early.
    thread_local bool blocked = false;
    if (blocked) return;
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    blocked = true;
}

[[maybe_unused]] const bool gStopSignalBlockedAtLoad = [] {
    BlockStopSignalOnThisThread();
    return true;
}();

std::string ReadText(const char* text) {
    return text != nullptr ? std::string(text) : std::string("<null>");
}

// Copies raw bytes and adds no NUL; the rest of the buffer keeps its content. With size 3, "abcde"
// gives "abc", while an empty text writes nothing. Text and values are read without a lock, so a
// test sets them before another thread can call in.
void WriteText(char* buffer, size_t size) {
    const std::string& text = Fake().text;
    size_t n = std::min(text.size(), size);
    memcpy(buffer, text.data(), n);
}

void WriteValues(int* data, size_t count) {
    const std::vector<int>& values = Fake().values;
    for (size_t i = 0; i < count && i < values.size(); ++i) data[i] = values[i];
}

// Callers write their outputs before coming here, so a scripted failure still leaves text or
// values in the caller's buffer.
int Sync(DeviceCall call) {
    Fake().record(std::move(call));
    return Fake().result.load();
}

// Answers from its own field instead of going through Sync(), so a test can fail creation alone,
// or the later operations alone.
int OnCreate() {
    Fake().record({"tsOnCreate", {}, {}});
    return Fake().onCreateResult;
}
int SetGloveMode(bool status) {
    return Sync({"tsSetGloveMode", {status}, {}});
}
int SetCoverMode(bool status) {
    return Sync({"tsSetCoverMode", {status}, {}});
}
int SetCoverWindowSize(bool status, int x0, int y0, int x1, int y1) {
    return Sync({"tsSetCoverWindowSize", {status, x0, y0, x1, y1}, {}});
}
int SetRoiEnable(bool enable) {
    return Sync({"tsSetRoiEnable", {enable}, {}});
}
int Unused5() {
    return Sync({"unused5", {}, {}});
}
int GetRoiData(int* data, int count) {
    WriteValues(data, TOUCHSCREEN_ROI_DATA_COUNT);
    return Sync({"tsGetRoiData", {count}, {}});
}
// The length written is bounded by the constant, not by size, which is only recorded; the caller's
// buffer must hold that many bytes.
int GetChipInfo(char* text, int size) {
    WriteText(text, TOUCHSCREEN_CHIP_INFO_SIZE);
    return Sync({"tsGetChipInfo", {size}, {}});
}
int SetEasyWakeupGesture(int gesture) {
    return Sync({"tsSetEasyWakeupGesture", {gesture}, {}});
}
int SetEasyWakeupGestureReportEnable(bool enable) {
    return Sync({"tsSetEasyWakeupGestureReportEnable", {enable}, {}});
}
int GetEasyWakeupGestureData(int* data, int count) {
    WriteValues(data, TOUCHSCREEN_GESTURE_DATA_COUNT);
    return Sync({"tsGetEasyWakeupGestureData", {count}, {}});
}
int SetDozeMode(int mode, int p1, int p2) {
    return Sync({"tsSetDozeMode", {mode, p1, p2}, {}});
}
int Unused12() {
    return Sync({"unused12", {}, {}});
}
int SetFeatureConfig(int type, const char* config) {
    return Sync({"tsSetFeatureConfig", {type}, {ReadText(config)}});
}
int CapacitanceMmiTest(char* text) {
    WriteText(text, TOUCHSCREEN_TEST_TEXT_SIZE);
    return Sync({"tsCapacitanceMmiTest", {}, {}});
}
int StylusCalibrationMmiTest(char* text) {
    WriteText(text, TOUCHSCREEN_TEST_TEXT_SIZE);
    return Sync({"tsStylusCalibrationMmiTest", {}, {}});
}
int CapacitanceRunningTest(int status, char* text) {
    WriteText(text, TOUCHSCREEN_TEST_TEXT_SIZE);
    return Sync({"tsCapacitanceRunningTest", {status}, {}});
}
int CalibrationTest(int type, char* text) {
    WriteText(text, TOUCHSCREEN_TEST_TEXT_SIZE);
    return Sync({"tsCalibrationTest", {type}, {}});
}
int SnrTest() {
    return Sync({"tsSnrTest", {}, {}});
}
int RunCommand(const char* command, const char* parameter, char* text, int size) {
    WriteText(text, TOUCHSCREEN_COMMAND_TEXT_SIZE);
    return Sync({"tsRunCommand", {size}, {ReadText(command), ReadText(parameter)}});
}
int SetAftAlgoState(int state) {
    return Sync({"tsSetAftAlgoState", {state}, {}});
}
int SetAftAlgoOrientation(int orientation) {
    return Sync({"tsSetAftAlgoOrientation", {orientation}, {}});
}
int SetAftConfig(const char* config) {
    return Sync({"tsSetAftConfig", {}, {ReadText(config)}});
}

int GetEventData(int* event) {
    TouchItem item;
    // An interrupted wait leaves *event untouched, even when interruptedResult is 0 and the call
    // looks like a success.
    if (!Fake().touch.wait(&item)) return Fake().interruptedResult.load();
    if (item.write) *event = item.event;
    return item.result;
}

int GetCallbackEvent(int* event, int* value, char* text, int size, int channel) {
    PenItem item;
    // Checked before the wait, so a bad call returns at once and uses up no item; the channel is
    // also the index into the two pen queues.
    if (size != TOUCHSCREEN_PEN_TEXT_SIZE || (channel != 0 && channel != 1)) return -EINVAL;
    if (!Fake().pen[channel].wait(&item)) return Fake().interruptedResult.load();
    if (item.write) {
        *event = item.event;
        *value = item.value;
        size_t n = std::min(item.text.size(), static_cast<size_t>(size));
        memcpy(text, item.text.data(), n);
        // For the 32-byte buffer, 31 bytes of text get a NUL at index 31, while 32 or more fill it
        // with no terminator.
        if (n < static_cast<size_t>(size)) text[n] = '\0';
    }
    return item.result;
}

int GetGripData(int* data, int size, int mode) {
    // Mode 0 is an ordinary recorded call that never blocks; mode 1 waits for a frame and leaves
    // no record. The size is checked only for mode 1.
    if (mode == 0) {
        WriteValues(data, TOUCHSCREEN_GRIP_DATA_COUNT);
        return Sync({"ts_get_grip_data", {size, mode}, {}});
    }
    if (size != TOUCHSCREEN_GRIP_DATA_BYTES || mode != 1) return -EINVAL;
    GripItem item;
    if (!Fake().grip.wait(&item)) return Fake().interruptedResult.load();
    // Slots past values.size() keep what the caller had there, and the values are written even
    // when the item's result is a failure.
    for (size_t i = 0; i < item.values.size() && i < TOUCHSCREEN_GRIP_DATA_COUNT; ++i)
        data[i] = item.values[i];
    return item.result;
}

}  // namespace

// In semaphore mode each read takes 1 from the counter: after three pushes, three reads succeed
// and a fourth fails at once, because the descriptor does not block.
template <typename T>
WaitQueue<T>::WaitQueue() : mEventFd(eventfd(0, EFD_NONBLOCK | EFD_SEMAPHORE | EFD_CLOEXEC)) {}

template <typename T>
WaitQueue<T>::~WaitQueue() {
    close(mEventFd);
}

template <typename T>
void WaitQueue<T>::push(T item) {
    {
        std::lock_guard<std::mutex> lock(mLock);
        mItems.push_back(std::move(item));
    }
    // Written only after the item is queued, so whoever reads a count finds an item in the deque
    // for it.
    uint64_t one = 1;
    (void)!write(mEventFd, &one, sizeof(one));
}

template <typename T>
bool WaitQueue<T>::wait(T* item) {
    // Must come before the thread is counted as a waiter: once awaitWaiters() has seen it, a stop
    // signal sent before ppoll stays pending instead of being lost.
    BlockStopSignalOnThisThread();
    {
        std::lock_guard<std::mutex> lock(mLock);
        ++mWaiters;
        mWaitersChanged.notify_all();
    }
    bool got = false;
    for (;;) {
        uint64_t count;
        // Tried before polling, so a queued item wins over a pending signal. If two threads wake
        // for one item, the loser's read fails and it polls again.
        if (read(mEventFd, &count, sizeof(count)) == sizeof(count)) {
            got = true;
            break;
        }
        sigset_t waitMask;
        pthread_sigmask(SIG_SETMASK, nullptr, &waitMask);
        sigdelset(&waitMask, SIGUSR1);
        struct pollfd fd = {mEventFd, POLLIN, 0};
        // ppoll swaps the mask in and out atomically with the wait, leaving no gap for a signal to
        // slip through. EINTR needs a handler installed for SIGUSR1, whose default action ends the
        // process.
        if (ppoll(&fd, 1, nullptr, &waitMask) < 0 && errno == EINTR) break;
    }
    std::lock_guard<std::mutex> lock(mLock);
    // The waiter count falls and mTaken rises under one hold of the lock, so awaitTaken() can't
    // see a thread as still waiting after it took an item.
    --mWaiters;
    mWaitersChanged.notify_all();
    if (!got) {
        mInterruptions++;
        return false;
    }
    *item = std::move(mItems.front());
    mItems.pop_front();
    ++mTaken;
    return true;
}

template <typename T>
bool WaitQueue<T>::awaitWaiters(int n) {
    std::unique_lock<std::mutex> lock(mLock);
    return mWaitersChanged.wait_for(lock, std::chrono::seconds(30), [&] { return mWaiters >= n; });
}

template <typename T>
bool WaitQueue<T>::awaitTaken(size_t n) {
    std::unique_lock<std::mutex> lock(mLock);
    // After three pushes, awaitTaken(3) stays blocked while the third item is being handled, as
    // mTaken is 3 but mWaiters is 0; the thread's next wait() notifies and releases it. mTaken is
    // never reset, so n counts from the queue's creation.
    return mWaitersChanged.wait_for(lock, std::chrono::seconds(30),
                                    [&] { return mTaken >= n && mWaiters >= 1; });
}

// The member templates are defined in this source file, so other files can link only against the
// types instantiated here; a new item type needs its own line.
template class WaitQueue<TouchItem>;
template class WaitQueue<PenItem>;
template class WaitQueue<GripItem>;

FakeDevice::FakeDevice() : table{} {
    table.tsOnCreate = OnCreate;
    table.tsSetGloveMode = SetGloveMode;
    table.tsSetCoverMode = SetCoverMode;
    table.tsSetCoverWindowSize = SetCoverWindowSize;
    table.tsSetRoiEnable = SetRoiEnable;
    table.unused5 = Unused5;
    table.tsGetRoiData = GetRoiData;
    table.tsGetChipInfo = GetChipInfo;
    table.tsSetEasyWakeupGesture = SetEasyWakeupGesture;
    table.tsSetEasyWakeupGestureReportEnable = SetEasyWakeupGestureReportEnable;
    table.tsGetEasyWakeupGestureData = GetEasyWakeupGestureData;
    table.tsSetDozeMode = SetDozeMode;
    table.unused12 = Unused12;
    table.tsSetFeatureConfig = SetFeatureConfig;
    table.tsCapacitanceMmiTest = CapacitanceMmiTest;
    table.tsStylusCalibrationMmiTest = StylusCalibrationMmiTest;
    table.tsCapacitanceRunningTest = CapacitanceRunningTest;
    table.tsCalibrationTest = CalibrationTest;
    table.tsSnrTest = SnrTest;
    table.zelvo_tp_get_event_data = GetEventData;
    table.zelvo_tp_get_callback_event = GetCallbackEvent;
    table.tsRunCommand = RunCommand;
    table.tsSetAftAlgoState = SetAftAlgoState;
    table.tsSetAftAlgoOrientation = SetAftAlgoOrientation;
    table.tsSetAftConfig = SetAftConfig;
    table.ts_get_grip_data = GetGripData;
}

// Returns a copy made under the lock, so a test can walk it while other threads go on recording.
std::vector<DeviceCall> FakeDevice::calls() const {
    std::lock_guard<std::mutex> lock(mLock);
    return mCalls;
}

std::vector<DeviceCall> FakeDevice::callsOf(const std::string& op) const {
    std::lock_guard<std::mutex> lock(mLock);
    std::vector<DeviceCall> of;
    for (const DeviceCall& call : mCalls) {
        if (call.op == op) of.push_back(call);
    }
    return of;
}

void FakeDevice::record(DeviceCall call) {
    std::lock_guard<std::mutex> lock(mLock);
    mCalls.push_back(std::move(call));
}

size_t FakeDevice::callCount() const {
    std::lock_guard<std::mutex> lock(mLock);
    return mCalls.size();
}

FakeDevice& Fake() {
    return *gFake;
}

FakeDevice& NewFakeDevice() {
    // The new fake is built first, then the old one is destroyed and its eventfds closed, so no
    // thread may still be inside one of its waits.
    gFake = std::make_unique<FakeDevice>();
    return *gFake;
}

}  // namespace tptest
