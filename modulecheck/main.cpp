// touchscreen_module_check [--json] [--irreversible] [MODULE.so]: loads one touchscreen device
// module and checks each clause of its contract (include/touchscreen.h). Without MODULE.so it
// loads the module as the service does, with hw_get_module. Exit status: 0 when every clause
// holds, 1 when one fails, 2 for bad usage or a file that is no loadable module.
#include <DeviceEntries.h>
#include <errno.h>
#include <hardware/hardware.h>
#include <string.h>
#include <touchscreen.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Clauses.h"
#include "DeviceWait.h"
#include "Isolated.h"
#include "Report.h"

namespace modulecheck {

namespace {

using ::aidl::vendor::zelvo::hardware::tp::DeviceStep;
using ::aidl::vendor::zelvo::hardware::tp::LoadModuleFile;
using ::aidl::vendor::zelvo::hardware::tp::ModuleHasId;
using ::aidl::vendor::zelvo::hardware::tp::OpenModuleDevice;

constexpr char kUsage[] =
        "usage: touchscreen_module_check [--json] [--irreversible] [MODULE.so]\n"
        "Checks a touchscreen device module against its contract (touchscreen.h): one line per\n"
        "clause and a verdict. Without MODULE.so it loads the module as the service does\n"
        "(hw_get_module). --json: JSON lines. --irreversible: also call the calibrations and\n"
        "tsRunCommand, which may change the panel for good. Exit status: 0 every clause holds,\n"
        "1 one fails, 2 bad usage or no loadable module.\n";

// The bound of one clause's process, far above any bound a clause keeps itself: it catches a
// module that hangs where the clause cannot help it (open(), a text entry).
constexpr std::chrono::seconds kClauseBound{60};

// The clauses that come before the device's: each needs the one before it.
struct Step {
    const char* id;
    const char* what;
};
// The order is that of the lines Prepare sends: Check pairs line i with row i, so a new step needs
// its place in both.
constexpr Step kSteps[] = {
        {"module", "HAL_MODULE_INFO_SYM and the module id \"touchscreen\""},
        {"open", "open() with the id \"touchscreen\" hands back a device"},
        {"device", "the device's tag HARDWARE_DEVICE_TAG and version 1.0"},
        {"entries", "every entry the service calls is set (unused5 and unused12 may be NULL)"},
};
constexpr size_t kStepCount = sizeof(kSteps) / sizeof(kSteps[0]);

// Splits the fields of an encoded result. Encode replaces it inside texts, so in a line it marks
// the start of a field and nothing else.
constexpr char kSeparator = '\x1f';

// Packs a result into one line for the pipe: two flag digits, then each text after a separator. A
// failure with saw "a", asks "b" and no note becomes "01", separator, "a", separator, "b",
// separator. Newlines in a text turn into spaces because RunIsolated cuts its records at them.
std::string Encode(const ClauseResult& r) {
    std::string line;
    line += r.ok ? '1' : '0';
    line += r.checked ? '1' : '0';
    for (const std::string* field : {&r.saw, &r.asks, &r.note}) {
        line += kSeparator;
        for (char c : *field) line += c == '\n' || c == kSeparator ? ' ' : c;
    }
    return line;
}

// Reverses Encode, and accepts a line just when it has both flags and exactly three fields; empty
// fields count, so a plain pass is "11" and three separators. On false, *r may already hold the
// flags, so the caller has to replace it.
bool Decode(const std::string& line, ClauseResult* r) {
    if (line.size() < 2) return false;
    r->ok = line[0] == '1';
    r->checked = line[1] == '1';
    std::vector<std::string> fields;
    size_t start = 2;
    while (start < line.size() && line[start] == kSeparator) {
        // The search starts after the current separator; the last field has none behind it and
        // runs to the end of the line.
        size_t end = line.find(kSeparator, start + 1);
        if (end == std::string::npos) end = line.size();
        fields.push_back(line.substr(start + 1, end - start - 1));
        start = end;
    }
    if (fields.size() != 3) return false;
    r->saw = fields[0];
    r->asks = fields[1];
    r->note = fields[2];
    return true;
}

// What the checker loads: a file, or the module hw_get_module finds.
struct Target {
    const char* path = nullptr;  // null: hw_get_module
};

// Loads and opens the module, reporting each step through report (when given). A line starting
// with 'U' says the file is no loadable module. Returns the device, or null after the failing
// step's line.
touchscreen_device_t* Prepare(const Target& target,
                              const std::function<void(const std::string&)>* report) {
    // Does nothing without a report: Check passes null when it opens the device again for a single
    // clause, whose child must send that clause's result as its first line.
    auto say = [&](const ClauseResult& r) {
        if (report != nullptr) (*report)(Encode(r));
    };
    const hw_module_t* module = nullptr;
    std::string reason;
    if (target.path != nullptr) {
        // Tells two failures apart: a file that cannot be loaded gives a 'U' line and exit status
        // 2, while one that loads without a usable module symbol fails the "module" clause and
        // gives status 1.
        bool loaded = false;
        module = LoadModuleFile(target.path, &loaded, &reason);
        if (!loaded) {
            // An encoded result starts with '0' or '1', so 'U' cannot be mistaken for one.
            if (report != nullptr) (*report)("U" + reason);
            return nullptr;
        }
        if (module == nullptr) {
            say(ClauseResult::Fail(reason,
                                   "the module exports its hw_module_t as "
                                   "HAL_MODULE_INFO_SYM (symbol HMI)"));
            return nullptr;
        }
        if (!ModuleHasId(*module, TOUCHSCREEN_HARDWARE_MODULE_ID, &reason)) {
            say(ClauseResult::Fail(reason,
                                   "the id TOUCHSCREEN_HARDWARE_MODULE_ID, \"touchscreen\", "
                                   "which hw_get_module requires of the module it loads"));
            return nullptr;
        }
    } else {
        // The failure code is a negative errno, hence the sign change for strerror below.
        const int result = hw_get_module(TOUCHSCREEN_HARDWARE_MODULE_ID, &module);
        if (result != 0) {
            if (report != nullptr) {
                (*report)(std::string("Uhw_get_module cannot load the touchscreen module: ") +
                          strerror(-result) + " (name its file to see why)");
            }
            return nullptr;
        }
    }
    say(ClauseResult());
    DeviceStep failed = DeviceStep::kOpen;
    touchscreen_device_t* device =
            OpenModuleDevice(module, TOUCHSCREEN_HARDWARE_MODULE_ID, &failed, &reason);
    if (device != nullptr) {
        // One pass each for "open", "device" and "entries"; with the "module" line above, that
        // makes the four rows of kSteps.
        for (int i = 0; i < 3; i++) say(ClauseResult());
        return device;
    }
    static const char* const kAsks[] = {
            "open(module, \"touchscreen\", &device) returns 0 with the device's common header",
            "the tag HARDWARE_DEVICE_TAG and the version TOUCHSCREEN_DEVICE_API_VERSION_1_0",
            "every entry set but unused5 and unused12: the service refuses the device otherwise",
    };
    // The step's value indexes kAsks and is also the number of steps passed since "module". A
    // value of 1 sends one pass, for "open", and then the failure, which lands on the "device"
    // row.
    const int step = static_cast<int>(failed);
    for (int i = 0; i < step; i++) say(ClauseResult());
    say(ClauseResult::Fail(reason, kAsks[step]));
    return nullptr;
}

// Runs the load steps in one child, then each device clause in a child of its own, and returns the
// process's exit status. The device opened in the first child ends with it, so that run serves to
// judge the steps and to decide whether the clauses can run at all.
int Check(const Target& target, const CheckOptions& options, Report& report) {
    ChildOutcome prepared = RunIsolated(
            [&](const std::function<void(const std::string&)>& put) { Prepare(target, &put); },
            kClauseBound);
    // Ends the run before any clause is reported, so there is no verdict line either.
    if (!prepared.lines.empty() && prepared.lines[0][0] == 'U') {
        report.Error(prepared.lines[0].substr(1));
        return 2;
    }
    // Turns false at the first failed step and stays false. What follows is noted as not checked,
    // which keeps one broken step from being counted as many failures.
    bool ready = true;
    for (size_t i = 0; i < kStepCount; i++) {
        ClauseLine line{kSteps[i].id, kSteps[i].what, {}};
        if (!ready) {
            line.result = ClauseResult::Note("not checked: needs the clauses before it", false);
        } else if (i < prepared.lines.size()) {
            if (!Decode(prepared.lines[i], &line.result)) {
                line.result = ClauseResult::Fail("an unreadable report", "");
            }
        } else {
            // Fewer lines than steps means that the child stopped during step i. If it crashed in
            // open(), just the "module" line arrived, and row 1 fails with the crash as its
            // reason. "no report" covers a child that left with status 0 too early.
            line.result =
                    ClauseResult::Fail(prepared.ending.empty() ? "no report" : prepared.ending,
                                       "the module loads and opens its device, and returns");
        }
        ready = ready && line.result.ok;
        report.Clause(line);
    }
    for (const Clause& clause : DeviceClauses()) {
        ClauseLine line{clause.id, clause.what, {}};
        if (!ready) {
            line.result = ClauseResult::Note("not checked: needs the clauses before it", false);
            report.Clause(line);
            continue;
        }
        ChildOutcome outcome = RunIsolated(
                [&](const std::function<void(const std::string&)>& put) {
                    // Installed in the child before the module is opened, so the handler is in
                    // place before the clause can start or signal a waiting thread. The parent's
                    // own signal handling stays as it was.
                    InstallStopHandler();
                    touchscreen_device_t* device = Prepare(target, nullptr);
                    if (device == nullptr) {
                        // This line takes the place of the clause's result; the child then ends
                        // normally and Check reads the failure like any other.
                        put(Encode(ClauseResult::Fail("the module did not load or open again",
                                                      "a module that loads and opens each time")));
                        return;
                    }
                    put(Encode(clause.run(device, options)));
                },
                kClauseBound);
        // A child that outlived its bound fails its clause whatever it reported before.
        if (outcome.timedOut || outcome.lines.empty() || !Decode(outcome.lines[0], &line.result)) {
            line.result = ClauseResult::Fail(
                    (outcome.ending.empty() ? std::string("no report") : outcome.ending) +
                            " while checking it",
                    "each entry returns, and writes only within its buffers");
        }
        report.Clause(line);
    }
    return report.Verdict() ? 0 : 1;
}

}  // namespace

}  // namespace modulecheck

