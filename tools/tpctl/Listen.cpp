// The event subcommands: listen, demo, and the bare callback registrations.
#include <aidl/vendor/zelvo/hardware/tp/BnTPCallback.h>
#include <aidl/vendor/zelvo/hardware/tp/BnTPGripCallback.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>

#include "Tpctl.h"
#include "sim/SimDevice.h"

namespace tpctl {

namespace {

using ::aidl::vendor::zelvo::hardware::tp::BnTPCallback;
using ::aidl::vendor::zelvo::hardware::tp::BnTPGripCallback;
using Clock = std::chrono::steady_clock;

// The self-pipe of a listen: the SIGINT handler and the event sink write one byte to it, the
// listening thread waits on it. Only the handler's write happens in signal context.
int gWakePipe[2] = {-1, -1};
constexpr char kWakeInterrupt = 'i';
constexpr char kWakeDone = 'd';

void OnInterrupt(int) {
    int saved = errno;
    char byte = kWakeInterrupt;
    ssize_t written = write(gWakePipe[1], &byte, 1);
    (void)written;
    errno = saved;
}

int OpenWakePipe() {
    if (gWakePipe[0] >= 0) return 0;
    return pipe2(gWakePipe, O_CLOEXEC | O_NONBLOCK);
}

void DrainWakePipe() {
    char bytes[64];
    while (read(gWakePipe[0], bytes, sizeof(bytes)) > 0) {
    }
}

struct Counts {
    size_t touch = 0;
    size_t pen = 0;
    size_t grip = 0;
};

// Where the callbacks deliver: prints each event and counts it; tells the listener once every
// expected event has come.
class EventSink {
  public:
    EventSink(Output& out, bool touch, bool pen, bool grip)
        : mOut(out), mShowTouch(touch), mShowPen(pen), mShowGrip(grip) {}

    // Events are timed from now on; once the counts reach expected, the wake pipe is told.
    void Begin(const Counts* expected) {
        std::lock_guard<std::mutex> lock(mLock);
        mOrigin = Clock::now();
        mCounts = Counts();
        mExpectDone = expected != nullptr;
        if (expected != nullptr) mExpected = *expected;
        mDoneSent = false;
        CheckDoneLocked();
    }

    Counts Received() {
        std::lock_guard<std::mutex> lock(mLock);
        return mCounts;
    }

    double Elapsed() {
        std::lock_guard<std::mutex> lock(mLock);
        return std::chrono::duration<double>(Clock::now() - mOrigin).count();
    }

    void Touch(int32_t event, int32_t value) {
        std::lock_guard<std::mutex> lock(mLock);
        if (!mShowTouch) return;
        ++mCounts.touch;
        double t = SinceOriginLocked();
        if (mOut.json()) {
            mOut.Line(EventObject("touch", t).Int("event", event).Int("value", value).Text());
        } else {
            mOut.Line(Stamp(t) + "touch  event=" + std::to_string(event));
        }
        CheckDoneLocked();
    }

    void Pen(int32_t event, int32_t value, const std::string& text) {
        std::lock_guard<std::mutex> lock(mLock);
        if (!mShowPen) return;
        ++mCounts.pen;
        double t = SinceOriginLocked();
        if (mOut.json()) {
            mOut.Line(EventObject("pen", t)
                              .Int("event", event)
                              .Int("value", value)
                              .Str("text", text)
                              .Text());
        } else {
            mOut.Line(Stamp(t) + "pen    event=" + std::to_string(event) +
                      " value=" + std::to_string(value) + " text=" + JsonString(text));
        }
        CheckDoneLocked();
    }

    void Grip(const std::vector<int32_t>& data) {
        std::lock_guard<std::mutex> lock(mLock);
        if (!mShowGrip) return;
        ++mCounts.grip;
        double t = SinceOriginLocked();
        if (mOut.json()) {
            mOut.Line(EventObject("grip", t).Raw("data", JsonInts(data)).Text());
        } else {
            // Trailing zeros are left out: most frames use few of the 53 values.
            size_t shown = data.size();
            while (shown > 0 && data[shown - 1] == 0) --shown;
            std::string line = Stamp(t) + "grip   [" + std::to_string(data.size()) + "]";
            for (size_t i = 0; i < shown; ++i) line += " " + std::to_string(data[i]);
            if (shown < data.size()) line += " ...";
            mOut.Line(line);
        }
        CheckDoneLocked();
    }

