// Reading the scenario files that listen plays and compare compares.
#include <cstdio>

#include "ScenarioFiles.h"
#include "sim/Scenario.h"
#include "tptext/Text.h"

namespace tpctl {

namespace {

// Before the read of a FIFO blocks: else tpctl would wait in silence.
void SayWaitingForWriter(const std::string& path) {
    fprintf(stderr, "tpctl: scenario %s is a FIFO with nothing to read yet: waiting for a writer\n",
            tptext::Printable(path).c_str());
}

}  // namespace

int ReadScenario(const std::string& file, std::string* name, sim::Scenario* out,
                 sim::ScenarioError* error) {
    if (file == "-") {
        *name = "standard input";
        return sim::LoadScenarioFd(0, *name, out, error);
    }
    *name = file;
    return sim::LoadScenarioFile(file, out, error, SayWaitingForWriter);
}

}  // namespace tpctl
