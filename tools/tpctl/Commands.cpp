// The subcommands that call one interface method each, and the table of all subcommands.
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "Tpctl.h"

namespace tpctl {

using ::aidl::vendor::zelvo::hardware::tp::ITPIntString;

namespace {

std::vector<std::string> UsageNames(const char* usage) {
    std::vector<std::string> names;
    std::string word;
    for (const char* p = usage;; ++p) {
        if (*p == ' ' || *p == '\0') {
            if (!word.empty()) names.push_back(word);
            word.clear();
            if (*p == '\0') break;
        } else if (*p != '[' && *p != ']') {
            word.push_back(*p);
        }
    }
    return names;
}

bool Switch(const Invocation& inv, size_t i) {
    bool on = false;
    ParseSwitch(inv.args[i], &on);
    return on;
}

int32_t Int(const Invocation& inv, size_t i) {
    int32_t value = 0;
    ParseInt(inv.args[i], &value);
    return value;
}

std::string Arg(const Invocation& inv, size_t i) {
    return i < inv.args.size() ? inv.args[i] : std::string();
}

// A transaction that failed as such: the status is printed and counts as a failure.
bool TransactionOk(Context& ctx, const Invocation& inv, const ndk::ScopedAStatus& status) {
    if (status.isOk()) return true;
    int code = status.get() != nullptr ? status.getStatus() : 0;
    if (ctx.out.json()) {
        ctx.out.Line(JsonObject()
                             .Str("type", "result")
                             .Str("command", inv.command->name)
                             .Raw("args", JsonStrings(inv.args))
                             .Bool("ok", false)
                             .Int("status", code)
                             .Text());
    } else {
        ctx.out.Line(Label(inv) + ": transaction failed, status " + std::to_string(code));
    }
    return false;
}

JsonObject ResultObject(const Invocation& inv, bool ok) {
    JsonObject object;
    object.Str("type", "result")
            .Str("command", inv.command->name)
            .Raw("args", JsonStrings(inv.args))
            .Bool("ok", ok);
    return object;
}

bool PrintBool(Context& ctx, const Invocation& inv, const ndk::ScopedAStatus& status, bool result) {
    if (!TransactionOk(ctx, inv, status)) return false;
    if (ctx.out.json()) {
        ctx.out.Line(ResultObject(inv, result).Bool("result", result).Text());
    } else {
        ctx.out.Line(Label(inv) + ": " + (result ? "true" : "false"));
    }
    return result;
}

bool PrintInt(Context& ctx, const Invocation& inv, const ndk::ScopedAStatus& status,
              int32_t result) {
    if (!TransactionOk(ctx, inv, status)) return false;
    if (ctx.out.json()) {
        ctx.out.Line(ResultObject(inv, result == 0).Int("result", result).Text());
    } else {
        ctx.out.Line(Label(inv) + ": " + std::to_string(result));
    }
    return result == 0;
}

bool PrintIntString(Context& ctx, const Invocation& inv, const ndk::ScopedAStatus& status,
                    const ITPIntString& result) {
    if (!TransactionOk(ctx, inv, status)) return false;
    bool ok = result.intValue == 0;
    if (ctx.out.json()) {
        ctx.out.Line(ResultObject(inv, ok)
                             .Int("result", result.intValue)
                             .Str("text", result.strValue)
                             .Text());
        return ok;
    }
    const std::string& text = result.strValue;
    std::string head = Label(inv) + ": " + std::to_string(result.intValue);
    if (text.find('\n') == std::string::npos) {
        ctx.out.Line(text.empty() ? head : head + " \"" + text + "\"");
        return ok;
    }
    // Several lines: each indented under the result.
    std::string block = head;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        block += "\n  " + text.substr(start, end - start);
        start = end + 1;
    }
    ctx.out.Line(block);
    return ok;
}

bool PrintArray(Context& ctx, const Invocation& inv, const ndk::ScopedAStatus& status, bool result,
                const std::vector<int32_t>& data) {
    if (!TransactionOk(ctx, inv, status)) return false;
    if (ctx.out.json()) {
        ctx.out.Line(ResultObject(inv, result)
                             .Bool("result", result)
                             .Raw("data", JsonInts(data))
                             .Text());
        return result;
    }
    std::string line = Label(inv) + ": " + (result ? "true" : "false") + " [" +
                       std::to_string(data.size()) + "]";
    for (int32_t v : data) line += " " + std::to_string(v);
    ctx.out.Line(line);
    return result;
}

#define SERVICE (*ctx.service)

bool RunGlove(Context& ctx, const Invocation& inv) {
    bool out = false;
    auto status = SERVICE.hwTsSetGloveMode(Switch(inv, 0), &out);
    return PrintBool(ctx, inv, status, out);
}

bool RunCover(Context& ctx, const Invocation& inv) {
    bool out = false;
    auto status = SERVICE.hwTsSetCoverMode(Switch(inv, 0), &out);
    return PrintBool(ctx, inv, status, out);
}

bool RunCoverWindow(Context& ctx, const Invocation& inv) {
    bool out = false;
    auto status = SERVICE.hwTsSetCoverWindowSize(Switch(inv, 0), Int(inv, 1), Int(inv, 2),
                                                 Int(inv, 3), Int(inv, 4), &out);
    return PrintBool(ctx, inv, status, out);
}

bool RunRoi(Context& ctx, const Invocation& inv) {
    bool out = false;
    auto status = SERVICE.hwTsSetRoiEnable(Switch(inv, 0), &out);
    return PrintBool(ctx, inv, status, out);
}

bool RunDoze(Context& ctx, const Invocation& inv) {
    bool out = false;
    auto status = SERVICE.hwTsSetDozeMode(Int(inv, 0), Int(inv, 1), Int(inv, 2), &out);
    return PrintBool(ctx, inv, status, out);
}

bool RunGesture(Context& ctx, const Invocation& inv) {
    bool out = false;
    auto status = SERVICE.hwTsSetEasyWakeupGesture(Int(inv, 0), &out);
    return PrintBool(ctx, inv, status, out);
}

bool RunGestureReport(Context& ctx, const Invocation& inv) {
    bool out = false;
    auto status = SERVICE.hwTsSetEasyWakeupGestureReportEnable(Switch(inv, 0), &out);
    return PrintBool(ctx, inv, status, out);
}

bool RunFeatureConfig(Context& ctx, const Invocation& inv) {
    int32_t out = 0;
    auto status = SERVICE.hwSetFeatureConfig(Int(inv, 0), Arg(inv, 1), &out);
    return PrintInt(ctx, inv, status, out);
}

bool RunAftState(Context& ctx, const Invocation& inv) {
    int32_t out = 0;
    auto status = SERVICE.hwTsSetAftAlgoState(Int(inv, 0), &out);
    return PrintInt(ctx, inv, status, out);
}

bool RunAftOrientation(Context& ctx, const Invocation& inv) {
    int32_t out = 0;
    auto status = SERVICE.hwTsSetAftAlgoOrientation(Int(inv, 0), &out);
    return PrintInt(ctx, inv, status, out);
}

bool RunAftConfig(Context& ctx, const Invocation& inv) {
    int32_t out = 0;
    auto status = SERVICE.hwTsSetAftConfig(Arg(inv, 0), &out);
    return PrintInt(ctx, inv, status, out);
}

bool RunCalibrationTest(Context& ctx, const Invocation& inv) {
    ITPIntString out;
    auto status = SERVICE.hwTsCalibrationTest(Int(inv, 0), &out);
    return PrintIntString(ctx, inv, status, out);
}

bool RunCapacitanceMmiTest(Context& ctx, const Invocation& inv) {
    ITPIntString out;
    auto status = SERVICE.hwTsCapacitanceMmiTest(&out);
    return PrintIntString(ctx, inv, status, out);
}

bool RunCapacitanceRunningTest(Context& ctx, const Invocation& inv) {
    ITPIntString out;
    auto status = SERVICE.hwTsCapacitanceRunningTest(Int(inv, 0), &out);
    return PrintIntString(ctx, inv, status, out);
}

bool RunStylusCalibrationTest(Context& ctx, const Invocation& inv) {
    ITPIntString out;
    auto status = SERVICE.hwTsStylusCalibrationMmiTest(&out);
    return PrintIntString(ctx, inv, status, out);
}

bool RunSnrTest(Context& ctx, const Invocation& inv) {
    int32_t out = 0;
    auto status = SERVICE.hwTsSnrTest(&out);
    return PrintInt(ctx, inv, status, out);
}

bool RunChipInfo(Context& ctx, const Invocation& inv) {
    ITPIntString out;
    auto status = SERVICE.hwTsGetChipInfo(&out);
    return PrintIntString(ctx, inv, status, out);
}

bool RunCommand(Context& ctx, const Invocation& inv) {
    ITPIntString out;
    auto status = SERVICE.hwTsRunCommand(Arg(inv, 0), Arg(inv, 1), &out);
    return PrintIntString(ctx, inv, status, out);
}

bool RunRoiData(Context& ctx, const Invocation& inv) {
    std::vector<int32_t> data;
    bool out = false;
    auto status = SERVICE.hwTsGetRoiData(&data, &out);
    return PrintArray(ctx, inv, status, out, data);
}

bool RunGripData(Context& ctx, const Invocation& inv) {
    std::vector<int32_t> data;
    bool out = false;
    auto status = SERVICE.hwTsGetGripData(&data, &out);
    return PrintArray(ctx, inv, status, out, data);
}

bool RunGestureData(Context& ctx, const Invocation& inv) {
    std::vector<int32_t> data;
    bool out = false;
    auto status = SERVICE.hwTsGetEasyWakeupGestureData(&data, &out);
    return PrintArray(ctx, inv, status, out, data);
}

#undef SERVICE

}  // namespace

