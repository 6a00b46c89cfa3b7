/*
 * Keeps two values per thread: the pid of the call being served and a flag that hides the thread
 * state. IPCThreadState itself stores neither, so one instance serves all threads; the scoped
 * helpers change the values through the accessor struct.
 */
#include <binder/IPCThreadState.h>
#include <hostbinder/HostBinder.h>
#include <unistd.h>

#include <utility>

namespace android {

namespace {
thread_local pid_t tCallingPid = 0;  // 0: serving no call
thread_local bool tNoThreadState = false;
}  // namespace

// Being a friend, it can use the private constructor for the single instance.
struct IPCThreadStateAccess {
    static IPCThreadState* instance() {
        static IPCThreadState state;
        return &state;
    }
    static pid_t& callingPid() { return tCallingPid; }
    static bool& noThreadState() { return tNoThreadState; }
};

IPCThreadState* IPCThreadState::self() {
    if (tNoThreadState) return nullptr;
    // The state itself is per thread only through the thread-locals it reads.
    return IPCThreadStateAccess::instance();
}

pid_t IPCThreadState::getCallingPid() const {
    return tCallingPid != 0 ? tCallingPid : getpid();
}

}  // namespace android

namespace hostbinder {

using android::IPCThreadStateAccess;

ScopedIncomingCall::ScopedIncomingCall(pid_t callingPid)
    : mPrevious(std::exchange(IPCThreadStateAccess::callingPid(), callingPid)) {}

ScopedIncomingCall::~ScopedIncomingCall() {
    IPCThreadStateAccess::callingPid() = mPrevious;
}

ScopedNoThreadState::ScopedNoThreadState()
    : mPrevious(std::exchange(IPCThreadStateAccess::noThreadState(), true)) {}

// Restores the earlier value rather than false, so that after a nested scope ends the outer one
// still hides the state.
ScopedNoThreadState::~ScopedNoThreadState() {
    IPCThreadStateAccess::noThreadState() = mPrevious;
}

}  // namespace hostbinder
