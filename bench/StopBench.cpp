// Stopping: from an unregistration (or the start of destruction) until every worker concerned
// has left the process-wide record of live workers, against bare threads waiting in the same
// device wait, stopped the same way (a flag and signal 10) until they have left their loop.
#include <thread>
#include <vector>

#include "BenchSupport.h"
#include "service/LiveWorkers.h"

namespace tpbench {

namespace {

using ::aidl::vendor::zelvo::hardware::tp::LiveWorkers;

// The benchmark receives these values as its range argument and also uses them as indexes into
// kWhatNames, so the order here and there must match.
enum What { kUnregisterCallback, kUnregisterGrip, kDestroy };

const char* const kWhatNames[] = {
        "unregister callback -> 3 workers gone",
        "unregister grip callback -> grip worker gone",
        "destroy service (4 workers) -> returns",
};

// Polls the record by the object's address, so the service must still exist while this runs. That
// is why only the two unregistration cases use it.
void AwaitNoLiveWorkers(const ZvTouchscreen* service) {
    while (LiveWorkers::CountOf(service) != 0) std::this_thread::yield();
}

// Returns the time until the workers are gone; *call the time the unregistration call took.
int64_t StopService(int what, std::shared_ptr<ZvTouchscreen>& service,
                    const std::shared_ptr<CountingCallback>& callback,
                    const std::shared_ptr<CountingGripCallback>& grip, int64_t* call) {
    // The previous round left the pointer null, so each destruction round builds a new object
    // before the clock starts. The other cases keep one service and register on it again each
    // round.
    if (what == kDestroy) service = NewService();
    bool touch = what != kUnregisterGrip;
    bool gripToo = what != kUnregisterCallback;
    // Only the workers under test are started: kUnregisterGrip gives touch false and gripToo true,
    // so the callback passed is null and the grip worker runs alone. kDestroy registers both.
    Register(*service, touch ? callback : nullptr, gripToo ? grip : nullptr);
    int32_t out;
    int64_t t0 = NowNs();
    if (what == kUnregisterCallback) {
        service->hwTsSetCallback(nullptr, &out);
        *call = NowNs() - t0;
        AwaitNoLiveWorkers(service.get());
    } else if (what == kUnregisterGrip) {
        service->hwTsSetGripCallback(nullptr, &out);
        *call = NowNs() - t0;
        AwaitNoLiveWorkers(service.get());
    } else {
        // Times the destructor only while this is the last reference; another holder would reduce
        // it to a counter decrement.
        service.reset();
        *call = NowNs() - t0;
    }
    return NowNs() - t0;
}

int64_t StopBare(int what, const std::shared_ptr<CountingCallback>& callback,
                 const std::shared_ptr<CountingGripCallback>& grip) {
    std::vector<BareKind> kinds;
    // kDestroy passes both tests and gets all four kinds, which matches the four workers of the
    // service it is compared with.
    if (what != kUnregisterGrip) kinds = {BareKind::kTouch, BareKind::kPen0, BareKind::kPen1};
    if (what != kUnregisterCallback) kinds.push_back(BareKind::kGrip);
    BareWorkers bare(kinds, callback, grip);
    int touch = what != kUnregisterGrip ? 1 : 0;
    // Every bare thread must be inside its device wait before timing starts, otherwise thread
    // start-up would be counted as stopping time. For kUnregisterGrip the last four arguments are
    // 0, 0, 0, 1.
    AwaitWaiters(1, touch, touch, touch, what != kUnregisterCallback ? 1 : 0);
    int64_t t0 = NowNs();
    bare.signalStop();
    while (bare.live() != 0) std::this_thread::yield();
    return NowNs() - t0;
}

void BM_Stop(benchmark::State& state) {
    const int what = static_cast<int>(state.range(0));
    auto service = NewService();
    auto callback = ::ndk::SharedRefBase::make<CountingCallback>();
    auto grip = ::ndk::SharedRefBase::make<CountingGripCallback>();
    std::vector<double> serviceNs;
    std::vector<double> bareNs;
    std::vector<double> callNs;
    // Service and baseline are measured in turn within a round, so slow drift of the machine
    // touches both series alike.
    for (auto _ : state) {
        int64_t call = 0;
        serviceNs.push_back(static_cast<double>(StopService(what, service, callback, grip, &call)));
        callNs.push_back(static_cast<double>(call));
        bareNs.push_back(static_cast<double>(StopBare(what, callback, grip)));
    }
    service.reset();
    double p50 = Median(serviceNs);
    double p99 = Quantile(serviceNs, 0.99);
    state.counters["p50_us"] = p50 / 1e3;
    state.counters["p99_us"] = p99 / 1e3;
    char note[96] = "";
    // For destruction the call and the whole stop are the same span, so a separate figure would
    // add nothing and the note stays empty.
    if (what != kDestroy) {
        snprintf(note, sizeof(note), "the call itself returns after %.1f us (p50)",
                 Median(callNs) / 1e3);
    }
    AddRow({std::string("4 ") + kWhatNames[what] + ", p50", p50 / 1e3, Median(bareNs) / 1e3, "us",
            note});
    AddRow({std::string("4 ") + kWhatNames[what] + ", p99", p99 / 1e3, Quantile(bareNs, 0.99) / 1e3,
            "us", ""});
}

// DenseRange includes both ends, giving one run for each of 0, 1 and 2. A new What value outside
// these ends would not be run.
BENCHMARK(BM_Stop)
        ->ArgName("what")
        ->DenseRange(kUnregisterCallback, kDestroy)
        ->Apply([](benchmark::internal::Benchmark* b) { Tune(b, 300, 5); });

}  // namespace

}  // namespace tpbench