bool ParseSwitch(const std::string& text, bool* on) {
    if (text == "on" || text == "1" || text == "true") {
        *on = true;
        return true;
    }
    if (text == "off" || text == "0" || text == "false") {
        *on = false;
        return true;
    }
    return false;
}

bool ParseInt(const std::string& text, int32_t* value) {
    const char* begin = text.data();
    const char* end = begin + text.size();
    if (begin != end && *begin == '+') ++begin;
    int base = 10;
    if (end - begin > 2 && begin[0] == '0' && (begin[1] == 'x' || begin[1] == 'X')) {
        begin += 2;
        base = 16;
    }
    if (begin == end) return false;
    auto [ptr, ec] = std::from_chars(begin, end, *value, base);
    return ec == std::errc() && ptr == end;
}

bool ParsePositive(const std::string& text, double* value) {
    if (text.empty()) return false;
    char* end = nullptr;
    double parsed = strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size() || !std::isfinite(parsed) || parsed <= 0) return false;
    *value = parsed;
    return true;
}

std::string CheckPattern(Invocation& inv) {
    const std::string pattern = inv.command->pattern;
    const std::vector<std::string> names = UsageNames(inv.command->usage);
    size_t required = 0;
    for (char c : pattern) required += (c >= 'a' && c <= 'z') ? 1 : 0;
    if (inv.args.size() < required) {
        return "missing " + names[inv.args.size()] + " (usage: " + inv.command->name + " " +
               inv.command->usage + ")";
    }
    if (inv.args.size() > pattern.size()) {
        return "unexpected argument '" + inv.args[pattern.size()] +
               "' (usage: " + inv.command->name + (pattern.empty() ? "" : " ") +
               inv.command->usage + ")";
    }
    for (size_t i = 0; i < inv.args.size(); ++i) {
        const std::string& arg = inv.args[i];
        char kind = static_cast<char>(pattern[i] | 0x20);
        bool on;
        int32_t value;
        if (kind == 'b' && !ParseSwitch(arg, &on)) {
            return "expected on or off, not '" + arg + "'";
        }
        if (kind == 'i' && !ParseInt(arg, &value)) {
            return names[i] + " must be an integer, not '" + arg + "'";
        }
    }
    return "";
}