  private:
    double SinceOriginLocked() const {
        return std::chrono::duration<double>(Clock::now() - mOrigin).count();
    }

    static std::string Stamp(double t) {
        char text[32];
        snprintf(text, sizeof(text), "[%8.3f] ", t);
        return text;
    }

    static JsonObject EventObject(const char* kind, double t) {
        JsonObject object;
        object.Str("type", "event").Str("kind", kind).Raw("t", Seconds(t));
        return object;
    }

    void CheckDoneLocked() {
        if (!mExpectDone || mDoneSent) return;
        if (mCounts.touch >= mExpected.touch && mCounts.pen >= mExpected.pen &&
            mCounts.grip >= mExpected.grip) {
            mDoneSent = true;
            char byte = kWakeDone;
            ssize_t written = write(gWakePipe[1], &byte, 1);
            (void)written;
        }
    }

    Output& mOut;
    const bool mShowTouch;
    const bool mShowPen;
    const bool mShowGrip;
    std::mutex mLock;
    Clock::time_point mOrigin = Clock::now();
    Counts mCounts;
    Counts mExpected;
    bool mExpectDone = false;
    bool mDoneSent = false;
};

class PrintingCallback : public BnTPCallback {
  public:
    explicit PrintingCallback(std::shared_ptr<EventSink> sink) : mSink(std::move(sink)) {}
    ndk::ScopedAStatus onEvent(int32_t event, int32_t value) override {
        mSink->Touch(event, value);
        return ndk::ScopedAStatus::ok();
    }
    ndk::ScopedAStatus onPenFrepEvent(int32_t event, int32_t value,
                                      const std::string& text) override {
        mSink->Pen(event, value, text);
        return ndk::ScopedAStatus::ok();
    }

  private:
    std::shared_ptr<EventSink> mSink;
};

class PrintingGripCallback : public BnTPGripCallback {
  public:
    explicit PrintingGripCallback(std::shared_ptr<EventSink> sink) : mSink(std::move(sink)) {}
    ndk::ScopedAStatus onGripData(const std::vector<int32_t>& data) override {
        mSink->Grip(data);
        return ndk::ScopedAStatus::ok();
    }

  private:
    std::shared_ptr<EventSink> mSink;
};

// The sink that callback and grip-callback deliver to, shared by both for the whole run.
std::shared_ptr<EventSink> SwitchSink(Context& ctx) {
    if (ctx.registrations == nullptr) {
        auto sink = std::make_shared<EventSink>(ctx.out, true, true, true);
        sink->Begin(nullptr);
        ctx.registrations = sink;
    }
    return std::static_pointer_cast<EventSink>(ctx.registrations);
}

void Note(Context& ctx, const std::string& type, const std::string& text) {
    if (ctx.out.json()) {
        ctx.out.Line(JsonObject().Str("type", type).Str("text", text).Text());
    } else {
        ctx.out.Line(text);
    }
}

sim::Scenario Scaled(const sim::Scenario& scenario, double speed) {
    sim::Scenario scaled = scenario;
    for (sim::ScenarioEvent& e : scaled.events) {
        e.offsetUs = static_cast<int64_t>(std::llround(static_cast<double>(e.offsetUs) / speed));
    }
    return scaled;
}

enum class StopReason { kDone, kDuration, kInterrupt, kTimeout };

const char* ReasonName(StopReason reason) {
    switch (reason) {
        case StopReason::kDone:
            return "done";
        case StopReason::kDuration:
            return "duration";
        case StopReason::kInterrupt:
            return "interrupt";
        case StopReason::kTimeout:
            return "timeout";
    }
    return "?";
}

// Waits on the wake pipe until the sink is done, Ctrl-C, or limitS seconds (0: no limit).
StopReason WaitForStop(double limitS, bool limitIsTimeout) {
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                 std::chrono::duration<double>(limitS));
    for (;;) {
        int timeoutMs = -1;
        if (limitS > 0) {
            auto left =
                    std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) {
                return limitIsTimeout ? StopReason::kTimeout : StopReason::kDuration;
            }
            // Rounded up, so that the wait does not end a little early and spin.
            timeoutMs = static_cast<int>(std::min<int64_t>(left.count() + 1, 1 << 30));
        }
        struct pollfd pfd = {gWakePipe[0], POLLIN, 0};
        int polled = poll(&pfd, 1, timeoutMs);
        if (polled < 0 && errno != EINTR) return StopReason::kInterrupt;
        if (polled <= 0) continue;
        char byte = 0;
        while (read(gWakePipe[0], &byte, 1) == 1) {
            if (byte == kWakeInterrupt) return StopReason::kInterrupt;
            if (byte == kWakeDone) return StopReason::kDone;
        }
    }
}

