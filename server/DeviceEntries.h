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

// Loads module moduleId with hw_get_module, opens its device with that id and checks what
// touchscreen.h asks of it: the device's tag and version, and that no entry the service calls is
// NULL. Returns the device; or null with *reason set to one line that says what failed, having
// closed a device that was opened.
touchscreen_device_t* OpenTouchscreenDevice(const char* moduleId, std::string* reason);

}  // namespace aidl::vendor::zelvo::hardware::tp
