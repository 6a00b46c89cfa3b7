/*
 * Bounds a blocking binder ping by running it on a detached thread while the caller waits with a
 * timeout on a record that both own through shared_ptr.
 */
#include "TimedPing.h"

#include <pthread.h>

#include <condition_variable>
#include <memory>
#include <mutex>

namespace aidl::vendor::zelvo::hardware::tp {

namespace {

// Shared by the waiter and the pinging thread; whichever lets go last frees it.
struct PendingPing {
    ndk::SpAIBinder binder;
    std::mutex lock;
    std::condition_variable answered;
    bool done = false;                   // guarded by lock
    binder_status_t status = STATUS_OK;  // guarded by lock
};

void* RunPing(void* arg) {
    pthread_setname_np(pthread_self(), "tp_holder_ping");
    std::shared_ptr<PendingPing> ping;
    {
        // Takes over the heap-allocated shared_ptr that came through the void* argument and frees
        // it at the end of this block, before the ping that may never return.
        std::unique_ptr<std::shared_ptr<PendingPing>> handed(
                static_cast<std::shared_ptr<PendingPing>*>(arg));
        ping = std::move(*handed);
    }
    const binder_status_t status = AIBinder_ping(ping->binder.get());
    std::lock_guard<std::mutex> lock(ping->lock);
    ping->status = status;
    ping->done = true;
    ping->answered.notify_all();
    return nullptr;
}

}  // namespace

bool PingWithin(const ndk::SpAIBinder& binder, std::chrono::milliseconds timeout,
                binder_status_t* status) {
    auto ping = std::make_shared<PendingPing>();
    ping->binder = binder;
    auto* handed = new std::shared_ptr<PendingPing>(ping);
    pthread_t thread;
    if (pthread_create(&thread, nullptr, RunPing, handed) != 0) {
        // No thread took the argument over, so it is freed here.
        delete handed;
        *status = AIBinder_ping(binder.get());
        return true;
    }
    pthread_detach(thread);
    std::unique_lock<std::mutex> lock(ping->lock);
    // The predicate covers an answer set before the wait began and spurious wakeups; on a timeout
    // *status is left untouched.
    if (!ping->answered.wait_for(lock, timeout, [&ping] { return ping->done; })) return false;
    *status = ping->status;
    return true;
}

}  // namespace aidl::vendor::zelvo::hardware::tp
