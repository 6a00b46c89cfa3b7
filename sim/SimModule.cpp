// The simulated touchscreen as a libhardware module, for bring-up and tests: touchscreen.sim.so
// on a device, selected with ro.hardware.touchscreen=sim (on the host it is also built as
// touchscreen.default.so). open() hands out the process-wide simulated device and starts its
// events from the beginning: the scenario file named by the environment variable
// TP_SIM_SCENARIO, played once, or, when that is not set, the built-in scenario over and over,
// as a steady stream that does not wait for a client (sim/ScenarioClock.h). A file that
// cannot be read or does not parse is logged with the reason (and its line), and the device then
// plays nothing; open() still succeeds, so that the service comes up and the log says what to
// mend. tp_sim_start() lets a host test that reaches the device only through the module play a
// scenario of its own.
#include <android/log.h>
#include <errno.h>
#include <fcntl.h>
#include <hardware/hardware.h>
#include <string.h>
#include <sys/stat.h>
#include <touchscreen.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <string>
#include <utility>

#include "sim/Scenario.h"
#include "sim/SimDevice.h"
#include "tptext/Text.h"

namespace {

constexpr char kLogTag[] = "touchscreen.sim";
constexpr char kScenarioVariable[] = "TP_SIM_SCENARIO";
constexpr int64_t kSecondUs = 1000000;

// Reads the scenario file at path into *out; false, with *error saying why, when it cannot be
// read, is not a regular file or does not parse.
bool LoadScenario(const char* path, sim::Scenario* out, sim::ScenarioError* error) {
    // O_NONBLOCK: opening a FIFO must not wait for a writer; a regular file ignores it.
    int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        error->line = 0;
        error->reason = std::string("cannot open it: ") + strerror(errno);
        return false;
    }
    struct stat st;
    bool ok = false;
    if (fstat(fd, &st) != 0) {
        error->line = 0;
        error->reason = std::string("cannot read it: ") + strerror(errno);
    } else if (!S_ISREG(st.st_mode)) {
        error->line = 0;
        error->reason = "not a regular file";
    } else {
        ok = sim::LoadScenarioFd(fd, path, out, error) == 0;
    }
    close(fd);
    return ok;
}

// Starts the events that open() promises; every outcome is one log line.
void StartEvents() {
    const char* path = getenv(kScenarioVariable);
    if (path == nullptr) {
        sim::Scenario builtin = sim::BuiltinScenario();
        // Whole seconds, the first after the last event, so that each round ends with a pause.
        const int64_t repeatUs = (builtin.LengthUs() / kSecondUs + 1) * kSecondUs;
        sim::Device().Start(std::move(builtin), repeatUs);
        __android_log_print(ANDROID_LOG_INFO, kLogTag,
                            "%s is not set: playing the built-in scenario every %.1f s",
                            kScenarioVariable, static_cast<double>(repeatUs) / kSecondUs);
        return;
    }
    const std::string name = tptext::Printable(path);
    sim::Scenario scenario;
    sim::ScenarioError error;
    if (!LoadScenario(path, &scenario, &error)) {
        sim::Device().Start(sim::Scenario());
        if (error.line > 0) {
            __android_log_print(ANDROID_LOG_ERROR, kLogTag,
                                "scenario %s (%s), line %d: %s; playing no events", name.c_str(),
                                kScenarioVariable, error.line, error.reason.c_str());
        } else {
            __android_log_print(ANDROID_LOG_ERROR, kLogTag,
                                "scenario %s (%s): %s; playing no events", name.c_str(),
                                kScenarioVariable, error.reason.c_str());
        }
        return;
    }
    size_t events = scenario.events.size();
    sim::Device().Start(std::move(scenario));
    __android_log_print(ANDROID_LOG_INFO, kLogTag, "playing scenario %s (%s): %zu %s", name.c_str(),
                        kScenarioVariable, events, events == 1 ? "event" : "events");
}

int OpenDevice(const hw_module_t* module, const char* id, hw_device_t** device) {
    if (id == nullptr || device == nullptr || strcmp(id, TOUCHSCREEN_HARDWARE_MODULE_ID) != 0) {
        return -EINVAL;
    }
    touchscreen_device_t* table = sim::DeviceTable();
    // One device for every open: its module is set once, before anyone can read it.
    static std::once_flag owned;
    std::call_once(owned, [&] { table->common.module = const_cast<hw_module_t*>(module); });
    StartEvents();
    *device = &table->common;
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
        .id = TOUCHSCREEN_HARDWARE_MODULE_ID,
        .name = "Simulated touchscreen",
        .author = "Zelvo",
        .methods = &gMethods,
        .dso = nullptr,
        .reserved = {},
};

// Starts the scenario text (sim/Scenario.h) on the module's device in place of what open()
// started: 0, or -EINVAL when the text does not parse.
__attribute__((visibility("default"))) int tp_sim_start(const char* text) {
    sim::Scenario scenario;
    sim::ScenarioError error;
    if (text == nullptr || sim::ParseScenario(text, &scenario, &error) != 0) return -EINVAL;
    sim::Device().Start(std::move(scenario));
    return 0;
}
}
