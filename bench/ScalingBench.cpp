// Scaling and contention: command throughput from several threads at once (commands share no
// lock, so it should grow with the threads as the direct device call does), and the delay that a
// slow touch client, holding the event path, imposes on grip delivery.
#include <atomic>
#include <thread>
#include <vector>

#include "BenchSupport.h"

namespace tpbench {

namespace {

// Calls per second of all threads together, each making calls calls; the threads start at once.
template <typename Call>
double Rate(int threads, int64_t calls, Call call) {
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    std::vector<int64_t> ends(threads);
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
        pool.emplace_back([&, t] {
            ready.fetch_add(1);
            while (!go.load()) {
            }
            for (int64_t i = 0; i < calls; ++i) call();
            ends[t] = NowNs();
        });
    }
    while (ready.load() != threads) std::this_thread::yield();
    int64_t t0 = NowNs();
    go.store(true);
    for (std::thread& thread : pool) thread.join();
    int64_t end = *std::max_element(ends.begin(), ends.end());
    return static_cast<double>(threads * calls) * 1e9 / static_cast<double>(end - t0);
}

void BM_CommandScaling(benchmark::State& state) {
    static double oneThread = 0;
    const int threads = static_cast<int>(state.range(0));
    auto service = NewService();
    touchscreen_device_t* device = Device();
    const int64_t calls = Pick(200000, 2000);
    std::vector<double> serviceRates;
    std::vector<double> directRates;
    for (auto _ : state) {
        serviceRates.push_back(Rate(threads, calls, [&] {
            bool out;
            service->hwTsSetGloveMode(true, &out);
            benchmark::DoNotOptimize(out);
        }));
        directRates.push_back(Rate(threads, calls, [&] {
            bool out = device->tsSetGloveMode(true) == 0;
            benchmark::DoNotOptimize(out);
        }));
    }
    double rate = Median(serviceRates);
    double direct = Median(directRates);
    if (threads == 1) oneThread = rate;
    state.counters["calls_per_s"] = rate;
    char note[96] = "";
    if (oneThread > 0) {
        snprintf(note, sizeof(note), "%.2fx the 1-thread rate (%d threads)", rate / oneThread,
                 threads);
    }
    AddRow({"7 cmd hwTsSetGloveMode from " + std::to_string(threads) + " thread(s)", rate, direct,
            "calls/s", note, direct / rate});
}

// A touch client that holds each onEvent for holdUs, fed at 1 kHz (paced) or back to back (a
// burst of kBurst events, so that the grip frame gets through at the latest once it is spent),
// and grip frames woken at random moments. The baseline is the same frames with no touch stream.
void BM_SlowTouchClientDelaysGrip(benchmark::State& state) {
    const int64_t holdUs = state.range(0);
    const bool paced = state.range(1) != 0;
    const bool handOff = state.range(2) != 0;
    constexpr int kBurst = 40;
    auto service = NewService();
    if (handOff) {
        UsePriorityInheritanceLock(*service);
    }
    auto callback = ::ndk::SharedRefBase::make<CountingCallback>();
    auto grip = ::ndk::SharedRefBase::make<CountingGripCallback>();
    callback->holdNs = holdUs * 1000;
    Register(*service, callback, grip);
    Gate& touch = Gates(0).touch;
    Gate& gripGate = Gates(0).grip;

    std::atomic<bool> pacing{false};
    std::atomic<bool> quit{false};
    std::thread pacer([&] {
        auto next = std::chrono::steady_clock::now();
        while (!quit.load()) {
            if (pacing.load()) touch.grant(1);
            next += std::chrono::milliseconds(1);
            std::this_thread::sleep_until(next);
        }
    });

    uint32_t random = 12345;
    auto offset = [&random] {
        random = random * 1664525u + 1013904223u;
        return std::chrono::microseconds((random >> 8) % 1000);
    };
    auto sample = [&] {
        while (gripGate.waiters() == 0) std::this_thread::yield();
        grip->arm(1);
        int64_t t0 = NowNs();
        gripGate.grant(1);
        grip->awaitDone();
        return static_cast<double>(grip->lastDeliveryNs() - t0);
    };
    std::vector<double> loaded;
    std::vector<double> quiet;
    for (auto _ : state) {
        pacing.store(false);
        touch.revoke();
        while (touch.waiters() == 0) std::this_thread::yield();
        std::this_thread::sleep_for(offset());
        quiet.push_back(sample());
        if (paced) {
            pacing.store(true);
        } else {
            touch.grant(kBurst);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2) + offset());
        loaded.push_back(sample());
    }
    quit.store(true);
    pacer.join();
    service.reset();
    std::string name = "7 grip delay, touch client holding " + std::to_string(holdUs) + " us, " +
                       (paced ? "1 kHz" : "back to back") + (handOff ? ", PI mLock (trial)" : "");
    double p50 = Median(loaded);
    double p99 = Quantile(loaded, 0.99);
    double worst = Quantile(loaded, 1.0);
    char note[128];
    snprintf(note, sizeof(note), "max %.0f us; baseline: no touch stream", worst / 1e3);
    AddRow({name + ", p50", p50 / 1e3, Median(quiet) / 1e3, "us", note});
    AddRow({name + ", p99", p99 / 1e3, Quantile(quiet, 0.99) / 1e3, "us", ""});
}

BENCHMARK(BM_CommandScaling)
        ->ArgName("threads")
        ->Arg(1)
        ->Arg(2)
        ->Arg(4)
        ->Arg(8)
        ->Apply([](benchmark::internal::Benchmark* b) { Tune(b, 15, 1); });

BENCHMARK(BM_SlowTouchClientDelaysGrip)
        ->ArgNames({"hold_us", "paced", "pi_lock"})
        ->Args({500, 1, 0})
        ->Args({500, 0, 0})
        ->Args({500, 1, 1})
        ->Args({500, 0, 1})
        ->Apply([](benchmark::internal::Benchmark* b) { Tune(b, 300, 10); });

}  // namespace

}  // namespace tpbench
