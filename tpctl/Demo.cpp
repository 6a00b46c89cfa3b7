// The demo: the built-in scenario of the simulated device end to end.
#include <optional>

#include "Commands.h"
#include "Demo.h"
#include "Stream.h"

namespace tpctl {

namespace {

// A line of text that says what happens: {"type":"demo","text":text} in JSON, with "ok" where it
// gives an outcome.
void Note(Context& ctx, const std::string& text, std::optional<bool> ok = std::nullopt) {
    if (!ctx.out.json()) {
        ctx.out.Line(text);
        return;
    }
    JsonObject json;
    json.Str("type", "demo").Str("text", text);
    if (ok.has_value()) json.Bool("ok", *ok);
    ctx.out.Line(json.Text());
}

std::string CheckDemo(Invocation& inv) {
    if (inv.sim == nullptr) {
        return "needs the simulated device, which only the host build of tpctl has";
    }
    return CheckListenOptions(inv, false);
}

bool RunDemo(Context& ctx, const Invocation& inv) {
    const ListenOptions& options = inv.listen;
    const ListenScenario& scenario = *options.scenario;
    const double length = static_cast<double>(scenario.lengthUs) / 1e6 / options.speed;
    Note(ctx, "== demo: the built-in scenario, " + Counted(scenario.eventCount, "event") +
                      " over " + Seconds(length) + " s");
    bool ok = true;
    Note(ctx, "== modes");
    ok = RunNamed(ctx, "glove", {"on"}) && ok;
    ok = RunNamed(ctx, "roi", {"on"}) && ok;
    ok = RunNamed(ctx, "gesture", {"1"}) && ok;
    ok = RunNamed(ctx, "gesture-report", {"on"}) && ok;
    Note(ctx, "== events");
    // Every event is expected; the limit only guards against a delivery that never comes.
    bool signalled = false;
    ok = Stream(ctx, options, true, length + 20.0, true, nullptr, &signalled) && ok;
    // Ctrl-C (or another stop signal) ends the demo: the user asked it to stop, not to skip
    // ahead to the diagnostics.
    if (signalled) {
        Note(ctx, "== demo interrupted", false);
        return false;
    }
    Note(ctx, "== diagnostics");
    ok = RunNamed(ctx, "chip-info", {}) && ok;
    ok = RunNamed(ctx, "capacitance-mmi-test", {}) && ok;
    ok = RunNamed(ctx, "calibration-test", {"0"}) && ok;
    ok = RunNamed(ctx, "capacitance-running-test", {"1"}) && ok;
    ok = RunNamed(ctx, "stylus-calibration-test", {}) && ok;
    ok = RunNamed(ctx, "snr-test", {}) && ok;
    Note(ctx, "== snapshots");
    ok = RunNamed(ctx, "roi-data", {}) && ok;
    ok = RunNamed(ctx, "grip-data", {}) && ok;
    ok = RunNamed(ctx, "gesture-data", {}) && ok;
    ok = RunNamed(ctx, "run-command", {"state", ""}) && ok;
    Note(ctx, ok ? "== demo done" : "== demo done, with failures", ok);
    return ok;
}

}  // namespace

const Command kDemoCommand = {
        "demo",
        "[--speed F]",
        "the built-in scenario end to end: events, diagnostics, snapshots",
        "Sets a few modes, registers both callbacks, streams the built-in scenario, runs\n"
        "the tests and reads the snapshots, unregisters, and prints a summary.",
        "",
        CheckDemo,
        RunDemo,
        true,
        "It needs the simulated device: run it with the host build of tpctl."};

}  // namespace tpctl
