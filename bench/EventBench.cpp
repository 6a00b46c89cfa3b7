// The event path: throughput and allocations per event, and latency from the device's wake-up to
// the client, for touch, pen and grip, each against bare threads of the bench that do the same
// work (the device call, a mutex lock and unlock, the virtual call) on their own gates.
#include <thread>
#include <vector>

#include "BenchSupport.h"

namespace tpbench {

namespace {

// The values serve as the benchmark argument and as the index into kStreamNames, so both lists
// must keep the same order. DenseRange() below also relies on kTouch being first and kTouchPiLock
// last.
enum Stream { kTouch, kPenShort, kPenLong, kGrip, kGripFormatted, kTouchPiLock };

const char* const kStreamNames[] = {
        "touch", "pen (6-byte text)",          "pen (31-byte text)",
        "grip",  "grip, every line formatted", "touch, PI mLock (trial)"};

// Both pen streams use channel 0 only, matching StreamKind(), which starts a kPen0 thread for
// them; a grant to another gate would never be delivered.
Gate& StreamGate(int set, int stream) {
    GateSet& gates = Gates(set);
    if (stream == kTouch || stream == kTouchPiLock) return gates.touch;
    if (stream == kPenShort || stream == kPenLong) return gates.pen[0];
    return gates.grip;
}

bool IsGrip(int stream) {
    return stream == kGrip || stream == kGripFormatted;
}

BareKind StreamKind(int stream) {
    if (stream == kTouch || stream == kTouchPiLock) return BareKind::kTouch;
    if (IsGrip(stream)) return BareKind::kGrip;
    return BareKind::kPen0;
}

// The service and its bare counterpart, set up for one stream.
struct Rig {
    explicit Rig(int stream)
        : stream(stream),
          service(NewService()),
          callback(::ndk::SharedRefBase::make<CountingCallback>()),
          grip(::ndk::SharedRefBase::make<CountingGripCallback>()),
          bareCallback(::ndk::SharedRefBase::make<CountingCallback>()),
          bareGrip(::ndk::SharedRefBase::make<CountingGripCallback>()),
          bare({StreamKind(stream)}, bareCallback, bareGrip) {
        // The long text has 32 characters, and SetPenText() keeps 31, dropping the final "1". That
        // length exceeds the inline buffer of the common std::string implementations, so a newly
        // made string needs the heap, while "stylus" fits inline.
        SetPenText(stream == kPenLong ? "stylus:pressure=2048,tilt=33,x=1" : "stylus");
        // Has to come before Register(), whose workers may use the lock as soon as they run.
        if (stream == kTouchPiLock) UsePriorityInheritanceLock(*service);
        Register(*service, IsGrip(stream) ? nullptr : callback, IsGrip(stream) ? grip : nullptr);
        if (IsGrip(stream)) {
            AwaitWaiters(1, 0, 0, 0, 1);
        } else {
            // Comparing gate addresses tells touch from pen, and covers both touch streams because
            // they share one gate.
            bool touch = &StreamGate(1, stream) == &Gates(1).touch;
            AwaitWaiters(1, touch ? 1 : 0, touch ? 0 : 1, 0, 0);
        }
    }
    // The bare thread is only told to stop here; it is joined when the member bare is destroyed,
    // after this body. Log settings go back last, so lines written while the service is released
    // still meet the logger under test.
    ~Rig() {
        bare.signalStop();
        service.reset();
        DropInfoLines();
    }

    // Delivers n items through the service (set 0) or the bare thread (set 1); returns the time
    // from the grant to the last delivery, and the allocations of the delivering thread from its
    // first to its last delivery.
    int64_t deliver(int set, int64_t n, uint64_t* allocations) {
        int64_t t0;
        int64_t t1;
        if (IsGrip(stream)) {
            CountingGripCallback& c = set == 0 ? *grip : *bareGrip;
            // Arming must precede the grant, or early deliveries would be counted before the reset
            // and awaitDone() could wait forever.
            c.arm(n);
            t0 = NowNs();
            StreamGate(set, stream).grant(n);
            c.awaitDone();
            // The end time was noted on the delivering thread, so the time this thread needs to
            // wake up is not part of the result.
            t1 = c.lastDeliveryNs();
            *allocations = c.allocationsAtTarget() - c.allocationsAtFirst();
        } else {
            CountingCallback& c = set == 0 ? *callback : *bareCallback;
            c.arm(n);
            t0 = NowNs();
            StreamGate(set, stream).grant(n);
            c.awaitDone();
            t1 = c.lastDeliveryNs();
            *allocations = c.allocationsAtTarget() - c.allocationsAtFirst();
        }
        return t1 - t0;
    }

    // Waits until the delivering thread of set is back in its device wait, and a little more.
    void settle(int set) {
        Gate& gate = StreamGate(set, stream);
        while (gate.waiters() == 0) std::this_thread::yield();
        // The waiter count rises shortly before the thread really sleeps in ppoll; the pause gives
        // it time to get there.
        std::this_thread::sleep_for(std::chrono::microseconds(20));
    }

