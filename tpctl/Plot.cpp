// plot: reads one capture (or two) and writes the page of its timeline. It calls no service.
#include "Plot.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "Commands.h"
#include "Stream.h"
#include "Suggest.h"
#include "tptext/Text.h"

namespace tpctl {

namespace {

// A scenario holds at most kScenarioEventsMax lines of kScenarioLineMax bytes, and comments
// besides; past this a file is not one, and is not read into memory whole.
constexpr size_t kCaptureBytesMax = size_t{1} << 30;

std::string ReadAll(int fd, const std::string& name, std::string* text) {
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof(buffer));
        if (n == 0) return "";
        if (n < 0) {
            if (errno == EINTR) continue;
            return "cannot read " + tptext::Printable(name) + ": " + strerror(errno);
        }
        text->append(buffer, static_cast<size_t>(n));
        if (text->size() > kCaptureBytesMax) {
            return tptext::Printable(name) + " is too large for a scenario";
        }
    }
}

std::string Load(const std::string& file, std::shared_ptr<const PlotCapture>* out) {
    auto capture = std::make_shared<PlotCapture>();
    std::string text;
    std::string error;
    if (file == "-") {
        capture->name = "standard input";
        error = ReadAll(STDIN_FILENO, capture->name, &text);
    } else {
        capture->name = file;
        const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return "cannot open " + tptext::Printable(file) + ": " + strerror(errno);
        error = ReadAll(fd, file, &text);
        close(fd);
    }
    if (!error.empty()) return error;
    sim::ScenarioError bad;
    if (sim::ParseScenario(text, &capture->scenario, &bad) != 0) {
        return tptext::Printable(capture->name) + " line " + std::to_string(bad.line) + ": " +
               bad.reason;
    }
    *out = std::move(capture);
    return "";
}

// The page next to the capture: its name with .html for its extension.
std::string DefaultOutput(const std::string& file) {
    const size_t slash = file.rfind('/');
    const size_t dot = file.rfind('.');
    const bool extension =
            dot != std::string::npos && dot > 0 && (slash == std::string::npos || dot > slash + 1);
    return (extension ? file.substr(0, dot) : file) + ".html";
}

std::string WriteAll(const std::string& path, const std::string& page) {
    const bool toStdout = path == "-";
    const int fd = toStdout ? STDOUT_FILENO
                            : open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return "cannot create " + tptext::Printable(path) + ": " + strerror(errno);
    size_t done = 0;
    std::string error;
    while (done < page.size()) {
        const ssize_t n = write(fd, page.data() + done, page.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = "cannot write " + tptext::Printable(toStdout ? "standard output" : path) +
                    ": " + strerror(n < 0 ? errno : EIO);
            break;
        }
        done += static_cast<size_t>(n);
    }
    if (!toStdout && close(fd) != 0 && error.empty()) {
        error = "cannot write " + tptext::Printable(path) + ": " + strerror(errno);
    }
    return error;
}

std::string LaneCounts(const PlotCounts& counts) {
    return "touch " + std::to_string(counts.touch) + ", pen main " +
           std::to_string(counts.penMain) + ", pen sub " + std::to_string(counts.penSub) +
           ", pen unknown " + std::to_string(counts.penUnknown) + ", grip " +
           std::to_string(counts.grip);
}

}  // namespace

PlotCounts CountLanes(const sim::Scenario& scenario) {
    PlotCounts counts;
    for (const sim::ScenarioEvent& e : scenario.events) {
        switch (e.kind) {
            case sim::EventKind::kTouch:
                ++counts.touch;
                break;
            case sim::EventKind::kMainPen:
                ++(e.channelKnown ? counts.penMain : counts.penUnknown);
                break;
            case sim::EventKind::kSubPen:
                ++counts.penSub;
                break;
            case sim::EventKind::kGrip:
                ++counts.grip;
                break;
        }
    }
    return counts;
}