struct Session {
    std::shared_ptr<EventSink> sink;
    bool callback = false;
    bool gripCallback = false;
};

// Registers what options ask for; prints a refusal. False when a registration failed.
bool Register(Context& ctx, const ListenOptions& options, Session* session, bool verbose) {
    session->sink = std::make_shared<EventSink>(ctx.out, options.touch, options.pen, options.grip);
    bool ok = true;
    if (options.touch || options.pen) {
        int32_t out = 1;
        auto cb = ndk::SharedRefBase::make<PrintingCallback>(session->sink);
        ctx.service->hwTsSetCallback(cb, &out);
        session->callback = out == 0;
        if (verbose || out != 0) {
            Note(ctx, "register", "register event callback: " + std::to_string(out));
        }
        ok = ok && out == 0;
    }
    if (options.grip) {
        int32_t out = 1;
        auto cb = ndk::SharedRefBase::make<PrintingGripCallback>(session->sink);
        ctx.service->hwTsSetGripCallback(cb, &out);
        session->gripCallback = out == 0;
        if (verbose || out != 0) {
            Note(ctx, "register", "register grip callback: " + std::to_string(out));
        }
        ok = ok && out == 0;
    }
    return ok;
}

// Unregisters what Register registered; false when the service reports a failure.
bool Unregister(Context& ctx, Session* session, bool verbose) {
    bool ok = true;
    if (session->callback) {
        int32_t out = 1;
        ctx.service->hwTsSetCallback(nullptr, &out);
        if (verbose || out != 0) {
            Note(ctx, "unregister", "unregister event callback: " + std::to_string(out));
        }
        ok = ok && out == 0;
    }
    if (session->gripCallback) {
        int32_t out = 1;
        ctx.service->hwTsSetGripCallback(nullptr, &out);
        if (verbose || out != 0) {
            Note(ctx, "unregister", "unregister grip callback: " + std::to_string(out));
        }
        ok = ok && out == 0;
    }
    return ok;
}

Counts Expected(const ListenOptions& options) {
    Counts expected;
    const sim::Scenario& s = options.scenario;
    if (options.touch) expected.touch = s.CountOf(sim::EventKind::kTouch);
    if (options.pen) {
        expected.pen = s.CountOf(sim::EventKind::kMainPen) + s.CountOf(sim::EventKind::kSubPen);
    }
    if (options.grip) expected.grip = s.CountOf(sim::EventKind::kGrip);
    return expected;
}

void PrintSummary(Context& ctx, const Counts& got, const Counts& expected, double seconds,
                  StopReason reason) {
    if (ctx.out.json()) {
        ctx.out.Line(JsonObject()
                             .Str("type", "summary")
                             .Int("touch", static_cast<int64_t>(got.touch))
                             .Int("pen", static_cast<int64_t>(got.pen))
                             .Int("grip", static_cast<int64_t>(got.grip))
                             .Int("expected_touch", static_cast<int64_t>(expected.touch))
                             .Int("expected_pen", static_cast<int64_t>(expected.pen))
                             .Int("expected_grip", static_cast<int64_t>(expected.grip))
                             .Raw("seconds", Seconds(seconds))
                             .Str("stopped", ReasonName(reason))
                             .Text());
        return;
    }
    char line[256];
    snprintf(line, sizeof(line),
             "summary: touch %zu/%zu, pen %zu/%zu, grip %zu/%zu in %.3f s (stopped: %s)", got.touch,
             expected.touch, got.pen, expected.pen, got.grip, expected.grip, seconds,
             ReasonName(reason));
    ctx.out.Line(line);
}

