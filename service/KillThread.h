#pragma once

#include "service/LiveWorkers.h"

namespace aidl::vendor::zelvo::hardware::tp {

// Probes a worker's thread id and sends it signal 10 if it is alive. 0: nothing to stop, or the
// signal was delivered; 1: the id was rejected as invalid, or sending failed. Takes no lock of
// the service and never waits, so it may be called with mLock held.
int KillThread(long tid);

// KillThread for a stop made for one object's worker of one kind: the id is taken as alive only
// while the record of live workers holds it as owner's worker of that kind. The worker that the
// caller read the id of may have ended since, and glibc hands its id to the next new thread at
// once, possibly a worker of another object or kind, which must not be signalled. Same results
// and log lines as KillThread.
int KillThreadOf(const void* owner, WorkerKind kind, long tid);

// Seam for tests: how a thread id is probed (signal 0, only for a live worker of the record)
// and signalled. A replaced probe is asked about every id, recorded or not.
struct ThreadSignalOps {
    int (*probe)(long tid);
    int (*send)(long tid, int signal);
};
// Installs ops (null members: the defaults) and returns the previous ones.
ThreadSignalOps SetThreadSignalOpsForTest(ThreadSignalOps ops);

}  // namespace aidl::vendor::zelvo::hardware::tp
