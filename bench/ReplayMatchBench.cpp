// tpctl's replay matching: what a listen's sink costs per delivery, under its lock in the
// service's client call, when every delivery is an event of the scenario against when none is
// (such deliveries were once compared with every event still due). Both print their line to
// /dev/null as a listen prints it.
#include <cstdio>
#include <memory>

#include "BenchSupport.h"
#include "EventSink.h"
#include "Output.h"
#include "sim/Scenario.h"

namespace tpbench {

namespace {

double NsPerDelivery(bool matching, int64_t events) {
    sim::Scenario scenario;
    for (int64_t i = 0; i < events; ++i) {
        sim::ScenarioEvent e;
        e.offsetUs = i * 10;
        e.event = static_cast<int32_t>(i + 1);
        scenario.events.push_back(e);
    }
    FILE* sinkhole = fopen("/dev/null", "w");
    if (sinkhole == nullptr) return 0;
    double ns = 0;
    {
        tpctl::Output out(false, sinkhole);
        tpctl::EventSink sink(out, tpctl::Kinds{true, true, true});
        sink.Begin(&scenario, false, nullptr);
        const int64_t t0 = NowNs();
        for (int64_t i = 0; i < events; ++i) {
            const int32_t code = static_cast<int32_t>(i + 1);
            sink.Touch(matching ? code : -code, 0);
        }
        ns = static_cast<double>(NowNs() - t0) / static_cast<double>(events);
        benchmark::DoNotOptimize(sink.Others());
    }
    fclose(sinkhole);
    return ns;
}

void BM_ReplayMatch(benchmark::State& state) {
    const int64_t events = Pick(60000, 2000);
    double held = 0;
    double other = 0;
    for (auto _ : state) {
        held = NsPerDelivery(true, events);
        other = NsPerDelivery(false, events);
    }
    state.counters["ns_held"] = held;
    state.counters["ns_other"] = other;
    char note[128];
    snprintf(note, sizeof(note),
             "%lld touches that a scenario of as many does not hold; baseline: that it holds",
             static_cast<long long>(events));
    AddRow({"9 tpctl listen, matching a delivery", other, held, "ns", note});
}

BENCHMARK(BM_ReplayMatch)->Apply([](benchmark::internal::Benchmark* b) { Tune(b, 3, 1); });

}  // namespace

}  // namespace tpbench
