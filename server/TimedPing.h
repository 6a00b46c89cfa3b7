// A ping that stops waiting: a process that is stopped, or whose binder threads are all stuck,
// keeps AIBinder_ping() waiting for as long as it hangs.
#pragma once

#include <android/binder_auto_utils.h>
#include <android/binder_ibinder.h>

#include <chrono>

namespace aidl::vendor::zelvo::hardware::tp {

// Pings binder on a thread of its own and waits at most timeout for the answer. True with
// *status set to the ping's result when it came in time. False when it did not: the ping goes on
// on its thread, which holds its own reference to the binder and to the record of the answer,
// so that nothing it touches goes away while it waits; it ends when the ping returns, if ever.
// When no thread can be started, pings on the calling thread, without a bound.
bool PingWithin(const ndk::SpAIBinder& binder, std::chrono::milliseconds timeout,
                binder_status_t* status);

}  // namespace aidl::vendor::zelvo::hardware::tp
