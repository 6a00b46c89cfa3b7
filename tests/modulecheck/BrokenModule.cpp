// A device module that keeps its contract but for one fault, chosen by the build: TP_BROKEN
// names it (0: none). Each wait delivers one event at its first call and then
// blocks until signal 10, as a panel nobody touches.
#include <errno.h>
#include <hardware/hardware.h>
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <touchscreen.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#define TP_BROKEN_NONE 0
#define TP_BROKEN_MODULE_ID 1
#define TP_BROKEN_OPEN 2
#define TP_BROKEN_VERSION 3
#define TP_BROKEN_ENTRY 4
#define TP_BROKEN_TEXT 5
#define TP_BROKEN_BOUNDS 6
#define TP_BROKEN_GRIP_NOW 7
#define TP_BROKEN_STOP 8
#define TP_BROKEN_MADE_UP 9
#define TP_BROKEN_OUTPUTS 10
#define TP_BROKEN_SPIN 11
#define TP_BROKEN_THREADS 12
// Every wait fails at once, as one whose driver node is gone.
#define TP_BROKEN_WAIT_FAILS 13
// open() closes every descriptor it did not open and never returns.
#define TP_BROKEN_CLOSES_AND_HANGS 14

namespace {

constexpr char kChipInfo[] = "fixture,chip,fw=1";

// Blocks until this thread receives signal 10: -1 with errno EINTR then. From the thread's first
// wait on, the signal stays blocked outside the wait (for good), so one that comes between two
// waits is pending, not lost; one before the first wait goes to the handler.
int WaitForSignal() {
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGUSR1);
    sigset_t mask;
    pthread_sigmask(SIG_BLOCK, &stop, &mask);
    sigdelset(&mask, SIGUSR1);
    return ppoll(nullptr, 0, nullptr, &mask);
}

// A wait that ends on signal 10 with 0 and EINTR, having written "nothing" where there is a
// nothing to write.
int EndedWait(int* event) {
    const int result = WaitForSignal();
    if (result < 0 && errno == EINTR) {
        if (event != nullptr) *event = 0;
        return 0;
    }
    return -EIO;
}

std::atomic<bool> gTouchSent{false};
std::atomic<bool> gPenSent[2] = {false, false};
std::atomic<bool> gGripSent{false};

int GetEventData(int* event) {
    if (TP_BROKEN == TP_BROKEN_WAIT_FAILS) return -ENODEV;
    if (!gTouchSent.exchange(true)) {
        *event = 1;
        return 0;
    }
    if (TP_BROKEN == TP_BROKEN_SPIN) {
        *event = 0;
        return 0;
    }
    if (TP_BROKEN == TP_BROKEN_STOP) {
        // Restarts its wait after a signal, as a retry loop on EINTR does.
        for (;;) WaitForSignal();
    }
    if (TP_BROKEN == TP_BROKEN_MADE_UP) {
        WaitForSignal();
        *event = 1;
        errno = EINTR;
        return 0;
    }
    return EndedWait(event);
}

int GetCallbackEvent(int* event, int* value, char* text, int size, int channel) {
    if (channel < 0 || channel > 1) return -EINVAL;
    if (TP_BROKEN == TP_BROKEN_WAIT_FAILS) return -ENODEV;
    if (!gPenSent[channel].exchange(true)) {
        *event = 2;
        if (!(TP_BROKEN == TP_BROKEN_OUTPUTS && channel == 0)) *value = 180;
        strncpy(text, "tip", size - 1);
        text[size - 1] = '\0';
        return 0;
    }
    return EndedWait(event);
}

int GetGripData(int* data, int size, int mode) {
    if (size != TOUCHSCREEN_GRIP_DATA_BYTES) return -EINVAL;
    if (TP_BROKEN == TP_BROKEN_WAIT_FAILS && mode == 1) return -ENODEV;
    if (mode == 1 || TP_BROKEN == TP_BROKEN_GRIP_NOW) {
        if (mode == 0 || gGripSent.exchange(true)) return EndedWait(nullptr);
    }
    for (int i = 0; i < TOUCHSCREEN_GRIP_DATA_COUNT; i++) data[i] = i;
    return 0;
}

std::atomic<int> gChipCallers{0};

