/*
 * Reports the calling process from a thread-local pid that ScopedIncomingCall sets and later puts
 * back, or the process's own pid outside any call.
 */
#include <android/binder_ibinder.h>
#include <hostbinder/HostBinder.h>
#include <unistd.h>

#include <utility>

namespace {
thread_local pid_t tCallingPid = 0;  // 0: serving no call
}  // namespace

pid_t AIBinder_getCallingPid(void) {
    return tCallingPid != 0 ? tCallingPid : getpid();
}

namespace hostbinder {

ScopedIncomingCall::ScopedIncomingCall(pid_t callingPid)
    : mPrevious(std::exchange(tCallingPid, callingPid)) {}

ScopedIncomingCall::~ScopedIncomingCall() {
    tCallingPid = mPrevious;
}

}  // namespace hostbinder
