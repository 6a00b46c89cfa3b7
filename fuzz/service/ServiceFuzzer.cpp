// The service fuzzer that AOSP's fuzzing infrastructure runs: the binder fuzzing driver sends
// random transactions of every ITouchscreen method to a service object, one object per input.
// Its device answers every command from the input's bytes (results, texts, arrays), and holds
// each worker in its wait until the service stops it with signal 10.
#include <errno.h>
#include <fuzzbinder/libbinder_ndk_driver.h>
#include <fuzzer/FuzzedDataProvider.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>

#include <cstddef>
#include <cstdint>
#include <mutex>

#include "ZvTouchscreen.h"

namespace {

using ::aidl::vendor::zelvo::hardware::tp::ZvTouchscreen;

// The input, which the device's answers read byte by byte from its start, beside the driver's
// reading of it; zeros once it runs out.
std::mutex gInputLock;
const uint8_t* gInput = nullptr;
size_t gInputLeft = 0;

uint8_t NextByte() {
    std::lock_guard<std::mutex> lock(gInputLock);
    if (gInputLeft == 0) return 0;
    --gInputLeft;
    return *gInput++;
}

int Result() {
    return static_cast<int8_t>(NextByte());
}

int IntsResult(int* data, int count) {
    for (int i = 0; i < count; ++i) data[i] = static_cast<int8_t>(NextByte());
    return Result();
}

// The buffer comes zeroed: the text ends within size, as the table requires.
int TextResult(char* text, int size) {
    for (int i = 0; i + 1 < size && (text[i] = static_cast<char>(NextByte())) != '\0'; ++i) {
    }
    return Result();
}

// Only a signal ends the wait. Signal 10 stays blocked on the worker outside it, so that a stop
// sent before the wait still ends it.
int WaitForStop() {
    thread_local const int blocked = [] {
        sigset_t stop;
        sigemptyset(&stop);
        sigaddset(&stop, SIGUSR1);
        return pthread_sigmask(SIG_BLOCK, &stop, nullptr);
    }();
    (void)blocked;
    sigset_t open;
    pthread_sigmask(SIG_SETMASK, nullptr, &open);
    sigdelset(&open, SIGUSR1);
    ppoll(nullptr, 0, nullptr, &open);
    return -EINTR;
}

touchscreen_device_t MakeDevice() {
    touchscreen_device_t d = {};
    d.common.tag = HARDWARE_DEVICE_TAG;
    d.common.version = TOUCHSCREEN_DEVICE_API_VERSION_1_0;
    d.tsOnCreate = [] { return Result(); };
    d.tsSetGloveMode = [](bool) { return Result(); };
    d.tsSetCoverMode = [](bool) { return Result(); };
    d.tsSetCoverWindowSize = [](bool, int, int, int, int) { return Result(); };
    d.tsSetRoiEnable = [](bool) { return Result(); };
    d.unused5 = [] { return Result(); };
    d.tsGetRoiData = IntsResult;
    d.tsGetChipInfo = TextResult;
    d.tsSetEasyWakeupGesture = [](int) { return Result(); };
    d.tsSetEasyWakeupGestureReportEnable = [](bool) { return Result(); };
    d.tsGetEasyWakeupGestureData = IntsResult;
    d.tsSetDozeMode = [](int, int, int) { return Result(); };
    d.unused12 = [] { return Result(); };
    d.tsSetFeatureConfig = [](int, const char*) { return Result(); };
    d.tsCapacitanceMmiTest = [](char* text) {
        return TextResult(text, TOUCHSCREEN_TEST_TEXT_SIZE);
    };
    d.tsStylusCalibrationMmiTest = [](char* text) {
        return TextResult(text, TOUCHSCREEN_TEST_TEXT_SIZE);
    };
    d.tsCapacitanceRunningTest = [](int, char* text) {
        return TextResult(text, TOUCHSCREEN_TEST_TEXT_SIZE);
    };
    d.tsCalibrationTest = [](int, char* text) {
        return TextResult(text, TOUCHSCREEN_TEST_TEXT_SIZE);
    };
    d.tsSnrTest = [] { return Result(); };
    d.zelvo_tp_get_event_data = [](int*) { return WaitForStop(); };
    d.zelvo_tp_get_callback_event = [](int*, int*, char*, int, int) { return WaitForStop(); };
    d.tsRunCommand = [](const char*, const char*, char* text, int size) {
        return TextResult(text, size);
    };
    d.tsSetAftAlgoState = [](int) { return Result(); };
    d.tsSetAftAlgoOrientation = [](int) { return Result(); };
    d.tsSetAftConfig = [](const char*) { return Result(); };
    d.ts_get_grip_data = [](int* data, int size, int mode) {
        return mode == 1 ? WaitForStop() : IntsResult(data, size / static_cast<int>(sizeof(int)));
    };
    return d;
}

touchscreen_device_t gDevice = MakeDevice();

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // libFuzzer takes signal 10 for itself (to end a run early). Given back its default action,
    // the service installs its own handler, which only ends the device's waits.
    static const bool stopSignalFreed = signal(SIGUSR1, SIG_DFL) != SIG_ERR;
    (void)stopSignalFreed;
    {
        std::lock_guard<std::mutex> lock(gInputLock);
        gInput = data;
        gInputLeft = size;
    }
    {
        auto service = ndk::SharedRefBase::make<ZvTouchscreen>(&gDevice);
        android::fuzzService(service->asBinder().get(), FuzzedDataProvider(data, size));
    }
    // Should anything keep the service alive, its device no longer reads the freed input.
    std::lock_guard<std::mutex> lock(gInputLock);
    gInputLeft = 0;
    return 0;
}
