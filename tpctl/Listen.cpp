// The listen subcommand: what it says before the stream of events starts, and its recording.
#include <cstdio>

#include "Recording.h"
#include "Tpctl.h"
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

}  // namespace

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

}  // namespace tpctl
