// On the host, the device that the acceptance test runs against: the service binary's own steps
// publish the service over the simulated device module when the test first asks for it, as
// init starts a declared HAL on a device.
#include <TouchscreenService.h>
#include <aidl/vendor/zelvo/hardware/tp/ITouchscreen.h>
#include <hostbinder/HostBinder.h>
#include <stdlib.h>
#include <touchscreen.h>

#include <cstdio>
#include <string>

#ifndef TP_HAL_MODULE_DIR
#error "TP_HAL_MODULE_DIR must name the directory of the simulated device module"
#endif

namespace {

using ::aidl::vendor::zelvo::hardware::tp::ITouchscreen;
using ::aidl::vendor::zelvo::hardware::tp::StartTouchscreenService;

void Start() {
    if (StartTouchscreenService(TOUCHSCREEN_HARDWARE_MODULE_ID) != 0) {
        fprintf(stderr, "the touchscreen service did not start (its log says why)\n");
        abort();
    }
}

// Before main, while the process has one thread.
const bool gDeclared = [] {
    setenv("HOST_HAL_LIBRARY_PATH", TP_HAL_MODULE_DIR, 0);
    static const std::string instance = std::string(ITouchscreen::descriptor) + "/default";
    hostbinder::declareInstance(instance.c_str(), Start);
    return true;
}();

}  // namespace