    int stream;
    std::shared_ptr<ZvTouchscreen> service;
    std::shared_ptr<CountingCallback> callback;
    std::shared_ptr<CountingGripCallback> grip;
    std::shared_ptr<CountingCallback> bareCallback;
    std::shared_ptr<CountingGripCallback> bareGrip;
    // Declared last, so it is built after the callbacks it is given and destroyed, with its thread
    // joined, before they go.
    BareWorkers bare;
};

void BM_EventThroughput(benchmark::State& state) {
    const int stream = static_cast<int>(state.range(0));
    // Set before the rig is built; the rig's destructor restores the default.
    if (stream == kGripFormatted) FormatEveryLine();
    Rig rig(stream);
    // One grant covers the whole batch, so the worker is woken about once and takes the rest
    // without waiting.
    const int64_t batch = Pick(20000, 1000);
    std::vector<double> serviceNs;
    std::vector<double> bareNs;
    uint64_t serviceAllocations = 0;
    uint64_t bareAllocations = 0;
    for (auto _ : state) {
        uint64_t allocations;
        serviceNs.push_back(static_cast<double>(rig.deliver(0, batch, &allocations)) / batch);
        serviceAllocations += allocations;
        bareNs.push_back(static_cast<double>(rig.deliver(1, batch, &allocations)) / batch);
        bareAllocations += allocations;
    }
    // Each run's allocation count starts inside its first delivery and so spans batch - 1 events:
    // 30 * 19999 = 599970 in a normal run.
    const double after = static_cast<double>(state.iterations() * (batch - 1));
    double ns = Median(serviceNs);
    double base = Median(bareNs);
    state.counters["service_ns"] = ns;
    state.counters["bare_ns"] = base;
    std::string name = kStreamNames[stream];
    char note[96];
    snprintf(note, sizeof(note), "%.0f ns/event (bare %.0f) = %s", ns, base,
             ShareOfMillisecond(ns).c_str());
    // The ratio is given as time over time because these values are rates: 500 ns against 250 ns
    // is 2.00M against 4.00M events/s, and the default division would print 0.50 instead of 2.00.
    AddRow({"2 " + name + " throughput", 1e9 / ns, 1e9 / base, "events/s", note, ns / base});
    if (stream != kGripFormatted && stream != kTouchPiLock) {
        AddRow({"6 " + name + " allocations per event", serviceAllocations / after,
                bareAllocations / after, "allocs", "after the first delivery", 0});
    }
}

// Delivers one item at a time to a sleeping thread, alternating service and bare thread, so that
// every sample includes the wake-up.
void BM_EventLatency(benchmark::State& state) {
    const int stream = static_cast<int>(state.range(0));
    Rig rig(stream);
    std::vector<double> serviceNs;
    std::vector<double> bareNs;
    uint64_t allocations;
    for (auto _ : state) {
        // The previous delivery wakes this thread before the worker is back in its wait; without
        // settling, the grant could find the worker still awake and the sample would miss the
        // wake-up.
        rig.settle(0);
        serviceNs.push_back(static_cast<double>(rig.deliver(0, 1, &allocations)));
        rig.settle(1);
        bareNs.push_back(static_cast<double>(rig.deliver(1, 1, &allocations)));
    }
    std::string name = kStreamNames[stream];
    double p50 = Median(serviceNs);
    double base50 = Median(bareNs);
    // Of 2000 samples this picks the 1980th smallest; with the quick mode's 20 it is simply the
    // largest.
    double p99 = Quantile(serviceNs, 0.99);
    double base99 = Quantile(bareNs, 0.99);
    state.counters["p50_us"] = p50 / 1e3;
    state.counters["p99_us"] = p99 / 1e3;
    char note[128];
    snprintf(note, sizeof(note), "extra %+.0f ns; whole = %s", p50 - base50,
             ShareOfMillisecond(p50).c_str());
    AddRow({"3 " + name + " latency, wake to client, p50", p50 / 1e3, base50 / 1e3, "us", note});
    snprintf(note, sizeof(note), "extra %+.0f ns; whole = %s", p99 - base99,
             ShareOfMillisecond(p99).c_str());
    AddRow({"3 " + name + " latency, wake to client, p99", p99 / 1e3, base99 / 1e3, "us", note});
}

// Runs all six streams; a normal run sends 30 * 20000 = 600000 events through each side per
// stream.
BENCHMARK(BM_EventThroughput)
        ->ArgName("stream")
        ->DenseRange(kTouch, kTouchPiLock)
        ->Apply([](benchmark::internal::Benchmark* b) { Tune(b, 30, 1); });

// Each iteration yields only one sample per side, so far more iterations are needed here to give
// the 99th percentile some samples above it.
BENCHMARK(BM_EventLatency)
        ->ArgName("stream")
        ->Arg(kTouch)
        ->Arg(kPenShort)
        ->Arg(kGrip)
        ->Apply([](benchmark::internal::Benchmark* b) { Tune(b, 2000, 20); });

}  // namespace

}  // namespace tpbench