int GetChipInfo(char* text, int size) {
    if (TP_BROKEN == TP_BROKEN_TEXT) {
        memset(text, 'x', size);
        return 0;
    }
    if (TP_BROKEN == TP_BROKEN_THREADS) {
        // Builds its answer in a buffer of its own that every caller shares: a caller that comes
        // while another is in here gets half a text. Waits for the second caller, so that the
        // fault shows whenever two threads call, however they are scheduled.
        gChipCallers.fetch_add(1);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (gChipCallers.load() < 2 && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        const bool shared = gChipCallers.load() >= 2;
        gChipCallers.fetch_sub(1);
        strncpy(text, kChipInfo, size - 1);
        if (shared) text[7] = '\0';
        return 0;
    }
    strncpy(text, kChipInfo, size - 1);
    return 0;
}

int GetRoiData(int* data, int count) {
    const int written = TP_BROKEN == TP_BROKEN_BOUNDS ? count + 1 : count;
    for (int i = 0; i < written; i++) data[i] = i;
    return 0;
}

int GetGestureData(int* data, int count) {
    for (int i = 0; i < count; i++) data[i] = 0;
    return 0;
}

int TextTest(char* text) {
    strncpy(text, "pass", TOUCHSCREEN_TEST_TEXT_SIZE - 1);
    return 0;
}

template <typename... Args>
int Succeed(Args...) {
    return 0;
}

touchscreen_device_t gDevice;

int CloseDevice(hw_device_t*) {
    return 0;
}

int OpenDevice(const hw_module_t* module, const char* id, hw_device_t** device) {
    if (strcmp(id, TOUCHSCREEN_HARDWARE_MODULE_ID) != 0) return -EINVAL;
    if (TP_BROKEN == TP_BROKEN_OPEN) return -ENODEV;
    if (TP_BROKEN == TP_BROKEN_CLOSES_AND_HANGS) {
        for (int fd = STDERR_FILENO + 1; fd < 1024; fd++) close(fd);
        for (;;) pause();
    }
    touchscreen_device_t* d = &gDevice;
    d->common.tag = HARDWARE_DEVICE_TAG;
    d->common.version = TP_BROKEN == TP_BROKEN_VERSION ? HARDWARE_DEVICE_API_VERSION(2, 0)
                                                       : TOUCHSCREEN_DEVICE_API_VERSION_1_0;
    d->common.module = const_cast<hw_module_t*>(module);
    d->common.close = CloseDevice;
    d->tsOnCreate = Succeed;
    d->tsSetGloveMode = Succeed;
    d->tsSetCoverMode = Succeed;
    d->tsSetCoverWindowSize = Succeed;
    d->tsSetRoiEnable = Succeed;
    d->tsGetRoiData = GetRoiData;
    d->tsGetChipInfo = TP_BROKEN == TP_BROKEN_ENTRY ? nullptr : GetChipInfo;
    d->tsSetEasyWakeupGesture = Succeed;
    d->tsSetEasyWakeupGestureReportEnable = Succeed;
    d->tsGetEasyWakeupGestureData = GetGestureData;
    d->tsSetDozeMode = Succeed;
    d->tsSetFeatureConfig = Succeed;
    d->tsCapacitanceMmiTest = TextTest;
    d->tsStylusCalibrationMmiTest = TextTest;
    d->tsCapacitanceRunningTest = [](int, char* text) { return TextTest(text); };
    d->tsCalibrationTest = [](int, char* text) { return TextTest(text); };
    d->tsSnrTest = Succeed;
    d->zelvo_tp_get_event_data = GetEventData;
    d->zelvo_tp_get_callback_event = GetCallbackEvent;
    d->tsRunCommand = [](const char*, const char*, char* text, int size) {
        strncpy(text, "ok", size - 1);
        return 0;
    };
    d->tsSetAftAlgoState = Succeed;
    d->tsSetAftAlgoOrientation = Succeed;
    d->tsSetAftConfig = Succeed;
    d->ts_get_grip_data = GetGripData;
    *device = &d->common;
    return 0;
}

hw_module_methods_t gMethods = {
        .open = OpenDevice,
};

}  // namespace

extern "C" {
__attribute__((visibility("default"))) hw_module_t HAL_MODULE_INFO_SYM = {
        .tag = HARDWARE_MODULE_TAG,
        .module_api_version = HARDWARE_MODULE_API_VERSION(1, 0),
        .hal_api_version = HARDWARE_HAL_API_VERSION,
        .id = TP_BROKEN == TP_BROKEN_MODULE_ID ? "not_touchscreen" : TOUCHSCREEN_HARDWARE_MODULE_ID,
        .name = "Touchscreen that breaks one clause",
        .author = "Zelvo",
        .methods = &gMethods,
        .dso = nullptr,
        .reserved = {},
};
}
