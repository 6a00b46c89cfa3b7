// The binder thread pool of the process: only its set-up is recorded (see binder_process.h).
#include <android/binder_process.h>
#include <hostbinder/HostBinder.h>
#include <unistd.h>

#include <mutex>

namespace {

// Never destroyed, as the rest of the binder layer's state.
struct Pool {
    std::mutex lock;
    hostbinder::ThreadPoolState state = {0, false};  // guarded by lock
};

Pool& GetPool() {
    static Pool* pool = new Pool;
    return *pool;
}

}  // namespace

void ABinderProcess_startThreadPool(void) {
    Pool& p = GetPool();
    std::lock_guard<std::mutex> lock(p.lock);
    p.state.started = true;
}

bool ABinderProcess_setThreadPoolMaxThreadCount(uint32_t numThreads) {
    Pool& p = GetPool();
    std::lock_guard<std::mutex> lock(p.lock);
    if (p.state.started && numThreads < p.state.maxThreads) return false;
    p.state.maxThreads = numThreads;
    return true;
}

bool ABinderProcess_isThreadPoolStarted(void) {
    Pool& p = GetPool();
    std::lock_guard<std::mutex> lock(p.lock);
    return p.state.started;
}

void ABinderProcess_joinThreadPool(void) {
    // No call ever arrives on the host: wait for good, as a binder thread waits for work.
    for (;;) pause();
}

namespace hostbinder {

ThreadPoolState threadPoolState() {
    Pool& p = GetPool();
    std::lock_guard<std::mutex> lock(p.lock);
    return p.state;
}

}  // namespace hostbinder
