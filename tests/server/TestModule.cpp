// A device module that fails in one way, or opens a device that the service can be made over,
// chosen by the build: TP_TEST_MODULE_ID names it, TP_TEST_OPEN_RESULT is what open() returns,
// TP_TEST_TAG and TP_TEST_VERSION are what its device header says. Its device has only
// tsOnCreate, all that making and destroying a service without clients calls.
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
    gDevice.tsOnCreate = OnCreate;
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
