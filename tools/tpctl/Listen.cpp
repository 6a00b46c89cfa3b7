// The listen subcommand: its options, which the demo shares, and what it says before the stream
// of events starts.
#include <algorithm>
#include <cstdio>

#include "Recording.h"
#include "Tpctl.h"
#include "tptext/Text.h"

namespace tpctl {

namespace {

// A week: more than any capture needs, and far within what a wait can count.
constexpr double kDurationMaxS = 604800;

// Each kind is added with a space before it and substr(1) drops the first one, so touch and grip
// give "touch grip". At least one kind must be set: on an empty string substr(1) throws
// std::out_of_range.
std::string KindsText(const ListenOptions& options) {
    std::string kinds;
    if (options.touch) kinds += " touch";
    if (options.pen) kinds += " pen";
    if (options.grip) kinds += " grip";
    return kinds.substr(1);
}

}  // namespace

std::string CheckListenOptions(Invocation& inv, bool allowScenario) {
    ListenOptions& options = inv.listen;
    const std::vector<std::string>& args = inv.args;
    bool fromFile = false;
    std::vector<std::string> seen;
    for (size_t i = 0; i < args.size(); ++i) {
        std::string arg = args[i];
        // --name=value is --name value.
        std::string inlineValue;
        bool hasInline = false;
        size_t equals = arg.find('=');
        if (arg.rfind("--", 0) == 0 && equals != std::string::npos) {
            inlineValue = arg.substr(equals + 1);
            hasInline = true;
            arg.resize(equals);
        }
        const std::string shown = tptext::Printable(arg);
        auto value = [&](const char* what, std::string* out) -> std::string {
            if (hasInline) {
                *out = inlineValue;
                return "";
            }
            if (i + 1 >= args.size()) return shown + " needs " + what;
            *out = args[++i];
            return "";
        };
        auto flag = [&]() -> std::string { return hasInline ? shown + " takes no value" : ""; };
        const bool known =
                arg == "--speed" ||
                (allowScenario &&
                 (arg == "--scenario" || arg == "--duration" || arg == "--until-done" ||
                  arg == "--touch" || arg == "--pen" || arg == "--grip" || arg == "--record"));
        if (!known) {
            if (arg.rfind("-", 0) == 0 && arg.size() > 1) return "unknown option '" + shown + "'";
            return "unexpected argument '" + tptext::Printable(args[i]) +
                   "' (usage: " + inv.command->name + " " + inv.command->usage + ")";
        }
        if (std::find(seen.begin(), seen.end(), arg) != seen.end()) {
            return shown + " is given twice";
        }
        if (inv.sim == nullptr) {
            if (arg == "--until-done") {
                return "--until-done: a device's events are not known in advance, so a listen "
                       "there is never done; stop it with --duration S or Ctrl-C";
            }
            if (arg == "--scenario" || arg == "--speed") {
                return shown +
                       ": only the simulated device plays a scenario (the host build of tpctl); "
                       "on a device, listen prints what the touchscreen reports";
            }
        }
        seen.push_back(arg);
        std::string text;
        std::string error;
        if (arg == "--speed") {
            if (!(error = value("a factor", &text)).empty()) return error;
            if (!ParsePositive(text, &options.speed) || options.speed > 1000) {
                return "--speed must be a number above 0 and at most 1000, not '" +
                       tptext::Printable(text) + "'";
            }
        } else if (arg == "--scenario") {
            if (!(error = value("a file (or - for standard input)", &text)).empty()) return error;
            ListenScenario loaded;
            if (!(error = inv.sim->loadScenario(text, &loaded)).empty()) return error;
            options.scenario = std::move(loaded);
            fromFile = true;
        } else if (arg == "--record") {
            if (!(error = value("a file (or - for standard output)", &text)).empty()) return error;
            if (text.empty()) return "--record needs a file (or - for standard output), not ''";
            options.recordPath = text;
        } else if (arg == "--duration") {
            if (!(error = value("seconds", &text)).empty()) return error;
            if (!ParsePositive(text, &options.durationS) || options.durationS > kDurationMaxS) {
                return "--duration must be a number of seconds above 0 and at most " +
                       std::to_string(static_cast<int>(kDurationMaxS)) +
                       " (a week), with at most 6 decimals, not '" + tptext::Printable(text) + "'";
            }
        } else {
            if (!(error = flag()).empty()) return error;
            if (arg == "--until-done") options.untilDone = true;
            if (arg == "--touch") options.touch = true;
            if (arg == "--pen") options.pen = true;
            if (arg == "--grip") options.grip = true;
        }
    }
    if (!options.touch && !options.pen && !options.grip) {
        options.touch = options.pen = options.grip = true;
    }
    if (!fromFile && inv.sim != nullptr) options.scenario = inv.sim->builtinScenario();
    return "";
}

std::string CheckListen(Invocation& inv) {
    return CheckListenOptions(inv, true);
}

bool RunListen(Context& ctx, const Invocation& inv) {
    const ListenOptions& options = inv.listen;
    const std::string kinds = KindsText(options);
    // On a device there is no scenario: whatever the touchscreen reports, until a stop.
    JsonObject json;
    json.Str("type", "listen");
    std::string line = "listening to " + kinds;
    if (options.scenario.has_value()) {
        const ListenScenario& scenario = *options.scenario;
        // Playing time, not scenario time: 3000000 us at speed 2 is 1.5 s, shown as 1.500.
        const double length = static_cast<double>(scenario.lengthUs) / 1e6 / options.speed;
        json.Str("scenario", scenario.name)
                .Int("events", static_cast<int64_t>(scenario.eventCount))
                .Raw("length", Seconds(length));
        line += ": scenario " + tptext::Printable(scenario.name) + ", " +
                Counted(scenario.eventCount, "event") + " over " + Seconds(length) + " s";
    } else {
        line += " on the device";
    }
    json.Bool("touch", options.touch).Bool("pen", options.pen).Bool("grip", options.grip);

    Recording recording;
    if (!options.recordPath.empty()) {
        // Opened before the listen is announced, so a path that cannot be created fails with
        // nothing said on ctx.out and no event taken.
        std::string error = recording.Open(options.recordPath);
        if (!error.empty()) {
            fprintf(stderr, "tpctl: listen: %s\n", error.c_str());
            return false;
        }
        json.Str("record", recording.name());
        line += "; recording to " + tptext::Printable(recording.name());
    }
    // When the recording goes to standard output, Main has pointed ctx.out at stderr, so this line
    // does not end up among the recorded events.
    if (!ctx.out.Line(ctx.out.json() ? json.Text() : line + "; Ctrl-C stops")) return false;
    if (options.touch && options.scenario.has_value() && options.scenario->touchValues > 0) {
        fprintf(stderr,
                "tpctl: note: %s of the scenario %s a value other than 0; the service delivers "
                "every touch event with value 0, so they arrive with 0, unlike the scenario\n",
                Counted(options.scenario->touchValues, "touch event").c_str(),
                options.scenario->touchValues == 1 ? "has" : "have");
    }

    // The header has to be written before Stream hands the recording any event, as it goes to the
    // same descriptor in order.
    if (!options.recordPath.empty()) {
        RecordingOrigin origin;
        origin.instance = ctx.instance;
        // A failed query does not stop the listen: the header then says version 0, or hash
        // unknown.
        if (!ctx.service->getInterfaceVersion(&origin.version).isOk()) origin.version = 0;
        if (!ctx.service->getInterfaceHash(&origin.hash).isOk()) origin.hash.clear();
        origin.kinds = kinds;
        if (options.scenario.has_value()) origin.scenario = options.scenario->name;
        if (!recording.Start(origin)) return false;
    }
    // recording lives in this call's frame, so the pointer must not be used once Stream has
    // returned. Null means that nothing is recorded.
    return Stream(ctx, options, options.untilDone, options.durationS, false,
                  options.recordPath.empty() ? nullptr : &recording);
}

}  // namespace tpctl
