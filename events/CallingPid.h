#pragma once

#include <binder/IPCThreadState.h>

namespace aidl::vendor::zelvo::hardware::tp {

// The pid of the binder caller being served on this thread; 0 without binder thread state.
inline pid_t CallingPid() {
    android::IPCThreadState* state = android::IPCThreadState::self();
    return state != nullptr ? state->getCallingPid() : 0;
}

}  // namespace aidl::vendor::zelvo::hardware::tp
