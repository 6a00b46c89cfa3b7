// compare: two recordings or scenarios, event by event. It calls no service.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace sim {
struct Scenario;
struct ScenarioEvent;
}  // namespace sim

namespace tpctl {

struct Command;

// How two scenarios are compared: --time-tolerance, --offset, --align-start.
struct CompareSettings {
    int64_t toleranceUs = -1;  // -1: times are not compared
    // B's times less offsetUs are compared with A's: --offset, or with alignStart the offset that
    // puts the first matched events together (--align-start).
    bool offsetGiven = false;
    int64_t offsetUs = 0;
    bool alignStart = false;
};

// compare: its two files, as read when the command line was checked, or, for a file that an
// earlier listen of the run records, when compare runs.
struct CompareOptions {
    std::string files[2];                               // as given; "-" for standard input
    std::string names[2];                               // the files, or "standard input"
    std::shared_ptr<const sim::Scenario> scenarios[2];  // null: read when compare runs
    CompareSettings settings;
    size_t shownMax = 20;  // differences printed as text (--max, --all); --json prints all
};

extern const Command kCompareCommand;

// One difference of two scenarios. a and b point into the scenarios compared.
struct CompareDifference {
    enum Type { kMissing, kExtra, kChanged, kDrift };
    Type type = kMissing;
    const sim::ScenarioEvent* a = nullptr;  // null for an extra event
    const sim::ScenarioEvent* b = nullptr;  // null for a missing one
    std::vector<std::string> fields;        // changed: "value", "text", "frame"
};

// "missing", "extra", "changed", "drift".
const char* CompareTypeName(CompareDifference::Type type);

struct CompareCounts {
    size_t missing = 0;
    size_t extra = 0;
    size_t changed = 0;
    size_t drift = 0;
};

// Every difference of two scenarios, in the order of time, and the verdict that compare prints.
struct CompareResult {
    std::vector<CompareDifference> differences;
    CompareCounts counts;
    int64_t offsetUs = 0;  // B's times less this are A's
    // What compare let pass that differs, and notes.
    bool touchValueZero = false;
    bool penChannelUnknown = false;
    // "compare: A and B match: ..." or "... differ: N differences (...) ...", as compare's last
    // line says it (without what it says of the differences it printed above it).
    std::string verdict;
};

// Compares a with b, named nameA and nameB in the verdict. The result points into a and b.
CompareResult CompareScenarios(const sim::Scenario& a, const sim::Scenario& b,
                               const std::string& nameA, const std::string& nameB,
                               const CompareSettings& settings);

// The differences that compare A B counts; toleranceUs as --time-tolerance (-1: none). For the
// benchmarks and tests that measure or check the alignment on its own.
CompareCounts CountDifferences(const sim::Scenario& a, const sim::Scenario& b,
                               int64_t toleranceUs = -1);

// Reads a --time-tolerance (or --offset, with sign) value in seconds; an error message, or "".
std::string ParseTimeTolerance(const std::string& text, int64_t* micros);

}  // namespace tpctl
