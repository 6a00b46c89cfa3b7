// compare: two recordings or scenarios, event by event. It calls no service.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace sim {
struct Scenario;
}

namespace tpctl {

struct Command;

// compare: its two files, as read when the command line was checked, or, for a file that an
// earlier listen of the run records, when compare runs.
struct CompareOptions {
    std::string files[2];                               // as given; "-" for standard input
    std::string names[2];                               // the files, or "standard input"
    std::shared_ptr<const sim::Scenario> scenarios[2];  // null: read when compare runs
    int64_t toleranceUs = -1;  // --time-tolerance; -1: times are not compared
    size_t shownMax = 20;      // differences printed as text (--max, --all); --json prints all
    // B's times less offsetUs are compared with A's: --offset, or with alignStart the offset that
    // puts the first matched events together (--align-start).
    bool offsetGiven = false;
    int64_t offsetUs = 0;
    bool alignStart = false;
};

extern const Command kCompareCommand;

struct CompareCounts {
    size_t missing = 0;
    size_t extra = 0;
    size_t changed = 0;
    size_t drift = 0;
};

// The differences that compare A B counts; toleranceUs as --time-tolerance (-1: none). For the
// benchmarks and tests that measure or check the alignment on its own.
CompareCounts CountDifferences(const sim::Scenario& a, const sim::Scenario& b,
                               int64_t toleranceUs = -1);

}  // namespace tpctl
