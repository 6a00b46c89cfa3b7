// The simulated touchscreen as a libhardware module: touchscreen.default.so, whose open() hands
// out the process-wide simulated device, and tp_sim_start(), through which a host test that
// reaches the device only through the module plays a scenario on it.
#include <errno.h>
#include <hardware/hardware.h>
#include <string.h>
#include <touchscreen.h>

#include <mutex>
#include <utility>

#include "sim/Scenario.h"
#include "sim/SimDevice.h"

namespace {

int OpenDevice(const hw_module_t* module, const char* id, hw_device_t** device) {
    if (id == nullptr || device == nullptr || strcmp(id, TOUCHSCREEN_HARDWARE_MODULE_ID) != 0) {
        return -EINVAL;
    }
    touchscreen_device_t* table = sim::DeviceTable();
    // One device for every open: its module is set once, before anyone can read it.
    static std::once_flag owned;
    std::call_once(owned, [&] { table->common.module = const_cast<hw_module_t*>(module); });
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

// Starts the scenario text (sim/Scenario.h) on the module's device: 0, or -EINVAL when the text
// does not parse.
__attribute__((visibility("default"))) int tp_sim_start(const char* text) {
    sim::Scenario scenario;
    sim::ScenarioError error;
    if (text == nullptr || sim::ParseScenario(text, &scenario, &error) != 0) return -EINVAL;
    sim::Device().Start(std::move(scenario));
    return 0;
}
}
