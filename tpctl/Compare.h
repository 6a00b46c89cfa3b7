// compare's verdict apart from its output: the differences of two scenarios counted, for the
// benchmarks and tests that measure or check the alignment on its own; and its help text.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sim {
struct Scenario;
}  // namespace sim

namespace tpctl {

// compare's usage line and the lines of its help.
extern const char kCompareUsage[];
extern const char kCompareDetails[];

struct CompareCounts {
    size_t missing = 0;
    size_t extra = 0;
    size_t changed = 0;
    size_t drift = 0;
};

// The differences that compare A B counts; toleranceUs as --time-tolerance (-1: none).
CompareCounts CountDifferences(const sim::Scenario& a, const sim::Scenario& b,
                               int64_t toleranceUs = -1);

}  // namespace tpctl
