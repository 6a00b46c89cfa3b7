// The checker's output: one line per clause and a verdict line, as text or as JSON lines.
#pragma once

#include <string>
#include <vector>

#include "Clauses.h"

namespace modulecheck {

struct ClauseLine {
    std::string id;
    std::string what;
    ClauseResult result;
};

class Report {
  public:
    Report(bool json, std::string module) : mJson(json), mModule(std::move(module)) {}
    void Clause(const ClauseLine& line);
    // The verdict line; true when every clause held.
    bool Verdict();
    // Bad usage or a file that is no module: one line on stderr (and with --json one object).
    void Error(const std::string& message);

  private:
    bool mJson;
    std::string mModule;
    int mClauses = 0;
    std::vector<std::string> mFailed;
    std::vector<std::string> mNotChecked;
};

}  // namespace modulecheck
