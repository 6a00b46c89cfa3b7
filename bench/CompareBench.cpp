// tpctl compare's alignment (Alignment.h): two captures of 100,000 events with ten differences,
// a recording whose pen events are split by channel against a scenario that knows them, where
// one channel's first thousand never came, and two captures that differ everywhere (touches of
// four codes drawn at random, each file on its own), where the cost grows as (N + M)·D.
#include <cstdio>
#include <string>

#include "BenchSupport.h"
#include "Compare.h"
#include "sim/Scenario.h"

namespace tpbench {

namespace {

// One generator serves all the benchmarks here and starts from a fixed seed, so the same
// benchmarks run in the same order see the same captures.
uint32_t gSeed = 1;
int32_t RandomCode() {
    // The low bits of such a generator repeat after short cycles, so the code comes from bit 16
    // up. From seed 1 the state becomes 1103527590, its upper half is 16838, and the remainder 2
    // gives code 3. Codes lie in 1 to 4.
    gSeed = gSeed * 1103515245u + 12345u;
    return 1 + static_cast<int32_t>((gSeed >> 16) % 4);
}

sim::ScenarioEvent Touch(int64_t i, int32_t code) {
    sim::ScenarioEvent e;
    e.offsetUs = i * 1000;
    e.event = code;
    e.line = static_cast<int>(i + 1);
    return e;
}

sim::ScenarioEvent Pen(int64_t i, bool sub, bool known) {
    sim::ScenarioEvent e;
    e.offsetUs = i * 1000;
    e.kind = sub ? sim::EventKind::kSubPen : sim::EventKind::kMainPen;
    e.channelKnown = known;
    e.event = sub ? 2 : 1;
    // Main values don't repeat within a capture, while sub values cycle through 0 to 6, so many
    // sub events are alike but for their time.
    e.value = static_cast<int32_t>(sub ? i % 7 : i);
    e.text.assign(1, sub ? 's' : 'm');
    return e;
}

// The milliseconds that one compare of a and b takes.
double Ms(const sim::Scenario& a, const sim::Scenario& b, size_t* differences) {
    const int64_t t0 = NowNs();
    const tpctl::CompareCounts counts = tpctl::CountDifferences(a, b);
    const double ms = static_cast<double>(NowNs() - t0) / 1e6;
    *differences = counts.missing + counts.extra + counts.changed;
    return ms;
}

void BM_CompareFewDifferences(benchmark::State& state) {
    const int64_t events = Pick(100000, 5000);
    sim::Scenario a;
    for (int64_t i = 0; i < events; ++i) a.events.push_back(Touch(i, RandomCode()));
    sim::Scenario b = a;
    // Each erase shortens the list, and the next index applies to what is left. With 100,000
    // events the indices run from 8333 to 83333, so all ten stay in range.
    for (int k = 0; k < 10; ++k) b.events.erase(b.events.begin() + (k + 1) * events / 12);
    double same = 0;
    double ms = 0;
    size_t differences = 0;
    for (auto _ : state) {
        same = Ms(a, a, &differences);
        // Runs second because both calls write differences, and the note needs the count of this
        // one.
        ms = Ms(a, b, &differences);
    }
    char note[160];
    snprintf(note, sizeof(note),
             "%lld touches of 4 codes, 10 dropped (%zu differences); baseline: against itself",
             static_cast<long long>(events), differences);
    AddRow({"10 tpctl compare, few differences", ms, same, "ms", note});
}

void BM_CompareChannelSplit(benchmark::State& state) {
    const int64_t events = Pick(50000, 3000);  // of each channel
    sim::Scenario known;
    sim::Scenario recorded;
    sim::Scenario whole;
    for (int64_t i = 0; i < events; ++i) {
        for (bool sub : {false, true}) {
            known.events.push_back(Pen(i, sub, true));
            whole.events.push_back(Pen(i, sub, false));
            // Leaves out the first fiftieth of main: of 50,000 events a channel, 1000 go missing,
            // and recorded holds 99,000 against 100,000 in whole.
            if (sub || i >= events / 50) recorded.events.push_back(Pen(i, sub, false));
        }
    }
    double ms = 0;
    double base = 0;
    size_t differences = 0;
    for (auto _ : state) {
        base = Ms(known, whole, &differences);
        ms = Ms(known, recorded, &differences);
    }
    char note[160];
    snprintf(note, sizeof(note),
             "%lld pen events, main's first %lld missing from the recording; baseline: none",
             static_cast<long long>(2 * events), static_cast<long long>(events / 50));
    AddRow({"10 tpctl compare, pen channels split", ms, base, "ms", note});
}

void BM_CompareEverywhere(benchmark::State& state) {
    const int64_t events = Pick(20000, 2000);
    sim::Scenario a;
    sim::Scenario b;
    sim::Scenario half;
    for (int64_t i = 0; i < events; ++i) {
        a.events.push_back(Touch(i, RandomCode()));
        b.events.push_back(Touch(i, RandomCode()));
        if (i < events / 2) half.events.push_back(Touch(i, RandomCode()));
    }
    sim::Scenario halfB(half);
    // The copy keeps the times and lines and draws only the codes again, so events agree by chance
    // alone.
    for (sim::ScenarioEvent& e : halfB.events) e.event = RandomCode();
    double ms = 0;
    double base = 0;
    size_t differences = 0;
    size_t halfDifferences = 0;
    for (auto _ : state) {
        // With half the events, N + M halves and D falls about in step, so the full compare should
        // cost around four times this baseline.
        base = Ms(half, halfB, &halfDifferences);
        ms = Ms(a, b, &differences);
    }
    char note[200];
    snprintf(note, sizeof(note),
             "%lld random touches of 4 codes each (%zu differences); baseline: half as many "
             "(%zu); (N+M)*D",
             static_cast<long long>(events), differences, halfDifferences);
    AddRow({"10 tpctl compare, files that differ everywhere", ms, base, "ms", note});
}

BENCHMARK(BM_CompareFewDifferences)->Apply([](benchmark::internal::Benchmark* b) {
    Tune(b, 3, 1);
});
BENCHMARK(BM_CompareChannelSplit)->Apply([](benchmark::internal::Benchmark* b) { Tune(b, 3, 1); });
// One iteration in either mode, so this row is a single measurement; the two above normally report
// the last of three.
BENCHMARK(BM_CompareEverywhere)->Apply([](benchmark::internal::Benchmark* b) { Tune(b, 1, 1); });

}  // namespace

}  // namespace tpbench
