// The subcommands that call one interface method each, and the table of all subcommands.
#include <strings.h>
#include <unistd.h>

#include <touchscreen.h>

#include <algorithm>
#include <cstdio>

#include "Tpctl.h"
#include "tptext/Text.h"

namespace tpctl {

using ::aidl::vendor::zelvo::hardware::tp::ITPIntString;

namespace {

// The most bytes of text that the service hands back: its buffers less their NUL.
constexpr size_t kChipInfoMax = TOUCHSCREEN_CHIP_INFO_SIZE - 1;
constexpr size_t kTestTextMax = TOUCHSCREEN_TEST_TEXT_SIZE - 1;
constexpr size_t kCommandTextMax = TOUCHSCREEN_COMMAND_TEXT_SIZE - 1;

// Splits a usage text at its spaces and drops the square brackets, so that "NAME [ARG]" gives NAME
// and ARG. CheckPattern looks the names up by argument position, which works only while a
// command's usage has one word for each letter of its pattern, in the same order.
std::vector<std::string> UsageNames(const char* usage) {
    std::vector<std::string> names;
    std::string word;
    // The loop has no end condition because the terminating NUL must still be handled: it closes
    // the last word before the break.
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

// A ',' inside a word does not end a subcommand: say so where a word has one.
std::string CommaHint(const std::string& arg) {
    // An empty result lets callers append the hint without a test of their own.
    if (arg.find(',') == std::string::npos) return "";
    return "; a ',' ends a subcommand only at the end of a word or as a word of its own "
           "(glove on, roi on)";
}

// Relies on CheckPattern having accepted the word under a 'b' in the pattern: the index is not
// checked here, and a word that ParseSwitch refuses would read as off.
bool Switch(const Invocation& inv, size_t i) {
    bool on = false;
    ParseSwitch(inv.args[i], &on);
    return on;
}

// As Switch, for a place that the pattern marks 'i'; a text that ParseInt refuses would read as 0.
int32_t Int(const Invocation& inv, size_t i) {
    int32_t value = 0;
    ParseInt(inv.args[i], &value);
    return value;
}

// Unlike Switch and Int, this accepts an index past the end, because a text argument may be
// optional: "run-command help" has no second argument and passes an empty string for it.
std::string Arg(const Invocation& inv, size_t i) {
    return i < inv.args.size() ? inv.args[i] : std::string();
}

// A transaction that failed as such: the status is printed and counts as a failure.
bool TransactionOk(Context& ctx, const Invocation& inv, const ndk::ScopedAStatus& status) {
    // The Print functions below ask this first, since the result values say something about the
    // device only when the call itself went through. On failure this prints the whole outcome, so
    // the caller just returns false and prints nothing more.
    if (status.isOk()) return true;
    // The wrapper may hold no status object to ask for a code; 0 is printed then.
    int code = status.get() != nullptr ? status.getStatus() : 0;
    NoteTransactionFailure(ctx);
    if (ctx.out.json()) {
        ctx.out.Line(JsonObject()
                             .Str("type", "result")
                             .Str("command", inv.command->name)
                             .Strs("args", inv.args)
                             .Bool("ok", false)
                             .Int("status", code)
                             .Text());
    } else {
        ctx.out.Line(Label(inv) + ": failed: transaction failed, status " + std::to_string(code));
    }
    return false;
}

// The fields that a JSON result starts with, in a fixed order. Callers add their own result
// fields, and PrintOutcome adds "ok" and the reason last.
JsonObject ResultObject(const Invocation& inv) {
    JsonObject object;
    object.Str("type", "result").Str("command", inv.command->name).Strs("args", inv.args);
    return object;
}

// The bool is the whole answer, so no raw value is passed: the text output says only ok or failed,
// while the JSON also has "result".
bool PrintBool(Context& ctx, const Invocation& inv, const ndk::ScopedAStatus& status, bool result) {
    if (!TransactionOk(ctx, inv, status)) return false;
    return PrintOutcome(ctx, inv, result, "", "", ResultObject(inv).Bool("result", result));
}

// Here 0 means success. The number is passed on as the raw value, which the text output shows only
// on failure: a result of 1 reads "failed (1)".
bool PrintInt(Context& ctx, const Invocation& inv, const ndk::ScopedAStatus& status,
              int32_t result) {
    if (!TransactionOk(ctx, inv, status)) return false;
    return PrintOutcome(ctx, inv, result == 0, std::to_string(result), "",
                        ResultObject(inv).Int("result", result));
}

// textMax: the most bytes of text the interface carries for this call; a text that long may
// have been cut, and the output says so.
bool PrintIntString(Context& ctx, const Invocation& inv, const ndk::ScopedAStatus& status,
                    const ITPIntString& result, size_t textMax) {
    if (!TransactionOk(ctx, inv, status)) return false;
    const bool ok = result.intValue == 0;
    const std::string& text = result.strValue;
    // The result carries no flag for a cut, so the length is the only sign: a text that fits
    // exactly cannot be told from a longer one that was shortened.
    const bool full = text.size() >= textMax;
    JsonObject json = ResultObject(inv).Int("result", result.intValue).Str("text", text);
    if (full) json.Bool("may_be_cut", true);
    std::string extra;
    // A text of one line goes in quotes behind the result, on the same line.
    if (text.find('\n') == std::string::npos) {
        if (!text.empty()) extra = " " + Quoted(text);
    } else {
        // Several lines: each indented under the result.
        size_t start = 0;
        // A newline at the very end adds no blank line: for "a\nb\n" the start reaches the size of
        // the text after b and the loop ends with two lines.
        while (start < text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            extra += "\n  " + tptext::Printable(text.substr(start, end - start), true);
            start = end + 1;
        }
    }
    if (full) {
        // The note begins with a newline, so PrintOutcome keeps it below the first line even when
        // the text itself has one line.
        extra += "\n  (the text fills the " + std::to_string(textMax) +
                 " bytes that the result holds: it may have been cut)";
    }
    // A device text that already says why needs no repeating.
    std::string reason = ok || ctx.sim == nullptr ? "" : ctx.sim->refusal(inv);
    if (reason == text) reason.clear();
    // The reason is always passed, even when empty. Left without a value, PrintOutcome would fetch
    // the refusal again on failure and print the very text that was just cleared as a repeat.
    return PrintOutcome(ctx, inv, ok, std::to_string(result.intValue), extra, json, reason);
}

bool PrintArray(Context& ctx, const Invocation& inv, const ndk::ScopedAStatus& status, bool result,
                const std::vector<int32_t>& data) {
    if (!TransactionOk(ctx, inv, status)) return false;
    std::string extra;
    // A success with no values still prints "[0]", so that it can be told from a failure, which
    // shows a list only if values came with it. Three values read "[3] 1 2 3".
    if (result || !data.empty()) {
        extra = " [" + std::to_string(data.size()) + "]";
        for (int32_t v : data) extra += " " + std::to_string(v);
    }
    return PrintOutcome(ctx, inv, result, "", extra,
                        ResultObject(inv).Bool("result", result).Raw("data", JsonInts(data)));
}

// Shorthand for the Run functions below, undefined again after the last of them. ctx.service must
// be set before any of them is called.
#define SERVICE (*ctx.service)

// The Run functions share one shape: take the arguments by position, make one call, and hand the
// status and the result together to the Print function for that result type. They return true only
// if the transaction and the method both succeeded.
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

// The order of the arguments is that of the usage text: switch, X0, Y0, X1, Y1. The pattern
// requires all five even for off, so "cover-window off" is refused with "missing X0".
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

// MODE, PARAM1 and PARAM2 go through as plain integers. The limits in the help text are not tested
// on this side, so a value beyond them still reaches the service and its answer is what gets
// printed.
bool RunDoze(Context& ctx, const Invocation& inv) {
    bool out = false;
    auto status = SERVICE.hwTsSetDozeMode(Int(inv, 0), Int(inv, 1), Int(inv, 2), &out);
    return PrintBool(ctx, inv, status, out);
}

// The mask may be typed in hex, as ParseInt reads both forms: 0x1F and 31 send the same value.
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

// The text goes to the service as typed, with no check of its length here. The result is an int
// rather than a bool, so success is 0 and PrintInt does the printing.
bool RunFeatureConfig(Context& ctx, const Invocation& inv) {
    int32_t out = 0;
    auto status = SERVICE.hwSetFeatureConfig(Int(inv, 0), Arg(inv, 1), &out);
    return PrintInt(ctx, inv, status, out);
}

// The argument is a number and not a switch, so "on" is refused by the pattern before this runs.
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

// The result carries a code and a text. The limit passed to PrintIntString has to be the one for
// this kind of call, since it decides whether the output warns of a cut text.
bool RunCalibrationTest(Context& ctx, const Invocation& inv) {
    ITPIntString out;
    auto status = SERVICE.hwTsCalibrationTest(Int(inv, 0), &out);
    return PrintIntString(ctx, inv, status, out, kTestTextMax);
}

bool RunCapacitanceMmiTest(Context& ctx, const Invocation& inv) {
    ITPIntString out;
    auto status = SERVICE.hwTsCapacitanceMmiTest(&out);
    return PrintIntString(ctx, inv, status, out, kTestTextMax);
}

// STATUS is sent as an integer, so the words on and off, which the switch commands take, are not
// accepted here.
bool RunCapacitanceRunningTest(Context& ctx, const Invocation& inv) {
    ITPIntString out;
    auto status = SERVICE.hwTsCapacitanceRunningTest(Int(inv, 0), &out);
    return PrintIntString(ctx, inv, status, out, kTestTextMax);
}

bool RunStylusCalibrationTest(Context& ctx, const Invocation& inv) {
    ITPIntString out;
    auto status = SERVICE.hwTsStylusCalibrationMmiTest(&out);
    return PrintIntString(ctx, inv, status, out, kTestTextMax);
}

// The one test here that returns a bare number: there is no text to show and so no limit to pass.
bool RunSnrTest(Context& ctx, const Invocation& inv) {
    int32_t out = 0;
    auto status = SERVICE.hwTsSnrTest(&out);
    return PrintInt(ctx, inv, status, out);
}

// Chip information has a limit of its own; with the one for tests, the warning of a cut text would
// come at the wrong length.
bool RunChipInfo(Context& ctx, const Invocation& inv) {
    ITPIntString out;
    auto status = SERVICE.hwTsGetChipInfo(&out);
    return PrintIntString(ctx, inv, status, out, kChipInfoMax);
}

// Without ARG the service receives an empty string, so it cannot tell a missing argument from an
// empty one.
bool RunCommand(Context& ctx, const Invocation& inv) {
    ITPIntString out;
    auto status = SERVICE.hwTsRunCommand(Arg(inv, 0), Arg(inv, 1), &out);
    return PrintIntString(ctx, inv, status, out, kCommandTextMax);
}

// The values and the success flag come back separately, and both go to PrintArray. The number of
// values is not checked against the count in the help text; it is printed in brackets, where a
// short list shows.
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

// Explains a likely cause once per process, however many calls fail. It stays silent with the
// simulated device, where being root does not matter, and for root itself.
void NoteTransactionFailure(const Context& ctx) {
    static bool noted = false;
    if (noted || ctx.sim != nullptr || geteuid() == 0) return;
    noted = true;
    // Goes to stderr so that the results on standard output, JSON lines above all, are not mixed
    // with advice.
    fprintf(stderr,
            "tpctl: a call failed as a transaction, and tpctl does not run as root: run it as "
            "root (adb root) on a userdebug or eng build\n");
}

// Upper and lower case are equal, so "ON" and "True" work. For any other word *on keeps its value,
// and the caller must look at the return value to tell a refusal from off.
bool ParseSwitch(const std::string& text, bool* on) {
    for (const char* word : {"on", "1", "true"}) {
        if (strcasecmp(text.c_str(), word) == 0) {
            *on = true;
            return true;
        }
    }
    for (const char* word : {"off", "0", "false"}) {
        if (strcasecmp(text.c_str(), word) == 0) {
            *on = false;
            return true;
        }
    }
    return false;
}

// Stays a thin wrapper so that the command line follows the same integer rules as the other users
// of tptext.
bool ParseInt(const std::string& text, int32_t* value) {
    return tptext::ParseInt32(text, value);
}

// Goes through whole millionths instead of a floating-point parser, which keeps out exponents,
// infinity and NaN. "0.25" gives 250000 and then 0.25; the smallest value accepted is 0.000001.
bool ParsePositive(const std::string& text, double* value) {
    int64_t micros = 0;
    // Zero is refused after parsing, so "0" and "0.000" fail alike.
    if (!tptext::ParseMicros(text, &micros) || micros == 0) return false;
    *value = static_cast<double>(micros) / 1e6;
    return true;
}

// Checks the arguments against the pattern and returns an error message, or an empty string if
// they fit. Each letter is one place: b a switch, i an int32, t any text; a capital marks the
// place as optional. Switch and Int depend on this check, as they report no errors themselves.
std::string CheckPattern(Invocation& inv) {
    const std::string pattern = inv.command->pattern;
    const std::vector<std::string> names = UsageNames(inv.command->usage);
    size_t required = 0;
    // Only the number of small letters counts, so optional places have to come last in a pattern.
    // "tT" requires one argument and allows two.
    for (char c : pattern) required += (c >= 'a' && c <= 'z') ? 1 : 0;
    if (inv.args.size() < required) {
        // The number of arguments given is also the index of the first one missing: "doze 1" has
        // one, so names[1], PARAM1, is reported.
        return "missing " + names[inv.args.size()] + " (usage: " + inv.command->name + " " +
               inv.command->usage + ")";
    }
    // The words in the places of the pattern first: in "glove on,roi on" the bad word is "on,roi",
    // not the "on" after it.
    for (size_t i = 0; i < std::min(inv.args.size(), pattern.size()); ++i) {
        const std::string& arg = inv.args[i];
        // Setting bit 0x20 turns a capital into its small letter, so an optional place is checked
        // like a required one: 'T' (0x54) becomes 't' (0x74).
        char kind = static_cast<char>(pattern[i] | 0x20);
        bool on;
        int32_t value;
        if (kind == 'b' && !ParseSwitch(arg, &on)) {
            return "expected on or off, not '" + tptext::Printable(arg) + "'" + CommaHint(arg);
        }
        if (kind == 'i' && !ParseInt(arg, &value)) {
            // Tells a number that is too large from something that is no number: 3000000000 gets
            // the range, while "abc" gets the accepted forms and, if it holds a comma, the hint
            // about commas.
            if (tptext::IsInteger(arg)) {
                return names[i] + " " + tptext::Printable(arg) +
                       " is out of range: the interface takes an integer from " +
                       tptext::kInt32Range;
            }
            return names[i] + " must be an integer (decimal or 0x hex), not '" +
                   tptext::Printable(arg) + "'" + CommaHint(arg);
        }
    }
    // Comes after the loop, so that a bad word in a known place is reported before a surplus one.
    if (inv.args.size() > pattern.size()) {
        std::string error = "unexpected argument '" + tptext::Printable(inv.args[pattern.size()]) +
                            "' (usage: " + inv.command->name + (pattern.empty() ? "" : " ") +
                            inv.command->usage + ")";
        // The last argument that has a place in the pattern. With an empty pattern the index falls
        // back to 0, which exists because there is at least one surplus argument; the test below
        // then ignores it.
        const std::string& before = inv.args[pattern.size() - (pattern.empty() ? 0 : 1)];
        // Only a text can get here with a comma at its end, since a switch or an integer such as
        // "on," has already failed in the loop. For aft-config with the arguments "a,", "glove"
        // and "on", the surplus word is glove and the hint explains why it was not taken as a new
        // subcommand.
        if (!pattern.empty() && !before.empty() && before.back() == ',') {
            error += "; a ',' at the end of a text is a part of it: put ' , ' or ' -- ' "
                     "between subcommands";
        }
        return error;
    }
    return "";
}

// Rebuilds the command as a heading for its output. Arguments that could be misread are quoted, so
// that the borders between them stay visible.
std::string Label(const Invocation& inv) {
    std::string label = inv.command->name;
    for (const std::string& arg : inv.args) {
        // An empty argument is quoted too; bare, it would vanish from the label.
        bool plain = !arg.empty();
        // Bytes above 0x7F are never plain, whether char is signed or not: as negative values they
        // fail the first comparison, as large ones the second.
        for (char c : arg) plain = plain && c > ' ' && c < 0x7F && c != '"' && c != '\\';
        label += " " + (plain ? arg : Quoted(arg));
    }
    return label;
}

// The common end of a call that went through: prints one result and returns ok unchanged, so
// callers can return it directly. In JSON mode raw and extra are not used, so whatever they say
// has to be in json already.
bool PrintOutcome(Context& ctx, const Invocation& inv, bool ok, const std::string& raw,
                  const std::string& extra, JsonObject json, std::optional<std::string> given) {
    // A given value wins even when it is empty, which is how a caller suppresses the reason.
    // Otherwise the simulated device is asked, and only after a failure; with a real device there
    // is no reason to show.
    std::string reason;
    if (given.has_value()) {
        reason = *given;
    } else if (!ok && ctx.sim != nullptr) {
        reason = ctx.sim->refusal(inv);
    }
    if (ctx.out.json()) {
        json.Bool("ok", ok);
        if (!reason.empty()) json.Str("reason", reason);
        ctx.out.Line(json.Text());
        return ok;
    }
    std::string line = Label(inv) + ": " + (ok ? "ok" : "failed");
    if (!ok && !raw.empty()) line += " (" + raw + ")";
    // The reason goes on the first line, before a text of several lines.
    size_t newline = extra.find('\n');
    // If extra has no newline, newline is npos and substr takes all of it. If extra starts with a
    // newline, this adds nothing, and the reason follows the result directly.
    line += extra.substr(0, newline);
    if (!reason.empty()) line += ": " + tptext::Printable(reason, true);
    // The rest keeps its leading newline, so the lines below are added as they were built. With a
    // two-line text and a reason, the output is the result and reason, then a, then b.
    if (newline != std::string::npos) line += extra.substr(newline);
    ctx.out.Line(line);
    return ok;
}

// The table is built on the first call and never changes afterwards, so pointers to its entries,
// such as those from FindCommand, stay valid until the program ends.
const std::vector<Command>& Commands() {
    // The pattern and the usage of an entry must be changed together, as CheckPattern pairs the
    // letters with the words. The entries that take options, listen, compare and demo, have an
    // empty pattern and name a check function of their own instead.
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
             "Events that arrive while it is registered are printed. The service refuses (1) a\n"
             "second registration and an unregistration of none; tpctl says which it was.",
             "b", CheckCallbackSwitch, RunCallback},
            {"grip-callback", "on|off",
             "register or unregister a grip callback (hwTsSetGripCallback)",
             "As callback, for grip frames.", "b", CheckCallbackSwitch, RunGripCallback},
            {"listen",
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
             "", CheckListen, RunListen},
            {"compare", "A B [--time-tolerance S]",
             "compare two recordings or scenarios, event by event",
             "Reads A and B as scenarios (a recording is one; - is standard input) and matches\n"
             "their events of each kind in order, by content. It prints the first 20\n"
             "differences, each with its lines: missing (in A, not in B), extra (in B, not in\n"
             "A), changed (code, value, text, frame, channel), then a verdict. With\n"
             "--time-tolerance S, a matched event whose times differ by more than S seconds is\n"
             "a drift. Between kinds order does not matter: each is delivered on its own.\n"
             "\"pen unknown\" (a recording's pen event) matches either channel, in either\n"
             "order, since each channel has a worker of its own; a touch value of 0 matches\n"
             "any, since the service delivers every touch event with value 0. Exit status 0\n"
             "when they match, 1 when they differ, 2 when a file cannot be read as a scenario.",
             "", CheckCompare, RunCompare},
            {"demo", "[--speed F]",
             "the built-in scenario end to end: events, diagnostics, snapshots",
             "Sets a few modes, registers both callbacks, streams the built-in scenario, runs\n"
             "the tests and reads the snapshots, unregisters, and prints a summary.",
             "", CheckDemo, RunDemo},
    };
    return commands;
}

// The name must match exactly, including case. Callers get a null pointer for an unknown name, and
// otherwise a pointer into the table, which they do not own.
const Command* FindCommand(const std::string& name) {
    for (const Command& command : Commands()) {
        if (name == command.name) return &command;
    }
    return nullptr;
}

// Runs a subcommand from code instead of from the command line. Neither the name nor the arguments
// are checked here: the name has to be one in the table, and the arguments have to fit its pattern
// already, as the run functions take them on trust.
bool RunNamed(Context& ctx, const std::string& name, std::vector<std::string> args) {
    Invocation inv;
    inv.command = FindCommand(name);
    inv.args = std::move(args);
    inv.sim = ctx.sim;
    // Cleared before the run because the Print functions read the refusal after a failure; one
    // left by an earlier call could otherwise be shown as the reason for this one.
    if (ctx.sim != nullptr) ctx.sim->clearRefusal();
    return inv.command->run(ctx, inv);
}

}  // namespace tpctl
