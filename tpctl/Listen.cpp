// The listen subcommand: what it says before the stream of events starts, and its recording.
#include <cstdio>

#include "Commands.h"
#include "Listen.h"
#include "Recording.h"
#include "Stream.h"
#include "tptext/Text.h"

namespace tpctl {

namespace {

std::string KindsText(const ListenOptions& options) {
    std::string kinds;
    if (options.touch) kinds += " touch";
    if (options.pen) kinds += " pen";
    if (options.grip) kinds += " grip";
    return kinds.substr(1);
}

// The chip information for a recording's header, or why there is none.
std::string ChipInfo(Context& ctx) {
    ::aidl::vendor::zelvo::hardware::tp::ITPIntString chip;
    const ndk::ScopedAStatus status = ctx.service->hwTsGetChipInfo(&chip);
    if (!status.isOk()) {
        return "unknown (hwTsGetChipInfo: transaction failed, status " +
               std::to_string(status.getStatus()) + ")";
    }
    if (chip.intValue != 0) {
        return "unknown (hwTsGetChipInfo failed: " + std::to_string(chip.intValue) + ")";
    }
    return chip.strValue;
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
        std::string error = recording.Open(options.recordPath);
        if (!error.empty()) {
            fprintf(stderr, "tpctl: listen: %s\n", error.c_str());
            return false;
        }
        json.Str("record", recording.name());
        line += "; recording to " + tptext::Printable(recording.name());
    }
    if (!ctx.out.Line(ctx.out.json() ? json.Text() : line + "; Ctrl-C stops")) return false;
    if (options.touch && options.scenario.has_value() && options.scenario->touchValues > 0) {
        fprintf(stderr,
                "tpctl: note: %s of the scenario %s a value other than 0; the service delivers "
                "every touch event with value 0, so they arrive with 0, and listen matches "
                "touch events by their code alone\n",
                Counted(options.scenario->touchValues, "touch event").c_str(),
                options.scenario->touchValues == 1 ? "has" : "have");
    }

    if (!options.recordPath.empty()) {
        RecordingOrigin origin;
        origin.instance = ctx.instance;
        if (!ctx.service->getInterfaceVersion(&origin.version).isOk()) origin.version = 0;
        if (!ctx.service->getInterfaceHash(&origin.hash).isOk()) origin.hash.clear();
        origin.kinds = kinds;
        origin.build = ctx.build;
        origin.chip = ChipInfo(ctx);
        if (options.scenario.has_value()) origin.scenario = options.scenario->name;
        if (!recording.Start(origin)) return false;
    }
    return Stream(ctx, options, options.untilDone, options.durationS, false,
                  options.recordPath.empty() ? nullptr : &recording);
}

}  // namespace

const Command kListenCommand = {
        "listen",
        "[--scenario FILE|-] [--record FILE|-] [--duration S] [--until-done] [--speed F] "
        "[--touch] [--pen] [--grip]",
        "register callbacks, play a scenario and print each event as it arrives",
        "Registers the event callback (touch and pen) and the grip callback, as asked\n"
        "(all by default), starts the scenario (the built-in one by default) and prints\n"
        "each event with its time from the start. It stops on Ctrl-C, after --duration\n"
        "seconds (at most 604800), or with --until-done once every event of the scenario\n"
        "of the kinds it listens to has arrived; then it unregisters and prints a summary.\n"
        "SIGTERM, SIGHUP and SIGQUIT stop it as Ctrl-C does. Each delivery is matched\n"
        "against the scenario by its content; \"N others\" counts those it does not hold.\n"
        "With --until-done, a stop before every event came is a failure (exit status 1)\n"
        "that names the kinds that fell short. --speed F plays the scenario F times as\n"
        "fast. --scenario - reads standard input; --name=value is --name value; an option\n"
        "may be given once. While it runs, what callback and grip-callback registered\n"
        "before it prints only the kinds it listens to.\n"
        "\n"
        "--record FILE writes each event that arrives to FILE as a scenario line, after a\n"
        "header comment; --record - writes it to standard output, and the rest of the\n"
        "output goes to stderr. A recording replays with --scenario FILE --until-done.\n"
        "Pen events of both channels reach the client the same way (onPenFrepEvent has no\n"
        "channel): \"pen N/M\" counts main and sub together, and a recording says\n"
        "\"pen unknown\", played on the main channel. A recording stops, and the listen\n"
        "with it, at 100000 events or at an event that a scenario cannot hold. A grip line\n"
        "leaves out its trailing zeros and says how many: [53] 1 2 3 (+50 zeros).\n"
        "\n"
        "Scenario lines: TIME touch EVENT [VALUE] |\n"
        "TIME pen main|sub|unknown EVENT VALUE TEXT | TIME grip V1 ... V53 (up to 53\n"
        "values); TIME in seconds, # starts a comment. A TEXT is at most 32 bytes; in\n"
        "quotes \\\", \\\\ and \\xNN stand for a quote, a backslash and a byte. At most\n"
        "4096 bytes a line and 100000 events.",
        "",
        CheckListen,
        RunListen,
        true,
        "On a device there is no scenario: listen prints what the touchscreen reports\n"
        "until Ctrl-C, SIGTERM, SIGHUP, SIGQUIT, --duration or the death of the service\n"
        "(a failure), and its summary expects nothing. --record captures it for a replay\n"
        "on the host; --scenario, --speed and --until-done are for the host build of\n"
        "tpctl."};

}  // namespace tpctl
