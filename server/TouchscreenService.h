// The steps of the service binary before it joins the binder thread pool.
#pragma once

namespace aidl::vendor::zelvo::hardware::tp {

// Binder threads that the driver may start on demand, besides the joining thread and the one that
// starting the pool makes: a registration that waits for a delivery in progress holds a thread,
// and commands must still find another.
constexpr unsigned kBinderThreads = 4;

// Loads the device module moduleId (TOUCHSCREEN_HARDWARE_MODULE_ID on a device) and opens its
// device, sets up and starts the binder thread pool, makes the ZvTouchscreen over the device and
// publishes it as "<ITouchscreen::descriptor>/default". Returns 0 when it is published; else
// writes one error line with the reason and returns 1.
int StartTouchscreenService(const char* moduleId);

}  // namespace aidl::vendor::zelvo::hardware::tp