// Registers, plays the scenario until a stop, unregisters. limitS and limitIsTimeout as for
// WaitForStop.
bool Stream(Context& ctx, const ListenOptions& options, bool untilDone, double limitS,
            bool limitIsTimeout, bool verbose) {
    if (OpenWakePipe() != 0) {
        fprintf(stderr, "tpctl: cannot create a pipe: %s\n", strerror(errno));
        return false;
    }
    DrainWakePipe();
    struct sigaction handler = {};
    handler.sa_handler = OnInterrupt;
    sigemptyset(&handler.sa_mask);
    handler.sa_flags = SA_RESTART;
    struct sigaction previous = {};
    sigaction(SIGINT, &handler, &previous);

    Session session;
    bool ok = Register(ctx, options, &session, verbose);
    Counts expected = Expected(options);
    StopReason reason = StopReason::kInterrupt;
    if (ok) {
        session.sink->Begin(untilDone ? &expected : nullptr);
        sim::Device().Start(Scaled(options.scenario, options.speed));
        reason = WaitForStop(limitS, limitIsTimeout);
    }
    ok = Unregister(ctx, &session, verbose) && ok;
    sigaction(SIGINT, &previous, nullptr);
    if (session.sink != nullptr && (session.callback || session.gripCallback)) {
        PrintSummary(ctx, session.sink->Received(), expected, session.sink->Elapsed(), reason);
    }
    if (reason == StopReason::kTimeout) {
        fprintf(stderr, "tpctl: not every event of the scenario arrived in time\n");
        ok = false;
    }
    return ok;
}

std::string CheckOptions(Invocation& inv, bool allowScenario) {
    ListenOptions& options = inv.listen;
    const std::vector<std::string>& args = inv.args;
    bool fromFile = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        auto value = [&](const char* what, std::string* out) -> std::string {
            if (i + 1 >= args.size()) return arg + " needs " + what;
            *out = args[++i];
            return "";
        };
        std::string text;
        std::string error;
        if (arg == "--speed") {
            if (!(error = value("a factor", &text)).empty()) return error;
            if (!ParsePositive(text, &options.speed) || options.speed > 1000) {
                return "--speed must be a number above 0 and at most 1000, not '" + text + "'";
            }
        } else if (allowScenario && arg == "--scenario") {
            if (!(error = value("a file", &text)).empty()) return error;
            sim::ScenarioError parseError;
            if (sim::LoadScenarioFile(text, &options.scenario, &parseError) != 0) {
                if (parseError.line == 0) return parseError.reason;
                return "scenario " + text + " line " + std::to_string(parseError.line) + ": " +
                       parseError.reason;
            }
            options.scenarioName = text;
            fromFile = true;
        } else if (allowScenario && arg == "--duration") {
            if (!(error = value("seconds", &text)).empty()) return error;
            if (!ParsePositive(text, &options.durationS)) {
                return "--duration must be a number of seconds above 0, not '" + text + "'";
            }
        } else if (allowScenario && arg == "--until-done") {
            options.untilDone = true;
        } else if (allowScenario && arg == "--touch") {
            options.touch = true;
        } else if (allowScenario && arg == "--pen") {
            options.pen = true;
        } else if (allowScenario && arg == "--grip") {
            options.grip = true;
        } else {
            return "unknown option '" + arg + "'";
        }
    }
    if (!options.touch && !options.pen && !options.grip) {
        options.touch = options.pen = options.grip = true;
    }
    if (!fromFile) options.scenario = sim::BuiltinScenario();
    return "";
}

}  // namespace

std::string CheckListen(Invocation& inv) {
    return CheckOptions(inv, true);
}

bool RunListen(Context& ctx, const Invocation& inv) {
    const ListenOptions& options = inv.listen;
    std::string kinds;
    if (options.touch) kinds += " touch";
    if (options.pen) kinds += " pen";
    if (options.grip) kinds += " grip";
    const double length = static_cast<double>(options.scenario.LengthUs()) / 1e6 / options.speed;
    if (ctx.out.json()) {
        ctx.out.Line(JsonObject()
                             .Str("type", "listen")
                             .Str("scenario", options.scenarioName)
                             .Int("events", static_cast<int64_t>(options.scenario.events.size()))
                             .Raw("length", Seconds(length))
                             .Bool("touch", options.touch)
                             .Bool("pen", options.pen)
                             .Bool("grip", options.grip)
                             .Text());
    } else {
        ctx.out.Line("listening to" + kinds + ": scenario " + options.scenarioName + ", " +
                     std::to_string(options.scenario.events.size()) + " events over " +
                     Seconds(length) + " s; Ctrl-C stops");
    }
    return Stream(ctx, options, options.untilDone, options.durationS, false, false);
}

