// A device module that fails in one way, or opens a device that the service can be made over,
// chosen by the build: TP_TEST_MODULE_ID names it, TP_TEST_OPEN_RESULT is what open() returns,
// TP_TEST_TAG and TP_TEST_VERSION are what its device header says. Its device sets every entry
// (tsOnCreate succeeds, every other entry fails with -ENOSYS), or when TP_TEST_COMMON_ONLY is 1
// only the common header, as a module still being written may.
#include <errno.h>
#include <hardware/hardware.h>
#include <string.h>
#include <touchscreen.h>

namespace {

touchscreen_device_t gDevice;
int gOpened = 0;
int gClosed = 0;

int OnCreate() {
    return 0;
}

// Any entry's signature: nothing but making and destroying a service without clients calls them.
template <typename... Args>
int Unsupported(Args...) {
    return -ENOSYS;
}

void FillEntries(touchscreen_device_t* d) {
    d->tsOnCreate = OnCreate;
    d->tsSetGloveMode = Unsupported;
    d->tsSetCoverMode = Unsupported;
    d->tsSetCoverWindowSize = Unsupported;
    d->tsSetRoiEnable = Unsupported;
    d->unused5 = Unsupported;
    d->tsGetRoiData = Unsupported;
    d->tsGetChipInfo = Unsupported;
    d->tsSetEasyWakeupGesture = Unsupported;
    d->tsSetEasyWakeupGestureReportEnable = Unsupported;
    d->tsGetEasyWakeupGestureData = Unsupported;
    d->tsSetDozeMode = Unsupported;
    d->unused12 = Unsupported;
    d->tsSetFeatureConfig = Unsupported;
    d->tsCapacitanceMmiTest = Unsupported;
    d->tsStylusCalibrationMmiTest = Unsupported;
    d->tsCapacitanceRunningTest = Unsupported;
    d->tsCalibrationTest = Unsupported;
    d->tsSnrTest = Unsupported;
    d->zelvo_tp_get_event_data = Unsupported;
    d->zelvo_tp_get_callback_event = Unsupported;
    d->tsRunCommand = Unsupported;
    d->tsSetAftAlgoState = Unsupported;
    d->tsSetAftAlgoOrientation = Unsupported;
    d->tsSetAftConfig = Unsupported;
    d->ts_get_grip_data = Unsupported;
}

int CloseDevice(hw_device_t*) {
    gClosed++;
    return 0;
}

int OpenDevice(const hw_module_t*, const char* id, hw_device_t** device) {
    if (strcmp(id, TP_TEST_MODULE_ID) != 0) return -EINVAL;
    if (TP_TEST_OPEN_RESULT != 0) return TP_TEST_OPEN_RESULT;
    gOpened++;
    gDevice.common.tag = TP_TEST_TAG;
    gDevice.common.version = TP_TEST_VERSION;
    gDevice.common.close = CloseDevice;
    if (!TP_TEST_COMMON_ONLY) FillEntries(&gDevice);
    *device = &gDevice.common;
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
        .id = TP_TEST_MODULE_ID,
        .name = "Failing touchscreen",
        .author = "Zelvo",
        .methods = &gMethods,
        .dso = nullptr,
        .reserved = {},
};

// How often the service host opened and closed the device, for the test to look at.
__attribute__((visibility("default"))) int tp_test_opened() {
    return gOpened;
}
__attribute__((visibility("default"))) int tp_test_closed() {
    return gClosed;
}
}