std::string Label(const Invocation& inv) {
    std::string label = inv.command->name;
    for (const std::string& arg : inv.args) {
        bool plain = !arg.empty() && arg.find_first_of(" \t\n\"\\") == std::string::npos;
        label += " " + (plain ? arg : JsonString(arg));
    }
    return label;
}

const std::vector<Command>& Commands() {
    static const std::vector<Command> commands = {
            {"glove", "on|off", "set glove mode (hwTsSetGloveMode)", "", "b", nullptr, RunGlove},
            {"cover", "on|off", "set cover mode (hwTsSetCoverMode)", "", "b", nullptr, RunCover},
            {"cover-window", "on|off X0 Y0 X1 Y1",
             "set the window of the cover (hwTsSetCoverWindowSize)",
             "The simulated panel is 1080 x 2400: with on it needs 0 <= X0 < X1 <= 1080 and\n"
             "0 <= Y0 < Y1 <= 2400.",
             "biiii", nullptr, RunCoverWindow},
            {"roi", "on|off", "enable ROI reporting (hwTsSetRoiEnable)", "", "b", nullptr, RunRoi},
            {"roi-data", "", "read the 49 ROI values (hwTsGetRoiData)",
             "The simulated device has ROI data only while ROI is on.", "", nullptr, RunRoiData},
            {"chip-info", "", "read the chip information (hwTsGetChipInfo)", "", "", nullptr,
             RunChipInfo},
            {"gesture", "MASK", "set the wake-up gestures (hwTsSetEasyWakeupGesture)",
             "MASK is a bit mask of gestures, 0 to 0xFFFF (decimal or 0x hex).", "i", nullptr,
             RunGesture},
            {"gesture-report", "on|off",
             "enable wake-up gesture reporting (hwTsSetEasyWakeupGestureReportEnable)", "", "b",
             nullptr, RunGestureReport},
            {"gesture-data", "", "read the 6 wake-up gesture values (hwTsGetEasyWakeupGestureData)",
             "The simulated device has gesture data only while reporting is on.", "", nullptr,
             RunGestureData},
            {"doze", "MODE PARAM1 PARAM2", "set doze mode (hwTsSetDozeMode)",
             "MODE is 0 (off), 1 (on) or 2 (low power); the parameters are 0 to 65535.", "iii",
             nullptr, RunDoze},
            {"feature-config", "TYPE TEXT", "set a feature configuration (hwSetFeatureConfig)",
             "TYPE is 0 to 31; TEXT at most 255 bytes.", "it", nullptr, RunFeatureConfig},
            {"aft-state", "N", "set the Aft algorithm state (hwTsSetAftAlgoState)", "N is 0 to 3.",
             "i", nullptr, RunAftState},
            {"aft-orientation", "N",
             "set the Aft algorithm orientation (hwTsSetAftAlgoOrientation)",
             "N is 0 to 3, in quarter turns.", "i", nullptr, RunAftOrientation},
            {"aft-config", "TEXT", "set the Aft configuration (hwTsSetAftConfig)",
             "TEXT at most 255 bytes.", "t", nullptr, RunAftConfig},
            {"calibration-test", "TYPE", "run a calibration test (hwTsCalibrationTest)",
             "TYPE is 0 to 3.", "i", nullptr, RunCalibrationTest},
            {"capacitance-mmi-test", "", "run the capacitance test (hwTsCapacitanceMmiTest)", "",
             "", nullptr, RunCapacitanceMmiTest},
            {"capacitance-running-test", "STATUS",
             "start or stop the capacitance running test (hwTsCapacitanceRunningTest)",
             "STATUS is 1 (start) or 0 (stop).", "i", nullptr, RunCapacitanceRunningTest},
            {"stylus-calibration-test", "",
             "run the stylus calibration test (hwTsStylusCalibrationMmiTest)", "", "", nullptr,
             RunStylusCalibrationTest},
            {"snr-test", "", "run the signal-to-noise test (hwTsSnrTest)", "", "", nullptr,
             RunSnrTest},
            {"run-command", "NAME [ARG]", "run a device command (hwTsRunCommand)",
             "The simulated device knows: help, state (the modes set so far and the scenario),\n"
             "echo ARG and raw; any other name fails.",
             "tT", nullptr, RunCommand},
            {"grip-data", "", "read the latest grip frame of 53 values (hwTsGetGripData)", "", "",
             nullptr, RunGripData},
            {"callback", "on|off", "register or unregister an event callback (hwTsSetCallback)",
             "Events that arrive while it is registered are printed. The result is the one the\n"
             "service returns: 1 for a second registration or an unregistration of none.",
             "b", CheckCallbackSwitch, RunCallback},
            {"grip-callback", "on|off",
             "register or unregister a grip callback (hwTsSetGripCallback)",
             "As callback, for grip frames.", "b", CheckCallbackSwitch, RunGripCallback},
            {"listen",
             "[--scenario FILE] [--duration S] [--until-done] [--speed F] [--touch] [--pen] "
             "[--grip]",
             "register callbacks, play a scenario and print each event as it arrives",
             "Registers the event callback (touch and pen) and the grip callback, as asked\n"
             "(all by default), starts the scenario (the built-in one by default) and prints\n"
             "each event with its time from the start. It stops on Ctrl-C, after --duration\n"
             "seconds, or with --until-done once every event of the scenario of the kinds it\n"
             "listens to has arrived; then it unregisters and prints a summary. --speed F plays\n"
             "the scenario F times as fast.\n"
             "\n"
             "Scenario lines: TIME touch EVENT | TIME pen main|sub EVENT VALUE TEXT |\n"
             "TIME grip V1 ... V53 (up to 53 values); TIME in seconds, # starts a comment.",
             "", CheckListen, RunListen},
            {"demo", "[--speed F]",
             "the built-in scenario end to end: events, diagnostics, snapshots",
             "Sets a few modes, registers both callbacks, streams the built-in scenario, runs\n"
             "the tests and reads the snapshots, unregisters, and prints a summary.",
             "", CheckDemo, RunDemo},
    };
    return commands;
}

const Command* FindCommand(const std::string& name) {
    for (const Command& command : Commands()) {
        if (name == command.name) return &command;
    }
    return nullptr;
}

bool RunNamed(Context& ctx, const std::string& name, std::vector<std::string> args) {
    Invocation inv;
    inv.command = FindCommand(name);
    inv.args = std::move(args);
    return inv.command->run(ctx, inv);
}

}  // namespace tpctl
