// compare: two recordings or scenarios, event by event. It calls no service.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace sim {
struct Scenario;
}  // namespace sim

namespace tpctl {

struct Command;

// compare: its two files, as read when the command line was checked, or, for a file that an
// earlier listen of the run records, when compare runs.
struct CompareOptions {
    std::string files[2];                               // as given; "-" for standard input
    std::string names[2];                               // the files, or "standard input"
    std::shared_ptr<const sim::Scenario> scenarios[2];  // null: read when compare runs
    int64_t toleranceUs = -1;  // --time-tolerance; -1: times are not compared
};

extern const Command kCompareCommand;

}  // namespace tpctl
