// What tpctl has only over the simulated device: the service in this process over it, the
// scenario it plays, the reasons it gives for a refusal, and the service's log on stderr. With
// TP_HOST_MODULE set to a module file, the service in this process runs over that module's
// device instead (a team's own module built for the host), without what only the simulated
// device offers.
#include <DeviceEntries.h>
#include <ZvTouchscreen.h>
#include <android/log.h>
#include <hostthreads/LibraryThreads.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ScenarioFiles.h"
#include "SimBackend.h"
#include "sim/Scenario.h"
#include "sim/SimDevice.h"
#include "tptext/Text.h"

namespace tpctl {

namespace {

using ::aidl::vendor::zelvo::hardware::tp::ZvTouchscreen;

void ClearRefusal() {
    sim::Device().TakeRefusal();
}

// Every run starts a new service over a new device, so a snapshot whose mode is off needs that
// mode set in the same run.
struct Prerequisite {
    const char* command;
    const char* refusal;  // how the device's reason starts
    const char* chain;
};
constexpr Prerequisite kPrerequisites[] = {
        {"roi-data", "ROI is off", "tpctl roi on -- roi-data"},
        {"gesture-data", "gesture reporting is off", "tpctl gesture-report on -- gesture-data"},
};

std::string Refusal(const Invocation& inv) {
    std::string reason = sim::Device().TakeRefusal();
    for (const Prerequisite& p : kPrerequisites) {
        if (strcmp(inv.command->name, p.command) == 0 && reason.rfind(p.refusal, 0) == 0) {
            reason += " (each tpctl run starts a new device: chain them, as in '" +
                      std::string(p.chain) + "')";
        }
    }
    return reason;
}

void Start(const ListenOptions& options) {
    sim::Scenario scaled = *options.scenario->events;
    // The options keep a slowed scenario within a week, which is as far as the device plays;
    // the bound only keeps the conversion defined.
    const double maxUs = static_cast<double>(sim::kScenarioOffsetMaxUs);
    for (sim::ScenarioEvent& e : scaled.events) {
        const double us = static_cast<double>(e.offsetUs) / options.speed;
        e.offsetUs =
                us < maxUs ? static_cast<int64_t>(std::llround(us)) : sim::kScenarioOffsetMaxUs;
    }
    sim::Device().Start(std::move(scaled));
}

ListenScenario Describe(std::string name, sim::Scenario scenario) {
    ListenScenario described;
    described.name = std::move(name);
    described.eventCount = scenario.events.size();
    described.lengthUs = scenario.LengthUs();
    described.kinds.touch = scenario.CountOf(sim::EventKind::kTouch);
    described.kinds.pen =
            scenario.CountOf(sim::EventKind::kMainPen) + scenario.CountOf(sim::EventKind::kSubPen);
    described.kinds.grip = scenario.CountOf(sim::EventKind::kGrip);
    for (const sim::ScenarioEvent& e : scenario.events) {
        if (e.kind == sim::EventKind::kTouch && e.value != 0) ++described.touchValues;
    }
    described.events = std::make_shared<const sim::Scenario>(std::move(scenario));
    return described;
}

std::string LoadScenario(const std::string& file, ListenScenario* out) {
    sim::Scenario scenario;
    sim::ScenarioError error;
    std::string name;
    if (ReadScenario(file, &name, &scenario, &error) != 0) {
        if (error.line == 0) return error.reason;
        return "scenario " + tptext::Printable(name) + " line " + std::to_string(error.line) +
               ": " + error.reason;
    }
    *out = Describe(name, std::move(scenario));
    return "";
}

ListenScenario BuiltinScenario() {
    return Describe("built-in", sim::BuiltinScenario());
}

constexpr Simulation kSimulation = {ClearRefusal, Refusal, Start, LoadScenario, BuiltinScenario};

// How long the end of a run waits for the service's threads before it lets the process go on.
constexpr std::chrono::seconds kThreadsEndLimit{5};

// The service, owned so that the end of a run, which releases it, also waits until its threads
// have ended: its destructor returns once every worker has left the record of live workers, but
// their threads are still ending then, and a process that exits in that window, built with
// AddressSanitizer, has LeakSanitizer's check at exit stop a thread that is taking itself apart.
std::shared_ptr<ITouchscreen> EndingWithItsThreads(std::shared_ptr<ZvTouchscreen> service) {
    ITouchscreen* const object = service.get();
    return std::shared_ptr<ITouchscreen>(
            object, [service = std::move(service)](ITouchscreen*) mutable {
                service.reset();
                hostthreads::AwaitLibraryThreadsEnded(kThreadsEndLimit);
            });
}

void DropLog(const struct __android_log_message*) {}

// The service's log on stderr, one line each: many of its formats end in a newline of their own.
void StderrLog(const struct __android_log_message* message) {
    static const char kPriorities[] = "??VDIWEF";
    const int priority = message->priority;
    const char letter = priority >= 0 && priority < 8 ? kPriorities[priority] : '?';
    std::string text = message->message != nullptr ? message->message : "";
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    std::string line = std::string(message->tag != nullptr ? message->tag : "") + " " + letter +
                       " " + std::to_string(gettid()) + " " + text + "\n";
    // One write, so that the lines of the workers do not mix.
    ssize_t written = write(STDERR_FILENO, line.data(), line.size());
    (void)written;
}

// The service is this process's own: there is nothing to wait for.
std::shared_ptr<ITouchscreen> Connect(bool log, double /*waitS*/) {
    // Workers inherit this thread's signal mask. With signal 10 blocked outside the simulated
    // device's wait, which lets it through, a stop signal that comes before a worker's first
    // wait stays pending instead of being lost.
    sigset_t stopSignal;
    sigemptyset(&stopSignal);
    sigaddset(&stopSignal, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &stopSignal, nullptr);

    __android_log_set_logger(log ? StderrLog : DropLog);
    if (log) __android_log_set_minimum_priority(ANDROID_LOG_VERBOSE);
    return EndingWithItsThreads(ndk::SharedRefBase::make<ZvTouchscreen>(sim::DeviceTable()));
}

std::string Instance() {
    return std::string(ITouchscreen::descriptor) +
           "/default over the simulated device, in tpctl's process";
}

// A recording made here comes from no device's build: its header says so.
std::string Build() {
    return "host (simulated device)";
}

constexpr Backend kBackend = {&kSimulation, true, Connect, Instance, Build};

constexpr char kModuleVariable[] = "TP_HOST_MODULE";

const char* ModuleFile() {
    const char* file = getenv(kModuleVariable);
    return file != nullptr && file[0] != '\0' ? file : nullptr;
}

// The module's device, checked as the service binary checks it. Its waits get signal 10 as the
// service's workers do on a device: nothing is blocked for them.
std::shared_ptr<ITouchscreen> ConnectModule(bool log, double /*waitS*/) {
    namespace tp = ::aidl::vendor::zelvo::hardware::tp;
    __android_log_set_logger(log ? StderrLog : DropLog);
    if (log) __android_log_set_minimum_priority(ANDROID_LOG_VERBOSE);
    std::string reason;
    bool loaded = false;
    const hw_module_t* module = tp::LoadModuleFile(ModuleFile(), &loaded, &reason);
    touchscreen_device_t* device = nullptr;
    if (module != nullptr && tp::ModuleHasId(*module, TOUCHSCREEN_HARDWARE_MODULE_ID, &reason)) {
        device = tp::OpenModuleDevice(module, TOUCHSCREEN_HARDWARE_MODULE_ID, nullptr, &reason);
    }
    if (device == nullptr) {
        fprintf(stderr, "tpctl: %s=%s: %s\n", kModuleVariable, ModuleFile(), reason.c_str());
        return nullptr;
    }
    return EndingWithItsThreads(ndk::SharedRefBase::make<ZvTouchscreen>(device));
}

std::string ModuleInstance() {
    return std::string(ITouchscreen::descriptor) + "/default over the module " +
           tptext::Printable(ModuleFile()) + ", in tpctl's process";
}

std::string ModuleBuild() {
    return "host (module " + tptext::Printable(ModuleFile()) + ")";
}

constexpr Backend kModuleBackend = {nullptr, true, ConnectModule, ModuleInstance, ModuleBuild};

}  // namespace

const Backend& SimBackend() {
    return ModuleFile() != nullptr ? kModuleBackend : kBackend;
}

}  // namespace tpctl
