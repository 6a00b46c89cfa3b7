// The pieces of tpctl: subcommands, how their arguments are checked, and how they run against
// one in-process service over the simulated device.
#pragma once

#include <ZvTouchscreen.h>

#include <memory>
#include <string>
#include <vector>

#include "Output.h"
#include "sim/Scenario.h"

namespace tpctl {

using ::aidl::vendor::zelvo::hardware::tp::ZvTouchscreen;

struct Command;

struct ListenOptions {
    std::string scenarioName = "built-in";  // or the file's path
    sim::Scenario scenario;
    double durationS = 0;  // 0: no limit
    bool touch = false;
    bool pen = false;
    bool grip = false;
    bool untilDone = false;
    double speed = 1.0;
};

struct Invocation {
    const Command* command = nullptr;
    std::vector<std::string> args;
    ListenOptions listen;  // listen and demo
};

struct Context {
    Output& out;
    std::shared_ptr<ZvTouchscreen> service;
    std::shared_ptr<void> registrations;  // callbacks that callback/grip-callback registered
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
bool ParsePositive(const std::string& text, double* value);
// Checks inv.args against inv.command->pattern.
std::string CheckPattern(Invocation& inv);

// "name arg1 arg2", as results are labelled.
std::string Label(const Invocation& inv);

// The event subcommands, in Listen.cpp.
std::string CheckListen(Invocation& inv);
bool RunListen(Context& ctx, const Invocation& inv);
std::string CheckDemo(Invocation& inv);
bool RunDemo(Context& ctx, const Invocation& inv);
std::string CheckCallbackSwitch(Invocation& inv);
bool RunCallback(Context& ctx, const Invocation& inv);
bool RunGripCallback(Context& ctx, const Invocation& inv);

// Runs the subcommand name with args as if it had been given on the command line.
bool RunNamed(Context& ctx, const std::string& name, std::vector<std::string> args);

}  // namespace tpctl
