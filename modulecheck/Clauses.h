// The clauses of the device module's contract (include/touchscreen.h) that the checker holds a
// module to, each a function over an opened device.
#pragma once

#include <touchscreen.h>

#include <string>
#include <vector>

namespace modulecheck {

struct ClauseResult {
    bool ok = true;
    // False when the clause could not be checked (a wait that brought no event in its bound):
    // it then holds, with note saying why, for a module is not at fault for a panel nobody
    // touches.
    bool checked = true;
    std::string saw;   // a failure: what the module did
    std::string asks;  // a failure: what the contract asks instead
    std::string note;  // anything else worth a line: what was not checked and why

    static ClauseResult Fail(std::string saw, std::string asks) {
        ClauseResult r;
        r.ok = false;
        r.saw = std::move(saw);
        r.asks = std::move(asks);
        return r;
    }
    static ClauseResult Note(std::string note, bool checked = true) {
        ClauseResult r;
        r.checked = checked;
        r.note = std::move(note);
        return r;
    }
};

struct CheckOptions {
    // Also call the entries that change a panel for good (the calibrations and tsRunCommand).
    bool irreversible = false;
};

struct Clause {
    const char* id;    // a name for scripts and --json: "stop-event"
    const char* what;  // what it checks, in a few words
    ClauseResult (*run)(touchscreen_device_t* device, const CheckOptions& options);
};

// The clauses that need an opened device, in the order they run.
const std::vector<Clause>& DeviceClauses();

}  // namespace modulecheck
