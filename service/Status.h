#pragma once

#include <android/binder_auto_utils.h>

namespace aidl::vendor::zelvo::hardware::tp {

// Every interface method reports its outcome in its result and returns the OK status.
inline ::ndk::ScopedAStatus OkStatus() {
    return ::ndk::ScopedAStatus(AStatus_newOk());
}

}  // namespace aidl::vendor::zelvo::hardware::tp