// Reads the arguments, then hands over to Check. Parsing stops at the first error, and --help ends
// the program at once with status 0 if no error came before it.
int main(int argc, char** argv) {
    using namespace modulecheck;
    bool json = false;
    CheckOptions options;
    const char* path = nullptr;
    std::string error;
    for (int i = 1; i < argc && error.empty(); i++) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            fputs(kUsage, stdout);
            return 0;
        }
        if (arg == "--json" && !json) {
            json = true;
        } else if (arg == "--irreversible" && !options.irreversible) {
            // A repeated flag fails the two tests above and falls through to the "given twice"
            // case below.
            options.irreversible = true;
        } else if (arg == "--json" || arg == "--irreversible") {
            error = arg + " is given twice";
        } else if (arg.size() > 1 && arg[0] == '-') {
            error = "unknown option " + arg;
        } else if (path != nullptr) {
            error = "one module at a time: " + std::string(path) + " and " + arg;
        } else {
            // Points into argv, which outlives Check, so Target can keep the bare pointer.
            path = argv[i];
        }
    }
    Target target;
    target.path = path;
    // Built before the error is handled, so that a usage error can also be reported as JSON.
    Report report(json, path != nullptr ? path : "the touchscreen module (hw_get_module)");
    if (!error.empty()) {
        report.Error(error + " (touchscreen_module_check --help)");
        return 2;
    }
    // Checked here so that an unreadable file is reported with its errno text before a child is
    // started.
    if (path != nullptr && access(path, R_OK) != 0) {
        report.Error(std::string("cannot read ") + path + ": " + strerror(errno));
        return 2;
    }
    return Check(target, options, report);
}
