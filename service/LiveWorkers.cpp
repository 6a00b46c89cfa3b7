/*
 * Keeps one process-wide list of running workers, each tagged with its owner and kind, so that
 * others can check, signal and wait for them. Workers are added at the back and taken out by
 * Remove, which wakes the waiters; AwaitEarlierOfKind relies on that order to wait for
 * predecessors, and AwaitNoneOf signals an owner's workers until none is left. One mutex guards
 * the list, and it is not recursive: a caller that holds Lock() may use IsLiveLocked, but the
 * other methods would deadlock.
 */
#include "service/LiveWorkers.h"

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>

#include "service/Log.h"
#include "service/StopSignal.h"

namespace aidl::vendor::zelvo::hardware::tp {

namespace {

struct Entry {
    long tid;
    const void* owner;
    WorkerKind kind;
};

// Never destroyed: a service that lives until the process exits keeps workers that come and go
// while the static destructors run.
struct Registry {
    std::mutex lock;
    std::condition_variable left;
    std::vector<Entry> entries;
};

Registry& GetRegistry() {
    static Registry* registry = new Registry;
    return *registry;
}

constexpr auto kResignalInterval = std::chrono::milliseconds(10);
constexpr auto kSlowStop = std::chrono::seconds(1);

}  // namespace

void LiveWorkers::Add(long tid, const void* owner, WorkerKind kind) {
    Registry& r = GetRegistry();
    std::lock_guard<std::mutex> lock(r.lock);
    r.entries.push_back({tid, owner, kind});
}

void LiveWorkers::Remove(long tid) {
    Registry& r = GetRegistry();
    std::lock_guard<std::mutex> lock(r.lock);
    // At most one entry goes, and erase keeps the order of the rest, which AwaitEarlierOfKind
    // depends on.
    auto it = std::find_if(r.entries.begin(), r.entries.end(),
                           [tid](const Entry& e) { return e.tid == tid; });
    if (it != r.entries.end()) r.entries.erase(it);
    // Waiters wait for different owners and kinds, so all are woken to test their own condition.
    r.left.notify_all();
}

std::unique_lock<std::mutex> LiveWorkers::Lock() {
    Registry& r = GetRegistry();
    return std::unique_lock<std::mutex>(r.lock);
}

bool LiveWorkers::IsLiveLocked(long tid) {
    Registry& r = GetRegistry();
    return std::any_of(r.entries.begin(), r.entries.end(),
                       [tid](const Entry& e) { return e.tid == tid; });
}

bool LiveWorkers::IsLiveLocked(long tid, const void* owner, WorkerKind kind) {
    Registry& r = GetRegistry();
    return std::any_of(r.entries.begin(), r.entries.end(), [&](const Entry& e) {
        return e.tid == tid && e.owner == owner && e.kind == kind;
    });
}

// The ids are a snapshot: once the lock is released a worker may end and its id be reused.
std::vector<long> LiveWorkers::OthersOfKind(const void* owner, WorkerKind kind, long except) {
    Registry& r = GetRegistry();
    std::lock_guard<std::mutex> lock(r.lock);
    std::vector<long> tids;
    for (const Entry& e : r.entries) {
        if (e.owner == owner && e.kind == kind && e.tid != except) tids.push_back(e.tid);
    }
    return tids;
}

size_t LiveWorkers::CountOf(const void* owner) {
    Registry& r = GetRegistry();
    std::lock_guard<std::mutex> lock(r.lock);
    return std::count_if(r.entries.begin(), r.entries.end(),
                         [owner](const Entry& e) { return e.owner == owner; });
}

void LiveWorkers::AwaitEarlierOfKind(const void* owner, WorkerKind kind, long self) {
    Registry& r = GetRegistry();
    // Entries are kept in the order they were made.
    auto earlierLive = [&] {
        // With entries (7, A, k), (8, B, k), (9, A, k), worker 9 of A waits for 7 alone. If self
        // is not recorded, every entry of that owner and kind counts as earlier.
        for (const Entry& e : r.entries) {
            if (e.tid == self) return false;
            if (e.owner == owner && e.kind == kind) return true;
        }
        return false;
    };
    std::unique_lock<std::mutex> lock(r.lock);
    r.left.wait(lock, [&] { return !earlierLive(); });
}

void LiveWorkers::AwaitNoneOf(const void* owner, const char* who) {
    Registry& r = GetRegistry();
    auto live = [&r, owner] {
        return std::count_if(r.entries.begin(), r.entries.end(),
                             [owner](const Entry& e) { return e.owner == owner; });
    };
    const auto start = std::chrono::steady_clock::now();
    bool reported = false;
    std::unique_lock<std::mutex> lock(r.lock);
    while (live() != 0) {
        // The wait releases the lock so that workers can remove themselves, then holds it again
        // for the signals below. Workers get one interval to leave unprompted; after that the
        // signal is repeated each round, since one handled just before a thread blocks does not
        // interrupt that later call.
        if (r.left.wait_for(lock, kResignalInterval, [&] { return live() == 0; })) break;
        for (const Entry& e : r.entries) {
            if (e.owner == owner) pthread_kill(static_cast<pthread_t>(e.tid), kStopSignal);
        }
        if (!reported && std::chrono::steady_clock::now() - start > kSlowStop) {
            reported = true;
            TS_LOGE("%s: %zu worker thread(s) still running after 1 s, waiting", who,
                    static_cast<size_t>(live()));
        }
    }
}

}  // namespace aidl::vendor::zelvo::hardware::tp
