// The pieces of tpctl: subcommands, how their arguments are checked, and how they run against
// the touchscreen service.
#pragma once

#include <aidl/vendor/zelvo/hardware/tp/ITouchscreen.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Output.h"
#include "Plot.h"

// Only the simulated device plays scenarios; Sim.cpp, which has it, knows what one is.
namespace sim {
struct Scenario;
struct ScenarioError;
}  // namespace sim

namespace tpctl {

constexpr char kVersion[] = "1.2";
// The service's log tag, where tpctl tells where to look in logcat.
constexpr char kServiceLogTag[] = "TS_AIDL_Service";

using ::aidl::vendor::zelvo::hardware::tp::ITouchscreen;

struct Command;
struct Invocation;
struct Simulation;
class Recording;

// Events of each kind that a client receives (pen: both channels).
struct EventCounts {
    size_t touch = 0;
    size_t pen = 0;
    size_t grip = 0;
};

// What a listen plays on the simulated device, as far as the client side needs to know.
struct ListenScenario {
    std::string name = "built-in";  // or the file's path, or "standard input"
    std::shared_ptr<const sim::Scenario> events;
    size_t eventCount = 0;
    int64_t lengthUs = 0;  // the offset of its last event
    EventCounts kinds;
    // Touch events with a value other than 0, which the service cannot deliver as they are.
    size_t touchValues = 0;
};

struct ListenOptions {
    // None on a device: there the touchscreen reports what it senses, and nothing is expected.
    std::optional<ListenScenario> scenario;
    double durationS = 0;  // 0: no limit
    bool touch = false;
    bool pen = false;
    bool grip = false;
    bool untilDone = false;
    double speed = 1.0;
    std::string recordPath;  // "": none; "-": standard output
};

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

// Whether path names a file that an earlier listen of inv's run records to: the same name, or,
// where both exist, the same file.
bool RecordedBefore(const Invocation& inv, const std::string& path);

// What only the simulated device offers (Sim.cpp). Where tpctl talks to a service on a device
// there is none, and the calls that use it do without.
struct Simulation {
    // Forgets the device's last refusal; called before each call to the service.
    void (*clearRefusal)();
    // Why the device refused the call that inv just made, with a hint where one helps; "" when
    // it did not say.
    std::string (*refusal)(const Invocation& inv);
    // Starts playing the scenario of options on the device, at their speed.
    void (*start)(const ListenOptions& options);
    // The scenario of a listen: file, or standard input for "-". An error message, or "".
    std::string (*loadScenario)(const std::string& file, ListenScenario* scenario);
    ListenScenario (*builtinScenario)();
};

// Where the service that tpctl calls lives: in this process over the simulated device (Sim.cpp),
// or in the device's own service process, reached through the service manager (Device.cpp). A
// build links one of the two.
struct Backend {
    const Simulation* sim;  // null on a device
    // Whether --log can show the service's log: only where the service runs in this process.
    bool serviceLog;
    // Called once the command line is checked, before anything runs. The service, or null
    // after one line on stderr has said why. waitS: how long to wait for a service that is
    // declared but not running yet.
    std::shared_ptr<ITouchscreen> (*connect)(bool log, double waitS);
    // Where the service is, as a recording's header says it.
    std::string (*instance)();
    // The build that tpctl runs on, as a recording's header says it: the device's build
    // fingerprint, or what stands for it on the host.
    std::string (*build)();
};
const Backend& ServiceBackend();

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
};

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

// listen (Listen.cpp).
std::string CheckListen(Invocation& inv);
bool RunListen(Context& ctx, const Invocation& inv);
// What listen and the demo share (Stream.cpp): the options of their stream of events (only
// --speed for the demo, which has no allowScenario), and the stream itself.
std::string CheckListenOptions(Invocation& inv, bool allowScenario);
// Registers, plays the scenario until a stop, unregisters and sums up. With
// untilDone, a stop before every event arrived is a failure; limitS ends it (0: no limit).
// verbose prints the registrations. Events go to recording too, if not null. *signalled, if
// given, says whether a stop signal (Ctrl-C, SIGTERM, SIGHUP, SIGQUIT) ended it.
bool Stream(Context& ctx, const ListenOptions& options, bool untilDone, double limitS, bool verbose,
            Recording* recording = nullptr, bool* signalled = nullptr);
// callback and grip-callback (Registration.cpp).
std::string CheckCallbackSwitch(Invocation& inv);
bool RunCallback(Context& ctx, const Invocation& inv);
bool RunGripCallback(Context& ctx, const Invocation& inv);

// Reads a scenario file, or standard input for "-" (*name is then "standard input"), for listen
// and compare; says on stderr that it waits when the file is a FIFO with no writer yet
// (ScenarioFiles.cpp). 0, or what sim::LoadScenarioFile returns, with *error.
int ReadScenario(const std::string& file, std::string* name, sim::Scenario* out,
                 sim::ScenarioError* error);

// compare (Compare.cpp): two recordings or scenarios, event by event. It calls no service.
std::string CheckCompare(Invocation& inv);
bool RunCompare(Context& ctx, const Invocation& inv);
// Whether command calls the service: a run of none but compare connects to none.
bool NeedsService(const Command& command);

// The demo, in Demo.cpp; it needs the simulated device.
std::string CheckDemo(Invocation& inv);
bool RunDemo(Context& ctx, const Invocation& inv);

// Runs the subcommand name with args as if it had been given on the command line.
bool RunNamed(Context& ctx, const std::string& name, std::vector<std::string> args);

// Unregisters the callbacks that this run registered and left in place, so that no delivery
// reaches the sink once the run is over: a service in another process would otherwise keep
// calling until this process is gone.
void ReleaseCallbacks(Context& ctx);

// tpctl's main, over ServiceBackend().
int Main(int argc, char** argv);

}  // namespace tpctl
