// Where the service that tpctl calls lives: in this process over the simulated device
// (SimBackend.cpp), or in the device's own service process, reached through the service manager
// (DeviceBackend.cpp). main() hands one to the command line.
#pragma once

#include <memory>
#include <string>

#include "Commands.h"

namespace tpctl {

// What only the simulated device offers. Where tpctl talks to a service on a device there is
// none, and the calls that use it do without.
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

}  // namespace tpctl
