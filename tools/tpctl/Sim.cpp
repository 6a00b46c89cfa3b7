// What tpctl has only over the simulated device: the service in this process over it, the
// scenario it plays, and the reasons it gives for a refusal.
#include <ZvTouchscreen.h>

#include <cstring>

#include "Tpctl.h"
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

void Start(const sim::Scenario& scenario) {
    sim::Device().Start(scenario);
}

constexpr Simulation kSimulation = {ClearRefusal, Refusal, Start};

}  // namespace

std::shared_ptr<ITouchscreen> MakeSimulatedService() {
    return ndk::SharedRefBase::make<ZvTouchscreen>(sim::DeviceTable());
}

const Simulation* SimulatedDevice() {
    return &kSimulation;
}

std::string LoadScenario(const std::string& file, ListenOptions* options) {
    sim::ScenarioError error;
    const bool standardInput = file == "-";
    const std::string name = standardInput ? "standard input" : file;
    int result = standardInput ? sim::LoadScenarioFd(0, name, &options->scenario, &error)
                               : sim::LoadScenarioFile(file, &options->scenario, &error);
    if (result != 0) {
        if (error.line == 0) return error.reason;
        return "scenario " + tptext::Printable(name) + " line " + std::to_string(error.line) +
               ": " + error.reason;
    }
    options->scenarioName = name;
    return "";
}

void UseBuiltinScenario(ListenOptions* options) {
    options->scenarioName = "built-in";
    options->scenario = sim::BuiltinScenario();
}

}  // namespace tpctl
