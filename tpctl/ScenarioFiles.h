// Reading a scenario file for listen and compare.
#pragma once

#include <string>

namespace sim {
struct Scenario;
struct ScenarioError;
}  // namespace sim

namespace tpctl {

// Reads a scenario file, or standard input for "-" (*name is then "standard input"); says on
// stderr that it waits when the file is a FIFO with no writer yet. 0, or what
// sim::LoadScenarioFile returns, with *error.
int ReadScenario(const std::string& file, std::string* name, sim::Scenario* out,
                 sim::ScenarioError* error);

}  // namespace tpctl
