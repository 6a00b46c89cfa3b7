/*
 * Plays the touchscreen driver for the benchmarks through one static operation table. The plain
 * operations return fixed results at once, while the touch, pen and waiting grip reads go through
 * Mine() to a gate of the calling thread's set and take one item there. A gate spends its budget
 * with an atomic exchange and turns to its eventfd and ppoll only when the budget is empty. A
 * thread that should use set 1 has to call UseBareGates() before its first blocking read; any
 * other thread takes from set 0.
 */
#include "BenchDevice.h"

#include <errno.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstring>

namespace tpbench {

namespace {

thread_local int tGateSet = 0;

GateSet gGates[2];

// Values a grip frame and an ROI snapshot are filled with.
struct Values {
    int grip[TOUCHSCREEN_GRIP_DATA_COUNT];
    int roi[TOUCHSCREEN_ROI_DATA_COUNT];
    Values() {
        for (int i = 0; i < TOUCHSCREEN_GRIP_DATA_COUNT; ++i) grip[i] = 100 + i;
        for (int i = 0; i < TOUCHSCREEN_ROI_DATA_COUNT; ++i) roi[i] = 200 + i;
    }
} const gValues;

char gPenText[2][TOUCHSCREEN_PEN_TEXT_SIZE] = {"stylus", ""};
std::atomic<int> gPenTextIndex{0};

void BlockStopSignalOnThisThread() {
    thread_local bool blocked = false;
    if (blocked) return;
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    blocked = true;
}

GateSet& Mine() {
    return gGates[tGateSet];
}

int OnCreate() {
    return 0;
}
int SetBool(bool) {
    return 0;
}
int SetInt(int) {
    return 0;
}
int SetCoverWindowSize(bool, int, int, int, int) {
    return 0;
}
int Unused() {
    return 0;
}
int GetRoiData(int* data, int count) {
    if (count != TOUCHSCREEN_ROI_DATA_COUNT) return -EINVAL;
    memcpy(data, gValues.roi, sizeof(gValues.roi));
    return 0;
}
int GetChipInfo(char* text, int) {
    // sizeof counts the terminating zero: 20 characters, 21 bytes copied.
    memcpy(text, kResultText, sizeof(kResultText));
    return 0;
}
int GetEasyWakeupGestureData(int* data, int count) {
    for (int i = 0; i < count; ++i) data[i] = i;
    return 0;
}
int SetDozeMode(int, int, int) {
    return 0;
}
int SetFeatureConfig(int, const char*) {
    return 0;
}
int Text201(char* text) {
    memcpy(text, kResultText, sizeof(kResultText));
    return 0;
}
int IntText201(int, char* text) {
    return Text201(text);
}
int SetText(const char*) {
    return 0;
}
int RunCommand(const char*, const char*, char* text, int) {
    memcpy(text, kResultText, sizeof(kResultText));
    return 0;
}

// An interrupted wait returns 0 with event 0: nothing to deliver.
int GetEventData(int* event) {
    *event = Mine().touch.take() ? 1 : 0;
    return 0;
}

int GetCallbackEvent(int* event, int* value, char* text, int size, int channel) {
    if (size != TOUCHSCREEN_PEN_TEXT_SIZE || (channel != 0 && channel != 1)) return -EINVAL;
    // After an interrupted wait the result is still 0 and value and text stay unwritten, so a
    // caller has to test event first.
    if (!Mine().pen[channel].take()) {
        *event = 0;
        return 0;
    }
    *event = 1;
    *value = 2;
    memcpy(text, gPenText[gPenTextIndex.load(std::memory_order_relaxed)],
           TOUCHSCREEN_PEN_TEXT_SIZE);
    return 0;
}

int GetGripData(int* data, int size, int mode) {
    if (size != static_cast<int>(sizeof(gValues.grip))) return -EINVAL;
    // Mode 1 waits for a frame; other modes copy the values at once. An interrupted wait also
    // returns 0, with data untouched.
    if (mode == 1 && !Mine().grip.take()) return 0;
    memcpy(data, gValues.grip, sizeof(gValues.grip));
    return 0;
}

touchscreen_device_t MakeTable() {
    touchscreen_device_t t = {};
    t.tsOnCreate = OnCreate;
    t.tsSetGloveMode = SetBool;
    t.tsSetCoverMode = SetBool;
    t.tsSetCoverWindowSize = SetCoverWindowSize;
    t.tsSetRoiEnable = SetBool;
    t.unused5 = Unused;
    t.tsGetRoiData = GetRoiData;
    t.tsGetChipInfo = GetChipInfo;
    t.tsSetEasyWakeupGesture = SetInt;
    t.tsSetEasyWakeupGestureReportEnable = SetBool;
    t.tsGetEasyWakeupGestureData = GetEasyWakeupGestureData;
    t.tsSetDozeMode = SetDozeMode;
    t.unused12 = Unused;
    t.tsSetFeatureConfig = SetFeatureConfig;
    t.tsCapacitanceMmiTest = Text201;
    t.tsStylusCalibrationMmiTest = Text201;
    t.tsCapacitanceRunningTest = IntText201;
    t.tsCalibrationTest = IntText201;
    t.tsSnrTest = Unused;
    t.zelvo_tp_get_event_data = GetEventData;
    t.zelvo_tp_get_callback_event = GetCallbackEvent;
    t.tsRunCommand = RunCommand;
    t.tsSetAftAlgoState = SetInt;
    t.tsSetAftAlgoOrientation = SetInt;
    t.tsSetAftConfig = SetText;
    t.ts_get_grip_data = GetGripData;
    return t;
}

touchscreen_device_t gTable = MakeTable();

}  // namespace

// Non-blocking, because take() reads the eventfd even when it skipped ppoll, and that read must
// not hang on a zero count.
Gate::Gate() : mEventFd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

Gate::~Gate() {
    close(mEventFd);
}

void Gate::grant(int64_t n) {
    // The budget grows before the eventfd is written, so a thread woken by the write finds the
    // items.
    mBudget.fetch_add(n);
    uint64_t one = 1;
    (void)!write(mEventFd, &one, sizeof(one));
}

bool Gate::take() {
    int64_t budget = mBudget.load(std::memory_order_relaxed);
    for (;;) {
        while (budget > 0) {
            // A failed exchange reloads budget, so the loop tries again with the current number
            // and stops at zero.
            if (mBudget.compare_exchange_weak(budget, budget - 1)) return true;
        }
        BlockStopSignalOnThisThread();
        sigset_t waitMask;
        pthread_sigmask(SIG_SETMASK, nullptr, &waitMask);
        // ppoll swaps this mask in atomically with the wait, so a signal 10 already pending
        // interrupts it at once.
        sigdelset(&waitMask, SIGUSR1);
        struct pollfd fd = {mEventFd, POLLIN, 0};
        mWaiters.fetch_add(1);
        // The eventfd stays readable from a grant until it is drained below, so a grant made
        // after the budget was read is never missed.
        budget = mBudget.load();
        int polled = budget > 0 ? 1 : ppoll(&fd, 1, nullptr, &waitMask);
        mWaiters.fetch_sub(1);
        if (polled < 0 && errno == EINTR) return false;
        uint64_t count;
        (void)!read(mEventFd, &count, sizeof(count));
        // One read resets the eventfd however many grants it holds. Loaded after that read, the
        // budget includes those grants: grant(5) on an empty gate with one taker gives 5 here, and
        // this take and the next four need no further wait.
        budget = mBudget.load();
    }
}

GateSet& Gates(int set) {
    return gGates[set];
}

void UseBareGates() {
    tGateSet = 1;
}

touchscreen_device_t* Device() {
    return &gTable;
}

void SetPenText(const char* text) {
    int next = 1 - gPenTextIndex.load();
    // Zeroing first keeps the end of a longer earlier text out of the 32 bytes sent, and copying
    // at most 31 leaves a terminator.
    memset(gPenText[next], 0, sizeof(gPenText[next]));
    strncpy(gPenText[next], text, sizeof(gPenText[next]) - 1);
    gPenTextIndex.store(next);
}

}  // namespace tpbench
