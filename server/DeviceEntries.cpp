/*
 * Turns a touchscreen module into a checked device, and turns each way that can fail into one line
 * of text for the caller. Control runs from the module header, found by id through libhardware or
 * read straight from a file, to the module's open(), then to the tag and version, and last to a
 * scan of the function table for NULL entries. The order matters: the table behind the header is
 * read only once the header matches. A device that fails a check is closed through its own
 * close(), if it has one, before null is returned.
 */
#include "DeviceEntries.h"

#include <dlfcn.h>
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

// Pairs the member's spelling as text with a lambda that tests that same member, so a reported
// name cannot drift from the field it checks. The lambda captures nothing, which lets it convert
// to the plain function pointer in Entry and keeps the table constexpr.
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

// Builds the one-line reasons. vsnprintf cuts a result at 511 characters plus the NUL, so an
// overlong path shortens the message instead of overrunning the buffer.
__attribute__((format(printf, 1, 2))) std::string Format(const char* format, ...) {
    char line[512];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    return line;
}

}  // namespace

// The pointers returned are string literals from the table above, so they stay valid after the
// device is closed.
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

const hw_module_t* LoadModuleFile(const char* path, bool* loaded, std::string* reason) {
    *loaded = false;
    void* handle = dlopen(path, RTLD_NOW);
    if (handle == nullptr) {
        // dlerror() clears the error it returns, so it is called once and kept; it may return
        // null, which must not reach %s.
        const char* error = dlerror();
        *reason = Format("cannot load %s: %s", path, error != nullptr ? error : "dlopen failed");
        return nullptr;
    }
    *loaded = true;
    auto* module = static_cast<hw_module_t*>(dlsym(handle, HAL_MODULE_INFO_SYM_AS_STR));
    if (module == nullptr) {
        *reason = Format("%s has no symbol %s (HAL_MODULE_INFO_SYM, the module's hw_module_t)",
                         path, HAL_MODULE_INFO_SYM_AS_STR);
        // The handle goes nowhere else on this path, so it is released here, while *loaded stays
        // true.
        dlclose(handle);
        return nullptr;
    }
    module->dso = handle;
    return module;
}

bool ModuleHasId(const hw_module_t& module, const char* moduleId, std::string* reason) {
    if (module.id != nullptr && strcmp(module.id, moduleId) == 0) return true;
    *reason = module.id == nullptr ? Format("the module's id is NULL, expected \"%s\"", moduleId)
                                   : Format("the module's id is \"%.64s\", expected \"%s\"",
                                            module.id, moduleId);
    return false;
}

touchscreen_device_t* OpenModuleDevice(const hw_module_t* module, const char* moduleId,
                                       DeviceStep* failed, std::string* reason) {
    DeviceStep unused;
    if (failed == nullptr) failed = &unused;
    hw_device_t* device = nullptr;
    // A module without an open() is treated as one whose open() returned -ENOSYS, so both end in
    // the same branch below; a result of 0 with no device is a failure too.
    int result = module->methods != nullptr && module->methods->open != nullptr
                         ? module->methods->open(module, moduleId, &device)
                         : -ENOSYS;
    if (result != 0 || device == nullptr) {
        *failed = DeviceStep::kOpen;
        *reason = Format("the touchscreen module %s cannot open its device: %s", moduleId,
                         result != 0 ? strerror(-result) : "no device");
        return nullptr;
    }
    const char* wrong = nullptr;
    uint32_t found = 0;
    uint32_t expected = 0;
    // Only the first mismatch is reported: with both fields wrong, the reason names the tag alone.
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
        *failed = DeviceStep::kHeader;
        *reason = Format("the touchscreen module %s opened a device with %s 0x%x, expected 0x%x",
                         moduleId, wrong, found, expected);
        // The value for the reason was copied out first, since the device must not be read after
        // close().
        if (device->close != nullptr) device->close(device);
        return nullptr;
    }
    // The table starts with its hw_device_t (touchscreen.h).
    auto* table = reinterpret_cast<touchscreen_device_t*>(device);
    const std::vector<const char*> empty = EmptyDeviceEntries(*table);
    if (!empty.empty()) {
        *failed = DeviceStep::kEntries;
        // The list may be long: every entry's name fits, whatever the id.
        *reason = std::string("the touchscreen module ") + moduleId +
                  " opened a device with empty entries: " + JoinEntryNames(empty) +
                  " (only unused5 and unused12 may be NULL)";
        if (device->close != nullptr) device->close(device);
        return nullptr;
    }
    return table;
}

touchscreen_device_t* OpenTouchscreenDevice(const char* moduleId, std::string* reason) {
    const hw_module_t* module = nullptr;
    int result = hw_get_module(moduleId, &module);
    if (result != 0) {
        *reason = Format("cannot load the touchscreen module %s: %s", moduleId, strerror(-result));
        return nullptr;
    }
    return OpenModuleDevice(module, moduleId, nullptr, reason);
}

}  // namespace aidl::vendor::zelvo::hardware::tp
