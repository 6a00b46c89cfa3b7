// tp_bench: the service's benchmarks. Prints Google Benchmark's lines, then a table of every
// figure beside its baseline; --table prints the table alone. TP_BENCH_QUICK=1 runs each
// benchmark once with a minimal repetition (for CI: the figures are then not meaningful).
#include <cstring>
#include <vector>

#include "BenchSupport.h"

namespace {

// Reports nothing: the table stands alone.
class SilentReporter : public benchmark::BenchmarkReporter {
  public:
    bool ReportContext(const Context&) override { return true; }
    void ReportRuns(const std::vector<Run>&) override {}
};

}  // namespace

int main(int argc, char** argv) {
    bool tableOnly = false;
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (i > 0 && strcmp(argv[i], "--table") == 0) {
            tableOnly = true;
        } else {
            args.push_back(argv[i]);
        }
    }
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
    tpbench::DropInfoLines();
    if (tableOnly) {
        SilentReporter silent;
        benchmark::RunSpecifiedBenchmarks(&silent);
    } else {
        benchmark::RunSpecifiedBenchmarks();
    }
    tpbench::PrintTable();
    benchmark::Shutdown();
    return 0;
}
