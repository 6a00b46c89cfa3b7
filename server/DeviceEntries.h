// Loading the touchscreen device module and checking the table its open() hands back, for every
// program that loads one: the service binary, the host harnesses and tools that check a module.
#pragma once

#include <touchscreen.h>

#include <string>
#include <vector>

namespace aidl::vendor::zelvo::hardware::tp {

// The names of the entries of device that are NULL, in table order and as touchscreen.h names
// them. Every entry counts but unused5 and unused12, which the service never calls: any other
// NULL entry would be called by the service, at once or when a client asks for it.
std::vector<const char*> EmptyDeviceEntries(const touchscreen_device_t& device);

// names joined with ", " ("tsOnCreate, tsSetGloveMode").
std::string JoinEntryNames(const std::vector<const char*>& names);

// Loads the module file at path as hw_get_module loads the file it finds: dlopen (RTLD_NOW), then
// its HAL_MODULE_INFO_SYM, whose dso is set to the handle. Returns the module header, or null with
// *reason set to one line; *loaded says whether the file loaded at all (false: no shared object,
// or one whose libraries are missing), so that a tool can tell a file that is no module from a
// module without its header. The module is never unloaded, as libhardware never unloads one.
const hw_module_t* LoadModuleFile(const char* path, bool* loaded, std::string* reason);

// Whether module has the id moduleId, which hw_get_module requires of the file it loads; else
// *reason says what it has.
bool ModuleHasId(const hw_module_t& module, const char* moduleId, std::string* reason);

// The steps of opening a module's device, in order, for a tool that reports each.
enum class DeviceStep {
    kOpen,     // methods->open(module, moduleId) hands back a device
    kHeader,   // its tag and version
    kEntries,  // no entry the service calls is NULL
};

// Opens the device of module with moduleId and checks what touchscreen.h asks of it, as
// OpenTouchscreenDevice does once the module is loaded. Returns the device; or null with *failed
// set to the step that failed (when failed is not null) and *reason to one line, having closed a
// device that was opened.
touchscreen_device_t* OpenModuleDevice(const hw_module_t* module, const char* moduleId,
                                       DeviceStep* failed, std::string* reason);

// Loads module moduleId with hw_get_module, opens its device with that id and checks what
// touchscreen.h asks of it: the device's tag and version, and that no entry the service calls is
// NULL. Returns the device; or null with *reason set to one line that says what failed, having
// closed a device that was opened.
touchscreen_device_t* OpenTouchscreenDevice(const char* moduleId, std::string* reason);

}  // namespace aidl::vendor::zelvo::hardware::tp
