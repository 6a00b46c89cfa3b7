#pragma once

namespace aidl::vendor::zelvo::hardware::tp {

// Probes a worker's thread id and sends it signal 10 if it is alive. 0: nothing to stop, or the
// signal was delivered; 1: the id was rejected as invalid, or sending failed. Takes no lock of
// the service and never waits, so it may be called with mLock held.
int KillThread(long tid);

// Seam for tests: how a recorded live worker is probed (signal 0) and signalled.
struct ThreadSignalOps {
    int (*probe)(long tid);
    int (*send)(long tid, int signal);
};
// Installs ops (null members keep the defaults) and returns the previous ones.
ThreadSignalOps SetThreadSignalOpsForTest(ThreadSignalOps ops);

}  // namespace aidl::vendor::zelvo::hardware::tp
