// Idle cost: the CPU time of the whole process over a quiet span, from its own accounting, with
// both callbacks registered and no events, against the same span with no worker at all.
#include <sys/resource.h>
#include <sys/times.h>

#include <chrono>
#include <thread>

#include "BenchSupport.h"

namespace tpbench {

namespace {

struct Spent {
    long ticks;  // clock ticks of user and system time, from times()
    long us;     // the same from getrusage()
};

Spent ProcessCpu() {
    struct tms t;
    times(&t);
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    long us = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000000L + usage.ru_utime.tv_usec +
              usage.ru_stime.tv_usec;
    return {static_cast<long>(t.tms_utime + t.tms_stime), us};
}

Spent Over(std::chrono::milliseconds span) {
    // What the threads did before the span is accounted once they have slept.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    Spent before = ProcessCpu();
    std::this_thread::sleep_for(span);
    Spent after = ProcessCpu();
    return {after.ticks - before.ticks, after.us - before.us};
}

void BM_Idle(benchmark::State& state) {
    const auto span = std::chrono::milliseconds(Pick(3000, 1000));
    Spent idle{};
    Spent bare{};
    for (auto _ : state) {
        auto service = NewService();
        bare = Over(span);
        Register(*service, ::ndk::SharedRefBase::make<CountingCallback>(),
                 ::ndk::SharedRefBase::make<CountingGripCallback>());
        idle = Over(span);
    }
    state.counters["ticks"] = static_cast<double>(idle.ticks);
    state.counters["cpu_us"] = static_cast<double>(idle.us);
    char note[128];
    snprintf(note, sizeof(note), "over %.1f s, 4 workers waiting: %ld us CPU (none: %ld us); %s",
             static_cast<double>(span.count()) / 1e3, idle.us, bare.us,
             idle.ticks == 0 ? "no polling" : "NOT ZERO");
    AddRow({"5 idle CPU, both callbacks registered", static_cast<double>(idle.ticks),
            static_cast<double>(bare.ticks), "ticks", note, 0});
}

BENCHMARK(BM_Idle)->Apply([](benchmark::internal::Benchmark* b) { Tune(b, 1, 1); });

}  // namespace

}  // namespace tpbench
