// Thread bodies and death handlers of event delivery, local to the library, and the checks that
// all workers share.
#pragma once

#include <android/binder_auto_utils.h>
#include <errno.h>

#include "service/SharedWords.h"

namespace aidl::vendor::zelvo::hardware::tp {

void* PollWork(void* service);
void* MainPenFrepWork(void* service);
void* SubPenFrepWork(void* service);

void tsCallbackThreadDied(void* cookie);
void tsGripCallbackThreadDied(void* cookie);

// The loop test: a worker goes on while its flag is not 1 and no newer worker of its kind has
// taken its slot.
inline bool KeepRunning(int32_t& exitFlag, long& tidSlot) {
    return LoadWord(exitFlag) != 1 && OwnsThreadId(tidSlot);
}

// Clears errno before a device wait, so that EndedOnStopSignal() can tell, just after it, a wait
// that the stop signal cut short (errno EINTR) from one that returned the device's data.
inline void BeginDeviceWait() {
    errno = 0;
}
inline bool EndedOnStopSignal() {
    return errno == EINTR;
}

// Whether a worker hands on what its device wait returned, to the callback held now. A worker
// that a newer registration superseded still does: the event is the device's, and the callback
// is the registered client's. Only a wait that its stop signal ended holds nothing of the
// device's for it to hand on.
inline bool HandsOn(long& tidSlot, bool endedOnStop) {
    return !endedOnStop || OwnsThreadId(tidSlot);
}

// The client's process is gone: the status is not OK and its code is the dead-object status.
inline bool IsDeadObject(const ::ndk::ScopedAStatus& status) {
    return !status.isOk() && status.get() != nullptr &&
           AStatus_getStatus(status.get()) == STATUS_DEAD_OBJECT;
}

}  // namespace aidl::vendor::zelvo::hardware::tp