std::string CheckDemo(Invocation& inv) {
    return CheckOptions(inv, false);
}

bool RunDemo(Context& ctx, const Invocation& inv) {
    const ListenOptions& options = inv.listen;
    const double length = static_cast<double>(options.scenario.LengthUs()) / 1e6 / options.speed;
    Note(ctx, "demo",
         "== demo: the built-in scenario, " + std::to_string(options.scenario.events.size()) +
                 " events over " + Seconds(length) + " s");
    bool ok = true;
    Note(ctx, "demo", "== modes");
    ok = RunNamed(ctx, "glove", {"on"}) && ok;
    ok = RunNamed(ctx, "roi", {"on"}) && ok;
    ok = RunNamed(ctx, "gesture", {"1"}) && ok;
    ok = RunNamed(ctx, "gesture-report", {"on"}) && ok;
    Note(ctx, "demo", "== events");
    // Every event is expected; the limit only guards against a delivery that never comes.
    ok = Stream(ctx, options, true, length + 20.0, true, true) && ok;
    Note(ctx, "demo", "== diagnostics");
    ok = RunNamed(ctx, "chip-info", {}) && ok;
    ok = RunNamed(ctx, "capacitance-mmi-test", {}) && ok;
    ok = RunNamed(ctx, "calibration-test", {"0"}) && ok;
    ok = RunNamed(ctx, "capacitance-running-test", {"1"}) && ok;
    ok = RunNamed(ctx, "stylus-calibration-test", {}) && ok;
    ok = RunNamed(ctx, "snr-test", {}) && ok;
    Note(ctx, "demo", "== snapshots");
    ok = RunNamed(ctx, "roi-data", {}) && ok;
    ok = RunNamed(ctx, "grip-data", {}) && ok;
    ok = RunNamed(ctx, "gesture-data", {}) && ok;
    ok = RunNamed(ctx, "run-command", {"state", ""}) && ok;
    Note(ctx, "demo", ok ? "== demo done" : "== demo done, with failures");
    return ok;
}

std::string CheckCallbackSwitch(Invocation& inv) {
    return CheckPattern(inv);
}

// The outcome of a registration or unregistration, as the client received it.
bool PrintRegistration(Context& ctx, const Invocation& inv, const ndk::ScopedAStatus& status,
                       int32_t out) {
    if (ctx.out.json()) {
        ctx.out.Line(JsonObject()
                             .Str("type", "result")
                             .Str("command", inv.command->name)
                             .Raw("args", JsonStrings(inv.args))
                             .Bool("ok", status.isOk() && out == 0)
                             .Int("result", out)
                             .Text());
    } else {
        ctx.out.Line(Label(inv) + ": " + std::to_string(out));
    }
    return status.isOk() && out == 0;
}

bool RunCallback(Context& ctx, const Invocation& inv) {
    bool on = false;
    ParseSwitch(inv.args[0], &on);
    int32_t out = 1;
    ndk::ScopedAStatus status;
    if (on) {
        status = ctx.service->hwTsSetCallback(
                ndk::SharedRefBase::make<PrintingCallback>(SwitchSink(ctx)), &out);
    } else {
        status = ctx.service->hwTsSetCallback(nullptr, &out);
    }
    return PrintRegistration(ctx, inv, status, out);
}

bool RunGripCallback(Context& ctx, const Invocation& inv) {
    bool on = false;
    ParseSwitch(inv.args[0], &on);
    int32_t out = 1;
    ndk::ScopedAStatus status;
    if (on) {
        status = ctx.service->hwTsSetGripCallback(
                ndk::SharedRefBase::make<PrintingGripCallback>(SwitchSink(ctx)), &out);
    } else {
        status = ctx.service->hwTsSetGripCallback(nullptr, &out);
    }
    return PrintRegistration(ctx, inv, status, out);
}

}  // namespace tpctl
