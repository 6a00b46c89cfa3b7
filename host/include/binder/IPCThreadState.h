/*
 * Host stand-in for libbinder's thread state: the caller's pid of the binder call that this
 * thread is serving. Outside any call it is the process's own pid, as on Android; tests set it
 * with hostbinder::ScopedIncomingCall and hide the state with hostbinder::ScopedNoThreadState.
 */
#pragma once

#include <sys/types.h>

namespace android {

class IPCThreadState {
  public:
    // Null while a hostbinder::ScopedNoThreadState is alive on this thread.
    static IPCThreadState* self();
    pid_t getCallingPid() const;

  private:
    IPCThreadState() = default;
    friend struct IPCThreadStateAccess;
};

}  // namespace android
