// The subcommand table and one invocation of a subcommand: its row, its arguments as checked,
// and the context it runs in against the touchscreen service.
#pragma once

#include <aidl/vendor/zelvo/hardware/tp/ITouchscreen.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Compare.h"
#include "Listen.h"
#include "Output.h"
#include "Plot.h"

namespace tpctl {

constexpr char kVersion[] = "1.2";
// The service's log tag, where tpctl tells where to look in logcat.
constexpr char kServiceLogTag[] = "TS_AIDL_Service";

using ::aidl::vendor::zelvo::hardware::tp::ITouchscreen;

struct Simulation;

struct Invocation {
    const Command* command = nullptr;
    std::vector<std::string> args;
    const Simulation* sim = nullptr;  // what the checks may use: null on a device
    ListenOptions listen;             // listen and demo
    CompareOptions compare;
    PlotOptions plot;
    // What the listens of the run before this subcommand record to (not "-").
    std::vector<std::string> recordedBefore;
    // Whether this subcommand reads standard input (--scenario -, compare -).
    bool readsStandardInput = false;
};

struct Context {
    Output& out;
    std::shared_ptr<ITouchscreen> service;
    const Simulation* sim = nullptr;
    std::shared_ptr<void> registrations;  // the sink that callback/grip-callback registered
    // Who registered the callback of each kind that is now in place ("" when none is, or when
    // it was not this run), so that a refusal can say.
    std::string eventCallbackBy;
    std::string gripCallbackBy;
    std::string instance;  // where the service is (Backend::instance)
    std::string build;     // the build tpctl runs on (Backend::build)
    // The stop signal that ended a step ("interrupt", ...; ReasonName), which ends the run; null
    // while none has.
    const char* stoppedBy = nullptr;
};

// A row of the table: each is defined beside the code that runs it.
struct Command {
    const char* name;
    const char* usage;    // the arguments, e.g. "on|off"
    const char* summary;  // one line
    const char* details;  // more lines, may be empty
    // The argument kinds, one letter each as in usage: b on|off, i int, t text; an upper-case
    // letter is optional. Used when check is null.
    const char* pattern;
    // Checks and decodes inv.args; returns an error message, or "" when they are good.
    std::string (*check)(Invocation& inv);
    // Runs it; false when the result the client received reports a failure.
    bool (*run)(Context& ctx, const Invocation& inv);
    // Whether it calls the service: a run of none that does connects to none.
    bool needsService = true;
    // What it does differently where there is no simulated device, for its help; null when
    // nothing.
    const char* deviceNote = nullptr;
};

const std::vector<Command>& Commands();
const Command* FindCommand(const std::string& name);

// Strict decoding of arguments; false when text is not one.
bool ParseSwitch(const std::string& text, bool* on);
bool ParseInt(const std::string& text, int32_t* value);
// A decimal above 0 with at most 6 decimals, e.g. 0.5 or .25 (no sign, exponent or hex).
bool ParsePositive(const std::string& text, double* value);
// Checks inv.args against inv.command->pattern.
std::string CheckPattern(Invocation& inv);

// "name arg1 arg2", as results are labelled.
std::string Label(const Invocation& inv);

// Prints the outcome of a call: "LABEL: ok EXTRA", or "LABEL: failed (RAW) EXTRA: REASON". The
// reason is the one given, or else the one the simulated device gives, if any ("" for none).
// In JSON, json gets "ok" and "reason".
bool PrintOutcome(Context& ctx, const Invocation& inv, bool ok, const std::string& raw,
                  const std::string& extra, JsonObject json,
                  std::optional<std::string> reason = std::nullopt);

// Says once a run, on stderr, what a call that failed as a transaction most likely means on a
// device when tpctl does not run as root: the shell user's calls fail so while the service is
// fine. Nothing on the simulated device, where calls are not transactions.
void NoteTransactionFailure(const Context& ctx);

// Runs the subcommand name with args as if it had been given on the command line.
bool RunNamed(Context& ctx, const std::string& name, std::vector<std::string> args);

}  // namespace tpctl
