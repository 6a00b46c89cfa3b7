// What the benchmarks share: the quick mode, the table of figures, clocks and percentiles, the
// log set-ups, the allocation count, counting clients, and bare threads that stand for the
// service's workers in the baselines.
#pragma once

#include <aidl/vendor/zelvo/hardware/tp/BnTPCallback.h>
#include <aidl/vendor/zelvo/hardware/tp/BnTPGripCallback.h>
#include <benchmark/benchmark.h>
#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "BenchDevice.h"
#include "ZvTouchscreen.h"

namespace tpbench {

using ::aidl::vendor::zelvo::hardware::tp::ZvTouchscreen;

// TP_BENCH_QUICK=1: every benchmark runs once with a minimal repetition.
bool Quick();
// normal, or quick in the quick mode.
inline int64_t Pick(int64_t normal, int64_t quick) {
    return Quick() ? quick : normal;
}
// Fixed iterations (normal or quick), wall-clock time.
void Tune(benchmark::internal::Benchmark* b, int64_t normal, int64_t quick);

// One line of the closing table. ratio is value / baseline unless given; 0 prints "-".
struct Row {
    std::string figure;
    double value = 0;
    double baseline = 0;
    std::string unit;
    std::string note;
    double ratio = -1;
};
// Adds or replaces (by figure) a line; the table keeps the order of first appearance.
void AddRow(Row row);
void PrintTable();

int64_t NowNs();
// The q-quantile (0..1) of samples, which it sorts.
double Quantile(std::vector<double>& samples, double q);
double Median(std::vector<double>& samples);
// "x% of 1 ms", the interval between events of a controller reporting at 1 kHz.
std::string ShareOfMillisecond(double ns);

// Logging: the service's info lines dropped by the minimum priority (the default), or every line
// formatted in full (time, pid, tid, priority, tag, text) into a buffer that is discarded.
void DropInfoLines();
void FormatEveryLine();

// Heap allocations (malloc, calloc, realloc, and so every operator new) made so far by the
// calling thread.
uint64_t ThreadAllocations();

// Counts deliveries; armed with a target, it raises done when the count reaches it. It also
// notes when the target delivery ran and the allocations of its thread at the first and the
// target delivery.
class DeliveryCount {
  public:
    // Clears the count; done when target deliveries have arrived.
    void arm(int64_t target);
    void awaitDone();
    int64_t count() const { return mCount.load(); }
    int64_t lastDeliveryNs() const { return mLastNs.load(); }
    uint64_t allocationsAtFirst() const { return mAllocFirst; }
    uint64_t allocationsAtTarget() const { return mAllocTarget; }

  protected:
    void delivered();

  private:
    std::atomic<int64_t> mCount{0};
    std::atomic<int64_t> mTarget{0};
    std::atomic<bool> mDone{false};
    std::atomic<int64_t> mLastNs{0};
    uint64_t mAllocFirst = 0;
    uint64_t mAllocTarget = 0;
};

// A touch and pen client that counts what reaches it.
class CountingCallback : public ::aidl::vendor::zelvo::hardware::tp::BnTPCallback,
                         public DeliveryCount {
  public:
    ::ndk::ScopedAStatus onEvent(int32_t event, int32_t value) override;
    ::ndk::ScopedAStatus onPenFrepEvent(int32_t event, int32_t value,
                                        const std::string& text) override;

    // Each touch delivery busy-waits this long (a slow client).
    std::atomic<int64_t> holdNs{0};
};

// A grip client that counts the frames that reach it.
class CountingGripCallback : public ::aidl::vendor::zelvo::hardware::tp::BnTPGripCallback,
                             public DeliveryCount {
  public:
    ::ndk::ScopedAStatus onGripData(const std::vector<int32_t>& data) override;
    int64_t checksum() const { return mChecksum; }

  private:
    int64_t mChecksum = 0;
};

// A service over the fast device, with the signal 10 handler in place.
std::shared_ptr<ZvTouchscreen> NewService();
// The trial of a remedy, made from outside the library before any worker runs: mLock becomes a
// priority-inheritance mutex, whose unlock hands the lock to the waiter instead of letting the
// unlocking thread take it straight back.
void UsePriorityInheritanceLock(ZvTouchscreen& service);
// Registers both kinds of callback (either may be null) and waits until the registered workers
// wait in the device.
void Register(ZvTouchscreen& service, const std::shared_ptr<CountingCallback>& callback,
              const std::shared_ptr<CountingGripCallback>& grip);
// Waits until the given numbers of threads wait in the gates of set.
void AwaitWaiters(int set, int touch, int pen0, int pen1, int grip);

// The work of one service worker, done by a thread of the bench's own: the same device call on
// the bare gates, a mutex lock and unlock, the virtual call to the client. Stopped like a worker:
// a flag and signal 10.
enum class BareKind { kTouch, kPen0, kPen1, kGrip };
class BareWorkers {
  public:
    BareWorkers(std::vector<BareKind> kinds, std::shared_ptr<CountingCallback> callback,
                std::shared_ptr<CountingGripCallback> grip);
    // Stops and joins whatever still runs.
    ~BareWorkers();
    // Sets the stop flag and signals every thread; returns at once.
    void signalStop();
    // Threads that have not yet left their loop.
    int live() const { return mLive.load(); }
    void join();

  private:
    static void* Run(void* arg);
    struct Slot {
        BareWorkers* owner;
        BareKind kind;
        pthread_t thread;
    };
    std::vector<Slot> mSlots;
    std::shared_ptr<CountingCallback> mCallback;
    std::shared_ptr<CountingGripCallback> mGrip;
    pthread_mutex_t mLock = PTHREAD_MUTEX_INITIALIZER;
    std::atomic<bool> mStop{false};
    std::atomic<int> mLive{0};
    bool mJoined = false;
};

}  // namespace tpbench
