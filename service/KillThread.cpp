#include "service/KillThread.h"

#include <errno.h>
#include <pthread.h>

#include "service/Log.h"
#include "service/StopSignal.h"

namespace aidl::vendor::zelvo::hardware::tp {

namespace {

// Whom a stop is for; null: any live worker of the library.
struct StopTarget {
    const void* owner;
    WorkerKind kind;
};

// Only a thread in the record of live workers is probed: a stale id may name an unrelated
// thread (glibc reuses ids) or crash the probe (bionic aborts on ended threads).
int ProbeRecordedThread(long tid, const StopTarget* target) {
    bool recorded = target == nullptr ? LiveWorkers::IsLiveLocked(tid)
                                      : LiveWorkers::IsLiveLocked(tid, target->owner, target->kind);
    if (!recorded) return ESRCH;
    return pthread_kill(static_cast<pthread_t>(tid), 0);
}

int SendSignal(long tid, int signal) {
    return pthread_kill(static_cast<pthread_t>(tid), signal);
}

// Null members: the defaults. Read and written with the record's lock held.
ThreadSignalOps gOps = {nullptr, nullptr};

int Stop(long tid, const StopTarget* target) {
    if (tid == 0) {
        TS_LOGI("%s tid is 0, return", "KillThread");
        return 0;
    }
    // The record's lock keeps a recorded worker alive from the probe through the signal.
    auto lock = LiveWorkers::Lock();
    int probe = gOps.probe != nullptr ? gOps.probe(tid) : ProbeRecordedThread(tid, target);
    if (probe == EINVAL) {
        TS_LOGE("%s tid = %ld is invalid", "KillThread", tid);
        return 1;
    }
    if (probe == ESRCH) {
        TS_LOGI("%s tid = %ld is not exist or exit", "KillThread", tid);
        return 0;
    }
    TS_LOGI("%s tid = %ld is alive", "KillThread", tid);
    int sent = gOps.send != nullptr ? gOps.send(tid, kStopSignal) : SendSignal(tid, kStopSignal);
    if (sent == 0) {
        TS_LOGI("%s kill tid = %ld success", "KillThread", tid);
        return 0;
    }
    TS_LOGE("%s kill tid = %ld error", "KillThread", tid);
    return 1;
}

}  // namespace

ThreadSignalOps SetThreadSignalOpsForTest(ThreadSignalOps ops) {
    auto lock = LiveWorkers::Lock();
    ThreadSignalOps previous = gOps;
    gOps = ops;
    return previous;
}

int KillThread(long tid) {
    return Stop(tid, nullptr);
}

int KillThreadOf(const void* owner, WorkerKind kind, long tid) {
    const StopTarget target = {owner, kind};
    return Stop(tid, &target);
}

}  // namespace aidl::vendor::zelvo::hardware::tp
