// Between the host service manager and the host binder layer only.
#pragma once

#include <android/binder_ibinder.h>

namespace hostbinder {

// The recipient is the service manager's: on Android a process of its own, over libbinder
// rather than libbinder_ndk, so a death writes nothing of it in the program's process. Call it
// once, right after AIBinder_DeathRecipient_new().
void markServiceManagerRecipient(AIBinder_DeathRecipient* recipient);

}  // namespace hostbinder
