#include "service/KillThread.h"

#include <errno.h>
#include <pthread.h>

#include "service/LiveWorkers.h"
#include "service/Log.h"
#include "service/StopSignal.h"

namespace aidl::vendor::zelvo::hardware::tp {

namespace {

// Only a thread in the record of live workers is probed: a stale id may name an unrelated
// thread (glibc reuses ids) or crash the probe (bionic aborts on ended threads).
int ProbeRecordedThread(long tid) {
    if (!LiveWorkers::IsLiveLocked(tid)) return ESRCH;
    return pthread_kill(static_cast<pthread_t>(tid), 0);
}

int SendSignal(long tid, int signal) {
    return pthread_kill(static_cast<pthread_t>(tid), signal);
}

// Read and written with the record's lock held.
ThreadSignalOps gOps = {ProbeRecordedThread, SendSignal};

}  // namespace

ThreadSignalOps SetThreadSignalOpsForTest(ThreadSignalOps ops) {
    auto lock = LiveWorkers::Lock();
    ThreadSignalOps previous = gOps;
    gOps.probe = ops.probe != nullptr ? ops.probe : ProbeRecordedThread;
    gOps.send = ops.send != nullptr ? ops.send : SendSignal;
    return previous;
}

int KillThread(long tid) {
    if (tid == 0) {
        TS_LOGI("%s tid is 0, return", "KillThread");
        return 0;
    }
    // The record's lock keeps a recorded worker alive from the probe through the signal.
    auto lock = LiveWorkers::Lock();
    int probe = gOps.probe(tid);
    if (probe == EINVAL) {
        TS_LOGE("%s tid = %ld is invalid", "KillThread", tid);
        return 1;
    }
    if (probe == ESRCH) {
        TS_LOGI("%s tid = %ld is not exist or exit", "KillThread", tid);
        return 0;
    }
    TS_LOGI("%s tid = %ld is alive", "KillThread", tid);
    if (gOps.send(tid, kStopSignal) == 0) {
        TS_LOGI("%s kill tid = %ld success", "KillThread", tid);
        return 0;
    }
    TS_LOGE("%s kill tid = %ld error", "KillThread", tid);
    return 1;
}

}  // namespace aidl::vendor::zelvo::hardware::tp
