// The binder thread pool of the process: only its set-up is recorded (see binder_process.h).
#include <android/binder_process.h>
#include <hostbinder/HostBinder.h>
#include <unistd.h>

#include <mutex>

namespace {

std::mutex gLock;
hostbinder::ThreadPoolState gState = {0, false};  // guarded by gLock

}  // namespace

void ABinderProcess_startThreadPool(void) {
    std::lock_guard<std::mutex> lock(gLock);
    gState.started = true;
}

bool ABinderProcess_setThreadPoolMaxThreadCount(uint32_t numThreads) {
    std::lock_guard<std::mutex> lock(gLock);
    if (gState.started && numThreads < gState.maxThreads) return false;
    gState.maxThreads = numThreads;
    return true;
}

bool ABinderProcess_isThreadPoolStarted(void) {
    std::lock_guard<std::mutex> lock(gLock);
    return gState.started;
}

void ABinderProcess_joinThreadPool(void) {
    // No call ever arrives on the host: wait for good, as a binder thread waits for work.
    for (;;) pause();
}

namespace hostbinder {

ThreadPoolState threadPoolState() {
    std::lock_guard<std::mutex> lock(gLock);
    return gState;
}

}  // namespace hostbinder
