// listen: what it plays and how, as the command line gives it; the demo streams the same way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// Only the simulated device plays scenarios; SimBackend.cpp, which has it, knows what one is.
namespace sim {
struct Scenario;
struct ScenarioError;
}  // namespace sim

namespace tpctl {

struct Command;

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

extern const Command kListenCommand;

}  // namespace tpctl
