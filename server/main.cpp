// The touchscreen service: publishes ZvTouchscreen over the device module and serves it.
#include <android/binder_process.h>
#include <touchscreen.h>

#include <cstdlib>

#include "TouchscreenService.h"

int main() {
    if (aidl::vendor::zelvo::hardware::tp::StartTouchscreenService(
                TOUCHSCREEN_HARDWARE_MODULE_ID) != 0) {
        return EXIT_FAILURE;
    }
    ABinderProcess_joinThreadPool();
    return EXIT_FAILURE;  // joinThreadPool does not return
}
