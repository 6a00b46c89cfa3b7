// The process-wide record of live worker threads of this library. A worker is entered by its
// creator before it runs and leaves as its very last act, so while the record's lock is held a
// recorded thread is alive and its id names it; any other id is treated as an ended thread.
#pragma once

#include <cstddef>
#include <mutex>
#include <vector>

namespace aidl::vendor::zelvo::hardware::tp {

enum class WorkerKind { kPoll, kMainPenFrep, kSubPenFrep, kGrip };

class LiveWorkers {
  public:
    static void Add(long tid, const void* owner, WorkerKind kind);
    static void Remove(long tid);

    // Holds the record still: recorded threads cannot leave while it is held.
    static std::unique_lock<std::mutex> Lock();
    static bool IsLiveLocked(long tid);
    // Live, and recorded as owner's worker of kind.
    static bool IsLiveLocked(long tid, const void* owner, WorkerKind kind);

    // Live workers of owner and kind other than except.
    static std::vector<long> OthersOfKind(const void* owner, WorkerKind kind, long except);
    static size_t CountOf(const void* owner);

    // Waits until no worker of owner and kind that was entered before self is live. A worker of
    // an earlier registration may still hand on an event it took; a newer worker waits for it so
    // that the device's events of a kind reach the client in the order the device handed them.
    static void AwaitEarlierOfKind(const void* owner, WorkerKind kind, long self);

    // Waits until no worker of owner is live, sending signal 10 again at a short interval to
    // those still alive, since a signal that lands just before a device wait is lost. Writes one
    // error line naming who if that takes more than a second.
    static void AwaitNoneOf(const void* owner, const char* who);
};

}  // namespace aidl::vendor::zelvo::hardware::tp