namespace {

std::string CheckPlot(Invocation& inv) {
    PlotOptions& options = inv.plot;
    bool output = false;
    bool tolerance = false;
    for (size_t i = 0; i < inv.args.size(); ++i) {
        const std::string& arg = inv.args[i];
        auto value = [&](const char* option, std::string* text) -> std::string {
            if (arg != option) {
                *text = arg.substr(arg.find('=') + 1);
            } else if (i + 1 < inv.args.size()) {
                *text = inv.args[++i];
            } else {
                return std::string(option) + " needs a value";
            }
            return "";
        };
        if (arg == "-o" || arg == "--output" || arg.rfind("--output=", 0) == 0) {
            if (output) return "-o is given twice";
            output = true;
            std::string error = value(arg == "-o" ? "-o" : "--output", &options.outPath);
            if (!error.empty()) return error;
            if (options.outPath.empty()) return "-o needs a file name";
        } else if (arg == "--time-tolerance" || arg.rfind("--time-tolerance=", 0) == 0) {
            if (tolerance) return "--time-tolerance is given twice";
            tolerance = true;
            std::string text;
            std::string error = value("--time-tolerance", &text);
            if (!error.empty()) return error;
            error = ParseTimeTolerance(text, &options.toleranceUs);
            if (!error.empty()) return error;
        } else if (arg.size() > 1 && arg[0] == '-') {
            return "unknown option '" + tptext::Printable(arg) + "'" +
                   DidYouMean(arg.substr(0, arg.find('=')), {"--output", "--time-tolerance"});
        } else if (options.files.size() == 2) {
            return "unexpected argument '" + tptext::Printable(arg) + "' (usage: plot " +
                   inv.command->usage + ")";
        } else {
            options.files.push_back(arg);
        }
    }
    if (options.files.empty()) {
        return "it needs a capture (usage: plot " + std::string(inv.command->usage) + ")";
    }
    if (tolerance && options.files.size() < 2) {
        return "--time-tolerance is for two captures, as compare's";
    }
    int stdinReaders = 0;
    for (const std::string& file : options.files) stdinReaders += file == "-" ? 1 : 0;
    if (stdinReaders > 1) return "standard input can be one of the two, not both";
    inv.readsStandardInput = stdinReaders > 0;
    if (options.outPath.empty()) {
        if (options.files[0] == "-") return "a capture on standard input needs -o FILE.html";
        options.outPath = DefaultOutput(options.files[0]);
    }
    for (size_t side = 0; side < options.files.size(); ++side) {
        // What an earlier listen of the run records is read once that listen has made it.
        if (RecordedBefore(inv, options.files[side])) continue;
        std::string error = Load(options.files[side], &options.captures[side]);
        if (!error.empty()) return error;
    }
    return "";
}

bool RunPlot(Context& ctx, const Invocation& inv) {
    const PlotOptions& options = inv.plot;
    std::shared_ptr<const PlotCapture> captures[2] = {options.captures[0], options.captures[1]};
    std::string error;
    for (size_t side = 0; side < options.files.size() && error.empty(); ++side) {
        if (captures[side] == nullptr) error = Load(options.files[side], &captures[side]);
    }
    PlotPageInput input;
    std::string title = "tpctl plot";
    for (size_t side = 0; side < options.files.size(); ++side) {
        if (captures[side] == nullptr) continue;
        input.captures.push_back(captures[side].get());
        title += " " + tptext::Printable(captures[side]->name);
    }
    if (error.empty() && input.captures.size() == 2) {
        CompareSettings settings;
        settings.toleranceUs = options.toleranceUs;
        CompareResult result = CompareScenarios(captures[0]->scenario, captures[1]->scenario,
                                                captures[0]->name, captures[1]->name, settings);
        input.differences = std::move(result.differences);
        input.verdict = std::move(result.verdict);
    }
    if (error.empty()) error = WriteAll(options.outPath, PlotPage(title, PlotDataJson(input)));
    if (!error.empty()) {
        fprintf(stderr, "tpctl: plot: %s\n", error.c_str());
        if (ctx.out.json()) {
            ctx.out.Line(
                    JsonObject().Str("type", "plot").Bool("ok", false).Str("reason", error).Text());
        }
        return false;
    }
    if (options.outPath == "-") return true;
    if (ctx.out.json()) {
        JsonObject json;
        json.Str("type", "plot").Bool("ok", true).Str("page", options.outPath);
        for (size_t side = 0; side < input.captures.size(); ++side) {
            const PlotCounts counts = CountLanes(input.captures[side]->scenario);
            const std::string prefix = side == 0 ? "" : "b_";
            json.Str(prefix + "capture", input.captures[side]->name)
                    .Int(prefix + "touch", static_cast<int64_t>(counts.touch))
                    .Int(prefix + "pen_main", static_cast<int64_t>(counts.penMain))
                    .Int(prefix + "pen_sub", static_cast<int64_t>(counts.penSub))
                    .Int(prefix + "pen_unknown", static_cast<int64_t>(counts.penUnknown))
                    .Int(prefix + "grip", static_cast<int64_t>(counts.grip));
        }
        if (input.captures.size() == 2) {
            json.Int("differences", static_cast<int64_t>(input.differences.size()));
        }
        return ctx.out.Line(json.Text());
    }
    std::string line = "plot: " + tptext::Printable(options.outPath) + ":";
    for (size_t side = 0; side < input.captures.size(); ++side) {
        line += std::string(side == 0 ? " " : "; ") +
                tptext::Printable(input.captures[side]->name) + " (" +
                LaneCounts(CountLanes(input.captures[side]->scenario)) + ")";
    }
    if (input.captures.size() == 2) {
        line += "; " + Counted(input.differences.size(), "difference");
    }
    return ctx.out.Line(line);
}

}  // namespace

const Command kPlotCommand = {
        "plot",
        "CAPTURE [OTHER] [-o FILE.html] [--time-tolerance S]",
        "draw a capture's timeline, or two captures', as one HTML page",
        "Writes one page that needs nothing else (no network: it opens offline), by\n"
        "default CAPTURE's name with .html (-o - is standard output). Its time axis has\n"
        "a lane for touch events (by code), main pen, sub pen and, as a recording has\n"
        "them, pen unknown (value; the text on hover), and a heat map of the grip frames\n"
        "(the 53 values of each frame as a column); the header's build and chip on top.\n"
        "Hover shows an event's line; the wheel zooms, a drag pans, Reset shows it all.\n"
        "With OTHER, both on one time axis, and compare's differences marked (missing,\n"
        "extra, changed, drift; --time-tolerance as compare's) under its verdict line.\n"
        "It reads files only and calls no service. Meant for the host: adb pull a\n"
        "capture and plot it there (on a device it runs too, and writes the page).",
        "",
        CheckPlot,
        RunPlot,
        false};

}  // namespace tpctl
