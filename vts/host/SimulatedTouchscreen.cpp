// On the host, the device that the acceptance test runs against: the service binary's own steps
// publish the service over the simulated device module when the test first asks for it, as
// init starts a declared HAL on a device. The device then produces every kind of event every
// few milliseconds, so that the cases run while deliveries are under way, as on a touched panel.
#include <TouchscreenService.h>
#include <aidl/vendor/zelvo/hardware/tp/ITouchscreen.h>
#include <hostbinder/HostBinder.h>
#include <stdlib.h>
#include <touchscreen.h>

#include <dlfcn.h>
#include <hardware/hardware.h>

#include <cstdio>
#include <string>

#ifndef TP_HAL_MODULE_DIR
#error "TP_HAL_MODULE_DIR must name the directory of the simulated device module"
#endif

namespace {

using ::aidl::vendor::zelvo::hardware::tp::ITouchscreen;
using ::aidl::vendor::zelvo::hardware::tp::StartTouchscreenService;

constexpr int kEventPeriodMs = 5;
constexpr int kEventRounds = 12000;  // a minute of events

// Each kind of event every kEventPeriodMs, in the simulated device's scenario format.
std::string SteadyEvents() {
    std::string text;
    char line[160];
    for (int i = 1; i <= kEventRounds; i++) {
        double t = i * kEventPeriodMs / 1000.0;
        snprintf(line, sizeof(line),
                 "%.3f touch %d\n%.3f pen main 1 %d tip\n%.3f pen sub 2 %d side\n"
                 "%.3f grip %d 0 1\n",
                 t, i, t, i, t, i, t, i);
        text += line;
    }
    return text;
}

void Start() {
    if (StartTouchscreenService(TOUCHSCREEN_HARDWARE_MODULE_ID) != 0) {
        fprintf(stderr, "the touchscreen service did not start (its log says why)\n");
        abort();
    }
    const hw_module_t* module = nullptr;
    auto start =
            hw_get_module(TOUCHSCREEN_HARDWARE_MODULE_ID, &module) == 0
                    ? reinterpret_cast<int (*)(const char*)>(dlsym(module->dso, "tp_sim_start"))
                    : nullptr;
    if (start == nullptr || start(SteadyEvents().c_str()) != 0) {
        fprintf(stderr, "the simulated device does not play its events\n");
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
