// The loop that every event worker runs: wait in the device, see whether the stop signal ended
// the wait, hand on what it returned to the callback held now under mLock, and end on a dead
// client, a device failure, a stop, or a newer worker of its kind.
#pragma once

#include <pthread.h>

#include <cstdint>

#include "events/Workers.h"
#include "service/Log.h"
#include "service/ScopedPthreadLock.h"
#include "service/SharedWords.h"

namespace aidl::vendor::zelvo::hardware::tp {

// A worker's share of the service: its stop flag and its thread id slot, and the lock that
// guards the callbacks.
struct WorkerSlots {
    pthread_mutex_t& lock;
    int32_t& exitFlag;
    long& tidSlot;
};

// Kind is a small struct of one worker kind:
//   callback                 the service's callback of the kind (guarded by lock)
//   int Wait()               the device wait; its result, 0 on success
//   void LogFailure(int)     the line for a wait that failed
//   bool HasEvent() const    whether the wait returned something to hand on
//   ScopedAStatus DeliverLocked()   hands it on to callback, with lock held
template <typename Kind>
void RunWorkerLoop(const char* name, WorkerSlots slots, Kind& kind) {
    while (KeepRunning(slots.exitFlag, slots.tidSlot)) {
        BeginDeviceWait();
        if (int result = kind.Wait(); result != 0) {
            kind.LogFailure(result);
            ClearOwnThreadId(slots.tidSlot);
            return;
        }
        const bool endedOnStop = EndedOnStopSignal();
        // Held for the hand-on only and dropped at the end of each pass on purpose: no device
        // wait may hold mLock, or registration would wait for the device's next event.
        ScopedPthreadLock lock(slots.lock);
        if (kind.callback == nullptr || !kind.HasEvent() || !HandsOn(slots.tidSlot, endedOnStop)) {
            continue;
        }
        if (IsDeadObject(kind.DeliverLocked())) {
            TS_LOGE("%s DeadObject!return", name);
            kind.callback.reset();
            ClearOwnThreadId(slots.tidSlot);
            return;
        }
    }
    TS_LOGI("%s return", name);
    ClearOwnThreadId(slots.tidSlot);
}

}  // namespace aidl::vendor::zelvo::hardware::tp
