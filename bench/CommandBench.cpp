// Command overhead: each kind of command through the service against the same device operation
// called directly, in batches that alternate between the two so that both see the same machine.
#include <string>
#include <vector>

#include "BenchSupport.h"

namespace tpbench {

namespace {

using ::aidl::vendor::zelvo::hardware::tp::ITPIntString;

// The benchmark's second argument is cast straight to this type, so the order has to match its 0
// and 1.
enum class Log { kDropped, kFormatted };

struct Command {
    const char* name;
    // One call through the service, and one straight to the device.
    void (*service)(ZvTouchscreen& service);
    // Both are plain function pointers, which lambdas without captures convert to, so the two
    // sides pay for the same indirect call.
    void (*direct)(touchscreen_device_t* device);
};

// Built once, so neither side pays for making these strings within a timed call.
const std::string kCommand = "read_reg";
const std::string kParameter = "0x20 16";

const Command kCommands[] = {
        {"bool mode switch (hwTsSetGloveMode)",
         [](ZvTouchscreen& s) {
             bool out;
             s.hwTsSetGloveMode(true, &out);
             benchmark::DoNotOptimize(out);
         },
         [](touchscreen_device_t* d) {
             bool out = d->tsSetGloveMode(true) == 0;
             benchmark::DoNotOptimize(out);
         }},
        {"int config (hwTsSetAftAlgoOrientation)",
         [](ZvTouchscreen& s) {
             int32_t out;
             s.hwTsSetAftAlgoOrientation(1, &out);
             benchmark::DoNotOptimize(out);
         },
         [](touchscreen_device_t* d) {
             int32_t out = d->tsSetAftAlgoOrientation(1);
             benchmark::DoNotOptimize(out);
         }},
        {"text diagnostic (hwTsCalibrationTest)",
         [](ZvTouchscreen& s) {
             ITPIntString out;
             s.hwTsCalibrationTest(1, &out);
             benchmark::DoNotOptimize(out);
         },
         [](touchscreen_device_t* d) {
             char text[TOUCHSCREEN_TEST_TEXT_SIZE];
             int result = d->tsCalibrationTest(1, text);
             benchmark::DoNotOptimize(result);
             benchmark::DoNotOptimize(text);
         }},
        {"hwTsRunCommand (20481-byte buffer)",
         [](ZvTouchscreen& s) {
             ITPIntString out;
             s.hwTsRunCommand(kCommand, kParameter, &out);
             benchmark::DoNotOptimize(out);
         },
         [](touchscreen_device_t* d) {
             // Static, so the large buffer neither sits on the stack nor is set up again for each
             // call, and the baseline is little more than the device's own work.
             static char text[TOUCHSCREEN_COMMAND_TEXT_SIZE];
             int result = d->tsRunCommand(kCommand.c_str(), kParameter.c_str(), text,
                                          TOUCHSCREEN_COMMAND_TEXT_SIZE);
             benchmark::DoNotOptimize(result);
             benchmark::DoNotOptimize(text);
         }},
        {"snapshot read (hwTsGetRoiData)",
         [](ZvTouchscreen& s) {
             // The caller's vector is reused, as a client that polls would.
             static std::vector<int32_t> data;
             bool out;
             s.hwTsGetRoiData(&data, &out);
             benchmark::DoNotOptimize(data.data());
         },
         [](touchscreen_device_t* d) {
             int values[TOUCHSCREEN_ROI_DATA_COUNT];
             int result = d->tsGetRoiData(values, TOUCHSCREEN_ROI_DATA_COUNT);
             benchmark::DoNotOptimize(result);
             benchmark::DoNotOptimize(values);
         }},
};

// Each iteration times 1000 service calls, then 1000 direct ones, and keeps one average for each
// side. The figures are the medians of those averages, so a few disturbed batches hardly move
// them. A service batch of 1,300,000 ns counts as 1300 ns per call.
void BM_Command(benchmark::State& state) {
    const Command& command = kCommands[state.range(0)];
    const Log log = static_cast<Log>(state.range(1));
    auto service = NewService();
    touchscreen_device_t* device = Device();
    // The direct calls write no log lines, so this setting shows up on the service side alone.
    if (log == Log::kFormatted) FormatEveryLine();
    const int batch = 1000;
    std::vector<double> serviceNs;
    std::vector<double> directNs;
    uint64_t allocations = 0;
    for (auto _ : state) {
        // The allocation counter is read before the clock starts and again after it stops, and the
        // two vectors grow outside both spans, so neither adds to the service's figures. It counts
        // this thread alone.
        uint64_t a0 = ThreadAllocations();
        int64_t t0 = NowNs();
        for (int i = 0; i < batch; ++i) command.service(*service);
        int64_t t1 = NowNs();
        allocations += ThreadAllocations() - a0;
        for (int i = 0; i < batch; ++i) command.direct(device);
        int64_t t2 = NowNs();
        serviceNs.push_back(static_cast<double>(t1 - t0) / batch);
        directNs.push_back(static_cast<double>(t2 - t1) / batch);
    }
    // The logger is process-wide, so the default is put back for whatever runs next.
    DropInfoLines();
    double value = Median(serviceNs);
    double baseline = Median(directNs);
    state.counters["service_ns"] = value;
    state.counters["direct_ns"] = baseline;
    char note[96];
    // The allocations of all iterations are divided by all service calls: 600,000 over 300 batches
    // of 1000 would print as 2.00.
    snprintf(note, sizeof(note), "+%.0f ns/call; %.2f allocations/call (the direct call: none)",
             value - baseline,
             static_cast<double>(allocations) / static_cast<double>(state.iterations() * batch));
    // AddRow() replaces a row of the same figure, so command and log setting both go into the
    // name.
    AddRow({std::string("1 cmd ") + command.name +
                    (log == Log::kDropped ? ", info dropped" : ", every line formatted"),
            value, baseline, "ns/call", note});
}

void CommandArgs(benchmark::internal::Benchmark* b) {
    // Five commands under two log settings make ten runs, those with info dropped first.
    for (int log = 0; log < 2; ++log) {
        for (int i = 0; i < static_cast<int>(std::size(kCommands)); ++i) b->Args({i, log});
    }
    b->ArgNames({"command", "formatted"});
    Tune(b, 300, 1);
}

BENCHMARK(BM_Command)->Apply(CommandArgs);

}  // namespace

}  // namespace tpbench
