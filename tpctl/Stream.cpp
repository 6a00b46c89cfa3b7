// The stream of events that listen and the demo share: its options, then register, play the
// scenario, wait for a stop, unregister, and sum up.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "Backend.h"
#include "ListenStops.h"
#include "Registration.h"
#include "Stream.h"
#include "Suggest.h"
#include "sim/Scenario.h"
#include "tptext/Text.h"

namespace tpctl {

namespace {

// A week: more than any capture needs, far within what a wait can count, and the latest time of
// a scenario, so that what a listen of any --duration records plays back.
constexpr double kDurationMaxS = static_cast<double>(sim::kScenarioOffsetMaxUs) / 1e6;

EventCounts Expected(const ListenOptions& options) {
    EventCounts expected;
    if (!options.scenario.has_value()) return expected;
    const EventCounts& in = options.scenario->kinds;
    if (options.touch) expected.touch = in.touch;
    if (options.pen) expected.pen = in.pen;
    if (options.grip) expected.grip = in.grip;
    return expected;
}

// "touch 1/3, grip 0/2": the kinds of which fewer arrived than the scenario holds.
std::vector<std::string> ShortKinds(const EventCounts& got, const EventCounts& expected) {
    std::vector<std::string> kinds;
    auto add = [&](const char* kind, size_t n, size_t of) {
        if (n < of)
            kinds.push_back(std::string(kind) + " " + std::to_string(n) + "/" + std::to_string(of));
    };
    add("touch", got.touch, expected.touch);
    add("pen", got.pen, expected.pen);
    add("grip", got.grip, expected.grip);
    return kinds;
}

// Whether the recording would overwrite the scenario: the same file, whatever its names
// (a symbolic or hard link, a path of its own), or the file that standard input reads for
// "--scenario -". A recording that does not exist yet is no scenario.
bool SameFile(const std::string& scenario, const std::string& record) {
    struct stat played = {};
    struct stat recorded = {};
    if (record == "-" || stat(record.c_str(), &recorded) != 0) return false;
    const int found =
            scenario == "-" ? fstat(STDIN_FILENO, &played) : stat(scenario.c_str(), &played);
    return found == 0 && played.st_dev == recorded.st_dev && played.st_ino == recorded.st_ino;
}

// The file that path names, whether it exists or not: the real path of its folder, and its last
// name; "" where the folder cannot be resolved. "new.txt" and "./new.txt" are one file before
// either exists.
std::string FilePlace(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "."
                               : slash == 0               ? "/"
                                                          : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") return "";
    char* real = realpath(folder.c_str(), nullptr);
    if (real == nullptr) return "";
    std::string place = real;
    free(real);
    if (place.back() != '/') place += '/';
    return place + name;
}

// Whether path and recorded name one file: the same name, the same folder and name under other
// spellings, or, where both exist, the same file under any name. "-" is the file that standard
// input reads, if any.
bool SameRecording(const std::string& path, const std::string& recorded) {
    if (SameFile(path, recorded)) return true;
    if (path == "-") return false;
    if (path == recorded) return true;
    const std::string place = FilePlace(path);
    return !place.empty() && place == FilePlace(recorded);
}

}  // namespace

const std::string* RecordedBefore(const Invocation& inv, const std::string& path) {
    for (const std::string& recorded : inv.recordedBefore) {
        if (SameRecording(path, recorded)) return &recorded;
    }
    return nullptr;
}

namespace {

std::string Joined(const std::vector<std::string>& parts) {
    std::string text;
    for (const std::string& part : parts) text += (text.empty() ? "" : ", ") + part;
    return text;
}

// expected: what the scenario holds, or null where there is none (on a device). others: the
// deliveries that the scenario does not hold. shortKinds: what fell short of an --until-done.
void PrintSummary(Context& ctx, const EventCounts& got, const EventCounts* expected, size_t others,
                  double seconds, StopReason reason, bool ok,
                  const std::vector<std::string>& shortKinds) {
    if (ctx.out.json()) {
        JsonObject json;
        json.Str("type", "summary")
                .Bool("ok", ok)
                .Int("touch", static_cast<int64_t>(got.touch))
                .Int("pen", static_cast<int64_t>(got.pen))
                .Int("grip", static_cast<int64_t>(got.grip));
        if (expected != nullptr) {
            json.Int("expected_touch", static_cast<int64_t>(expected->touch))
                    .Int("expected_pen", static_cast<int64_t>(expected->pen))
                    .Int("expected_grip", static_cast<int64_t>(expected->grip))
                    .Int("others", static_cast<int64_t>(others));
        }
        if (!shortKinds.empty()) json.Raw("short", JsonStrings(shortKinds));
        ctx.out.Line(
                json.Raw("seconds", Seconds(seconds)).Str("stopped", ReasonName(reason)).Text());
        return;
    }
    char line[256];
    if (expected != nullptr) {
        snprintf(line, sizeof(line), "summary: touch %zu/%zu, pen %zu/%zu, grip %zu/%zu", got.touch,
                 expected->touch, got.pen, expected->pen, got.grip, expected->grip);
    } else {
        snprintf(line, sizeof(line), "summary: touch %zu, pen %zu, grip %zu", got.touch, got.pen,
                 got.grip);
    }
    std::string text = line;
    if (others > 0) text += ", " + std::to_string(others) + (others == 1 ? " other" : " others");
    snprintf(line, sizeof(line), " in %.3f s (stopped: %s)", seconds, ReasonName(reason));
    ctx.out.Line(text + line);
}

}  // namespace

std::string CheckListenOptions(Invocation& inv, bool allowScenario) {
    ListenOptions& options = inv.listen;
    const std::vector<std::string>& args = inv.args;
    bool fromFile = false;
    std::string scenarioPath;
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
            if (arg.rfind("-", 0) == 0 && arg.size() > 1) {
                std::vector<std::string> names = {"--speed"};
                if (allowScenario) {
                    names.insert(names.end(), {"--scenario", "--duration", "--until-done",
                                               "--touch", "--pen", "--grip", "--record"});
                }
                return "unknown option '" + shown + "'" + DidYouMean(arg, names);
            }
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
            // Read now, it would be what the file held before that listen ran.
            if (const std::string* recorded = RecordedBefore(inv, text)) {
                return "--scenario " +
                       (text == "-" ? "- (standard input, " + tptext::Printable(*recorded) + ")"
                                    : tptext::Printable(text)) +
                       " is what an earlier listen of this run records: play it in a run of its "
                       "own";
            }
            ListenScenario loaded;
            if (!(error = inv.sim->loadScenario(text, &loaded)).empty()) return error;
            inv.readsStandardInput = text == "-";
            options.scenario = std::move(loaded);
            fromFile = true;
            scenarioPath = text;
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
    if (fromFile && !options.recordPath.empty() && SameFile(scenarioPath, options.recordPath)) {
        return "--record " + tptext::Printable(options.recordPath) +
               " is the scenario file that the listen plays: record to another file";
    }
    if (!options.touch && !options.pen && !options.grip) {
        options.touch = options.pen = options.grip = true;
    }
    if (!fromFile && inv.sim != nullptr) options.scenario = inv.sim->builtinScenario();
    // Slowed down, the scenario must still end within the longest listen, which is also as far
    // as a scenario goes.
    if (options.scenario.has_value()) {
        const double lengthS = static_cast<double>(options.scenario->lengthUs) / 1e6;
        if (lengthS / options.speed > kDurationMaxS) {
            char text[200];
            snprintf(text, sizeof(text),
                     "--speed takes the scenario's last event (at %s s) to %s s, past %.0f s (a "
                     "week), the longest listen: the slowest speed for it is %.6f",
                     Seconds(lengthS).c_str(), Seconds(lengthS / options.speed).c_str(),
                     kDurationMaxS, std::ceil(lengthS / kDurationMaxS * 1e6) / 1e6);
            return text;
        }
    }
    return "";
}

bool Stream(Context& ctx, const ListenOptions& options, bool untilDone, double limitS, bool verbose,
            Recording* recording, bool* signalled) {
    ListenStops stops(ctx.service->asBinder().get());
    if (!stops.ok()) return false;

    const Kinds kinds{options.touch, options.pen, options.grip};
    // The callbacks that callback and grip-callback registered before print only what this
    // listens to, so that its summary counts every event line it printed.
    std::shared_ptr<EventSink> switchSink = SwitchSink(ctx);
    if (switchSink != nullptr) switchSink->Show(kinds);

    // Begun before the registrations: on a device events come as soon as they are in place,
    // and each one that is printed is recorded and counted too.
    Session session;
    session.sink = std::make_shared<EventSink>(ctx.out, kinds);
    session.sink->Begin(options.scenario.has_value() ? options.scenario->events.get() : nullptr,
                        untilDone, recording);
    const bool registered = Register(ctx, kinds, &session, verbose);
    const EventCounts expected = Expected(options);
    StopReason reason = StopReason::kDone;
    if (registered) {
        if (session.callback) ctx.eventCallbackBy = "listen";
        if (session.gripCallback) ctx.gripCallbackBy = "listen";
        if (ctx.sim != nullptr && options.scenario.has_value()) ctx.sim->start(options);
        reason = stops.Wait(limitS);
    }
    const bool bySignal = reason == StopReason::kInterrupt || reason == StopReason::kTerminate ||
                          reason == StopReason::kHangup || reason == StopReason::kQuit;
    if (bySignal) ctx.stoppedBy = ReasonName(reason);
    if (signalled != nullptr) *signalled = bySignal;
    // Unregistered first, so that no event comes after the summary. A service that died has
    // dropped its callbacks with its process.
    bool ok = reason == StopReason::kServiceDied || Unregister(ctx, &session, verbose);
    session.sink->End();
    if (switchSink != nullptr) switchSink->Show(Kinds{true, true, true});
    if (session.callback) ctx.eventCallbackBy.clear();
    if (session.gripCallback) ctx.gripCallbackBy.clear();
    // A refused registration has said so; nothing was listened to. Output that failed has been
    // reported, and a summary could not be written either.
    if (!registered || reason == StopReason::kOutputFailed) return false;

    const EventCounts got = session.sink->Received();
    const size_t others = session.sink->Others();
    // A stop that came just as the last event did is no shortfall.
    std::vector<std::string> shortKinds;
    if (untilDone && reason != StopReason::kDone) shortKinds = ShortKinds(got, expected);
    const bool fellShort = !shortKinds.empty();
    ok = ok && reason != StopReason::kServiceDied && reason != StopReason::kRecordingStopped &&
         !fellShort;
    PrintSummary(ctx, got, options.scenario.has_value() ? &expected : nullptr, others,
                 session.sink->Elapsed(), reason, ok, shortKinds);
    if (reason == StopReason::kServiceDied) {
        fprintf(stderr, "tpctl: the touchscreen service died during the %s\n",
                verbose ? "demo" : "listen");
    } else if (fellShort) {
        std::string why = Joined(shortKinds);
        if (others > 0) {
            why += "; " + Counted(others, "event") + " arrived that the scenario does not hold";
        }
        fprintf(stderr, "tpctl: %s stopped (%s) before every event arrived: %s\n",
                verbose ? "the demo" : "listen --until-done", ReasonName(reason), why.c_str());
    }
    return ok;
}

}  // namespace tpctl
