#include "SimulatedService.h"

#include <TouchscreenService.h>
#include <aidl/vendor/zelvo/hardware/tp/ITouchscreen.h>
#include <dlfcn.h>
#include <hardware/hardware.h>
#include <hostbinder/HostBinder.h>
#include <hostthreads/LibraryThreads.h>
#include <stdlib.h>
#include <touchscreen.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <utility>

#ifndef TP_HAL_MODULE_DIR
#error "TP_HAL_MODULE_DIR must name the directory of the simulated device module"
#endif

namespace tptest {

namespace {

using ::aidl::vendor::zelvo::hardware::tp::ITouchscreen;
using ::aidl::vendor::zelvo::hardware::tp::StartTouchscreenService;

// Set before the name is declared, read only by Start. A function's static, since the name may
// be declared from another file's static initialiser.
std::string& Events() {
    static std::string events;
    return events;
}

// A team's own module in place of the simulated one: TP_HOST_MODULE names its file.
const char* ModuleFile() {
    const char* file = getenv("TP_HOST_MODULE");
    return file != nullptr && file[0] != '\0' ? file : nullptr;
}

// Lets hw_get_module find the module file, touchscreen.<variant>.so, as a product that sets
// ro.hardware.touchscreen=<variant> does; false for a file not named so.
bool SelectModuleFile(const std::string& file) {
    const size_t slash = file.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : file.substr(0, slash);
    const std::string name = slash == std::string::npos ? file : file.substr(slash + 1);
    const std::string prefix = std::string(TOUCHSCREEN_HARDWARE_MODULE_ID) + ".";
    const std::string suffix = ".so";
    if (name.size() <= prefix.size() + suffix.size() || name.rfind(prefix, 0) != 0 ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
        return false;
    }
    setenv("HOST_HAL_LIBRARY_PATH", dir.c_str(), 1);
    setenv("HOST_HAL_VARIANT_TOUCHSCREEN",
           name.substr(prefix.size(), name.size() - prefix.size() - suffix.size()).c_str(), 1);
    return true;
}

void Start() {
    if (StartTouchscreenService(TOUCHSCREEN_HARDWARE_MODULE_ID) != 0) {
        // As the service binary ends: its device, if opened, is closed again, and the status is
        // 1. _exit: the process's other threads are still running.
        fprintf(stderr, "the touchscreen service did not start (its log says why)\n");
        _exit(1);
    }
    // A team's module plays what its panel (a FIFO, say) hands it.
    if (ModuleFile() != nullptr) return;
    const hw_module_t* module = nullptr;
    auto start =
            hw_get_module(TOUCHSCREEN_HARDWARE_MODULE_ID, &module) == 0
                    ? reinterpret_cast<int (*)(const char*)>(dlsym(module->dso, "tp_sim_start"))
                    : nullptr;
    if (start == nullptr || start(Events().c_str()) != 0) {
        fprintf(stderr, "the simulated device does not play its events\n");
        abort();
    }
}

}  // namespace

std::string SteadyEvents(int periodMs, int rounds, bool subPen) {
    std::string text;
    char line[200];
    for (int i = 1; i <= rounds; i++) {
        double t = i * periodMs / 1000.0;
        snprintf(line, sizeof(line), "%.3f touch %d\n%.3f pen main 1 %d tip\n", t, i, t, i);
        text += line;
        if (subPen) {
            snprintf(line, sizeof(line), "%.3f pen sub 2 %d side\n", t, i);
            text += line;
        }
        snprintf(line, sizeof(line), "%.3f grip %d 0 1\n", t, i);
        text += line;
    }
    return text;
}

void DeclareSimulatedService(std::string events) {
    Events() = std::move(events);
    if (const char* file = ModuleFile(); file != nullptr) {
        if (!SelectModuleFile(file)) {
            fprintf(stderr, "TP_HOST_MODULE=%s: the module's file is named %s.<variant>.so\n", file,
                    TOUCHSCREEN_HARDWARE_MODULE_ID);
            exit(2);
        }
    }
    // An explicit search path is kept, to run against another module.
    setenv("HOST_HAL_LIBRARY_PATH", TP_HAL_MODULE_DIR, 0);
    static const std::string instance = std::string(ITouchscreen::descriptor) + "/default";
    hostbinder::declareInstance(instance.c_str(), Start);
}

bool EndSimulatedService() {
    hostbinder::resetServiceManager();
    return hostthreads::AwaitLibraryThreadsEnded(std::chrono::seconds(5));
}

}  // namespace tptest
