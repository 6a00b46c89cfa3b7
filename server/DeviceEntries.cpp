#include "DeviceEntries.h"

#include <errno.h>
#include <hardware/hardware.h>
#include <string.h>

#include <cstdarg>
#include <cstdio>

namespace aidl::vendor::zelvo::hardware::tp {

namespace {

// An entry's name and whether it is NULL in a table.
struct Entry {
    const char* name;
    bool (*empty)(const touchscreen_device_t&);
};

#define TP_ENTRY(member)                                                           \
    {                                                                              \
#member, [](const touchscreen_device_t& d) { return d.member == nullptr; } \
    }

// Every entry of touchscreen_device_t but unused5 and unused12.
constexpr Entry kCalledEntries[] = {
        TP_ENTRY(tsOnCreate),
        TP_ENTRY(tsSetGloveMode),
        TP_ENTRY(tsSetCoverMode),
        TP_ENTRY(tsSetCoverWindowSize),
        TP_ENTRY(tsSetRoiEnable),
        TP_ENTRY(tsGetRoiData),
        TP_ENTRY(tsGetChipInfo),
        TP_ENTRY(tsSetEasyWakeupGesture),
        TP_ENTRY(tsSetEasyWakeupGestureReportEnable),
        TP_ENTRY(tsGetEasyWakeupGestureData),
        TP_ENTRY(tsSetDozeMode),
        TP_ENTRY(tsSetFeatureConfig),
        TP_ENTRY(tsCapacitanceMmiTest),
        TP_ENTRY(tsStylusCalibrationMmiTest),
        TP_ENTRY(tsCapacitanceRunningTest),
        TP_ENTRY(tsCalibrationTest),
        TP_ENTRY(tsSnrTest),
        TP_ENTRY(zelvo_tp_get_event_data),
        TP_ENTRY(zelvo_tp_get_callback_event),
        TP_ENTRY(tsRunCommand),
        TP_ENTRY(tsSetAftAlgoState),
        TP_ENTRY(tsSetAftAlgoOrientation),
        TP_ENTRY(tsSetAftConfig),
        TP_ENTRY(ts_get_grip_data),
};

#undef TP_ENTRY

__attribute__((format(printf, 1, 2))) std::string Format(const char* format, ...) {
    char line[512];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    return line;
}

}  // namespace

std::vector<const char*> EmptyDeviceEntries(const touchscreen_device_t& device) {
    std::vector<const char*> names;
    for (const Entry& entry : kCalledEntries) {
        if (entry.empty(device)) names.push_back(entry.name);
    }
    return names;
}

std::string JoinEntryNames(const std::vector<const char*>& names) {
    std::string joined;
    for (const char* name : names) {
        if (!joined.empty()) joined += ", ";
        joined += name;
    }
    return joined;
}

touchscreen_device_t* OpenTouchscreenDevice(const char* moduleId, std::string* reason) {
    const hw_module_t* module = nullptr;
    int result = hw_get_module(moduleId, &module);
    if (result != 0) {
        *reason = Format("cannot load the touchscreen module %s: %s", moduleId, strerror(-result));
        return nullptr;
    }
    hw_device_t* device = nullptr;
    result = module->methods != nullptr && module->methods->open != nullptr
                     ? module->methods->open(module, moduleId, &device)
                     : -ENOSYS;
    if (result != 0 || device == nullptr) {
        *reason = Format("the touchscreen module %s cannot open its device: %s", moduleId,
                         result != 0 ? strerror(-result) : "no device");
        return nullptr;
    }
    const char* wrong = nullptr;
    uint32_t found = 0;
    uint32_t expected = 0;
    if (device->tag != HARDWARE_DEVICE_TAG) {
        wrong = "tag";
        found = device->tag;
        expected = HARDWARE_DEVICE_TAG;
    } else if (device->version != TOUCHSCREEN_DEVICE_API_VERSION_1_0) {
        wrong = "version";
        found = device->version;
        expected = TOUCHSCREEN_DEVICE_API_VERSION_1_0;
    }
    if (wrong != nullptr) {
        *reason = Format("the touchscreen module %s opened a device with %s 0x%x, expected 0x%x",
                         moduleId, wrong, found, expected);
        if (device->close != nullptr) device->close(device);
        return nullptr;
    }
    // The table starts with its hw_device_t (touchscreen.h).
    auto* table = reinterpret_cast<touchscreen_device_t*>(device);
    const std::vector<const char*> empty = EmptyDeviceEntries(*table);
    if (!empty.empty()) {
        // The list may be long: every entry's name fits, whatever the id.
        *reason = std::string("the touchscreen module ") + moduleId +
                  " opened a device with empty entries: " + JoinEntryNames(empty) +
                  " (only unused5 and unused12 may be NULL)";
        if (device->close != nullptr) device->close(device);
        return nullptr;
    }
    return table;
}

}  // namespace aidl::vendor::zelvo::hardware::tp
