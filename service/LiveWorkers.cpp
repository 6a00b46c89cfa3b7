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

std::mutex gLock;
std::condition_variable gLeft;
std::vector<Entry> gEntries;

constexpr auto kResignalInterval = std::chrono::milliseconds(10);
constexpr auto kSlowStop = std::chrono::seconds(1);

}  // namespace

void LiveWorkers::Add(long tid, const void* owner, WorkerKind kind) {
    std::lock_guard<std::mutex> lock(gLock);
    gEntries.push_back({tid, owner, kind});
}

void LiveWorkers::Remove(long tid) {
    std::lock_guard<std::mutex> lock(gLock);
    auto it = std::find_if(gEntries.begin(), gEntries.end(),
                           [tid](const Entry& e) { return e.tid == tid; });
    if (it != gEntries.end()) gEntries.erase(it);
    gLeft.notify_all();
}

std::unique_lock<std::mutex> LiveWorkers::Lock() {
    return std::unique_lock<std::mutex>(gLock);
}

bool LiveWorkers::IsLiveLocked(long tid) {
    return std::any_of(gEntries.begin(), gEntries.end(),
                       [tid](const Entry& e) { return e.tid == tid; });
}

bool LiveWorkers::IsLiveLocked(long tid, const void* owner, WorkerKind kind) {
    return std::any_of(gEntries.begin(), gEntries.end(), [&](const Entry& e) {
        return e.tid == tid && e.owner == owner && e.kind == kind;
    });
}

std::vector<long> LiveWorkers::OthersOfKind(const void* owner, WorkerKind kind, long except) {
    std::lock_guard<std::mutex> lock(gLock);
    std::vector<long> tids;
    for (const Entry& e : gEntries) {
        if (e.owner == owner && e.kind == kind && e.tid != except) tids.push_back(e.tid);
    }
    return tids;
}

size_t LiveWorkers::CountOf(const void* owner) {
    std::lock_guard<std::mutex> lock(gLock);
    return std::count_if(gEntries.begin(), gEntries.end(),
                         [owner](const Entry& e) { return e.owner == owner; });
}

void LiveWorkers::AwaitNoneOf(const void* owner, const char* who) {
    auto live = [owner] {
        return std::count_if(gEntries.begin(), gEntries.end(),
                             [owner](const Entry& e) { return e.owner == owner; });
    };
    const auto start = std::chrono::steady_clock::now();
    bool reported = false;
    std::unique_lock<std::mutex> lock(gLock);
    while (live() != 0) {
        if (gLeft.wait_for(lock, kResignalInterval, [&] { return live() == 0; })) break;
        for (const Entry& e : gEntries) {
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
