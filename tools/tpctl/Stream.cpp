// The stream of events that listen and the demo share: register, play the scenario, wait for a
// stop, unregister, and sum up.
#include <cstdio>
#include <memory>

#include "Registration.h"
#include "StopSignals.h"
#include "Tpctl.h"

namespace tpctl {

namespace {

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

bool Stream(Context& ctx, const ListenOptions& options, bool untilDone, double limitS, bool verbose,
            Recording* recording) {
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
