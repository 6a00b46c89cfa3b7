// The event subcommands: listen, demo, and the bare callback registrations.
#include <aidl/vendor/zelvo/hardware/tp/BnTPCallback.h>
#include <aidl/vendor/zelvo/hardware/tp/BnTPGripCallback.h>
#include <android/binder_ibinder.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <iterator>
#include <mutex>

#include "Tpctl.h"
#include "tptext/Text.h"

namespace tpctl {

namespace {

using ::aidl::vendor::zelvo::hardware::tp::BnTPCallback;
using ::aidl::vendor::zelvo::hardware::tp::BnTPGripCallback;
using Clock = std::chrono::steady_clock;

// The self-pipe of a listen: the signal handler and the event sink write one byte to it, the
// listening thread waits on it. Only the handler's write happens in signal context.
int gWakePipe[2] = {-1, -1};
constexpr char kWakeInterrupt = 'i';
constexpr char kWakeTerminate = 't';
constexpr char kWakeHangup = 'h';
constexpr char kWakeDone = 'd';
constexpr char kWakeOutputFailed = 'o';
constexpr char kWakeServiceDied = 'x';

// The signals that end a listen as Ctrl-C does: it unregisters and prints its summary.
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

void Wake(char byte) {
    ssize_t written = write(gWakePipe[1], &byte, 1);
    (void)written;
}

void OnStopSignal(int signal) {
    int saved = errno;
    Wake(signal == SIGTERM ? kWakeTerminate : signal == SIGHUP ? kWakeHangup : kWakeInterrupt);
    errno = saved;
}

// The service's process is gone (on a device: it crashed, or init stopped it).
void OnServiceDied(void* /*cookie*/) {
    Wake(kWakeServiceDied);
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

// Where the callbacks deliver: prints each event and counts it; tells the listener once every
// expected event has come.
class EventSink {
  public:
    EventSink(Output& out, bool touch, bool pen, bool grip)
        : mOut(out), mShowTouch(touch), mShowPen(pen), mShowGrip(grip) {}

    // Events are timed from now on; once the counts reach expected, the wake pipe is told.
    void Begin(const EventCounts* expected) {
        std::lock_guard<std::mutex> lock(mLock);
        mOrigin = Clock::now();
        mCounts = EventCounts();
        mExpectDone = expected != nullptr;
        if (expected != nullptr) mExpected = *expected;
        mDoneSent = false;
        CheckDoneLocked();
    }

    EventCounts Received() {
        std::lock_guard<std::mutex> lock(mLock);
        return mCounts;
    }

    // Nothing that arrives from now on is printed or counted. A service that is gone may still
    // have deliveries under way, and a summary must stay the last line of a listen.
    void End() {
        std::lock_guard<std::mutex> lock(mLock);
        mEnded = true;
    }

    double Elapsed() {
        std::lock_guard<std::mutex> lock(mLock);
        return std::chrono::duration<double>(Clock::now() - mOrigin).count();
    }

    void Touch(int32_t event, int32_t value) {
        std::lock_guard<std::mutex> lock(mLock);
        if (!mShowTouch || mEnded) return;
        ++mCounts.touch;
        double t = SinceOriginLocked();
        if (mOut.json()) {
            Print(EventObject("touch", t).Int("event", event).Int("value", value).Text());
        } else {
            Print(Stamp(t) + "touch  event=" + std::to_string(event));
        }
        CheckDoneLocked();
    }

    void Pen(int32_t event, int32_t value, const std::string& text) {
        std::lock_guard<std::mutex> lock(mLock);
        if (!mShowPen || mEnded) return;
        ++mCounts.pen;
        double t = SinceOriginLocked();
        if (mOut.json()) {
            Print(EventObject("pen", t)
                          .Int("event", event)
                          .Int("value", value)
                          .Str("text", text)
                          .Text());
        } else {
            Print(Stamp(t) + "pen    event=" + std::to_string(event) +
                  " value=" + std::to_string(value) + " text=" + Quoted(text));
        }
        CheckDoneLocked();
    }

    void Grip(const std::vector<int32_t>& data) {
        std::lock_guard<std::mutex> lock(mLock);
        if (!mShowGrip || mEnded) return;
        ++mCounts.grip;
        double t = SinceOriginLocked();
        if (mOut.json()) {
            Print(EventObject("grip", t).Raw("data", JsonInts(data)).Text());
        } else {
            // Trailing zeros are left out, and counted: most frames use few of the 53 values.
            size_t shown = data.size();
            while (shown > 0 && data[shown - 1] == 0) --shown;
            std::string line = Stamp(t) + "grip   [" + std::to_string(data.size()) + "]";
            for (size_t i = 0; i < shown; ++i) line += " " + std::to_string(data[i]);
            if (shown < data.size()) {
                line += " (+" + std::to_string(data.size() - shown) + " zeros)";
            }
            Print(line);
        }
        CheckDoneLocked();
    }

  private:
    // A line that cannot be written ends the listen: nobody reads it any more.
    void Print(const std::string& line) {
        if (!mOut.Line(line) && !mOutputFailedSent) {
            mOutputFailedSent = true;
            Wake(kWakeOutputFailed);
        }
    }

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
            Wake(kWakeDone);
        }
    }

    Output& mOut;
    const bool mShowTouch;
    const bool mShowPen;
    const bool mShowGrip;
    std::mutex mLock;
    Clock::time_point mOrigin = Clock::now();
    EventCounts mCounts;
    EventCounts mExpected;
    bool mExpectDone = false;
    bool mDoneSent = false;
    bool mOutputFailedSent = false;
    bool mEnded = false;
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

enum class StopReason {
    kDone,
    kDuration,
    kInterrupt,
    kTerminate,
    kHangup,
    kOutputFailed,
    kServiceDied
};

const char* ReasonName(StopReason reason) {
    switch (reason) {
        case StopReason::kDone:
            return "done";
        case StopReason::kDuration:
            return "duration";
        case StopReason::kInterrupt:
            return "interrupt";
        case StopReason::kTerminate:
            return "terminate";
        case StopReason::kHangup:
            return "hangup";
        case StopReason::kOutputFailed:
            return "output failed";
        case StopReason::kServiceDied:
            return "service died";
    }
    return "?";
}

// Waits on the wake pipe until the sink is done or fails to write, a stop signal, or limitS
// seconds (0: no limit).
StopReason WaitForStop(double limitS) {
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                 std::chrono::duration<double>(limitS));
    for (;;) {
        int timeoutMs = -1;
        if (limitS > 0) {
            auto left =
                    std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) return StopReason::kDuration;
            // Rounded up, so that the wait does not end a little early and spin.
            timeoutMs = static_cast<int>(std::min<int64_t>(left.count() + 1, 1 << 30));
        }
        struct pollfd pfd = {gWakePipe[0], POLLIN, 0};
        int polled = poll(&pfd, 1, timeoutMs);
        if (polled < 0 && errno != EINTR) return StopReason::kInterrupt;
        if (polled <= 0) continue;
        char byte = 0;
        while (read(gWakePipe[0], &byte, 1) == 1) {
            switch (byte) {
                case kWakeInterrupt:
                    return StopReason::kInterrupt;
                case kWakeTerminate:
                    return StopReason::kTerminate;
                case kWakeHangup:
                    return StopReason::kHangup;
                case kWakeDone:
                    return StopReason::kDone;
                case kWakeOutputFailed:
                    return StopReason::kOutputFailed;
                case kWakeServiceDied:
                    return StopReason::kServiceDied;
                default:
                    break;
            }
        }
    }
}

struct Session {
    std::shared_ptr<EventSink> sink;
    bool callback = false;
    bool gripCallback = false;
};

// Why a registration (on) or unregistration was refused with result out, as far as tpctl knows.
std::string RegistrationReason(bool grip, bool on, const std::string& by) {
    const char* kind = grip ? "grip" : "event";
    if (!on) return std::string("no ") + kind + " callback is registered";
    std::string reason = std::string("the ") + kind + " callback is already registered";
    if (!by.empty()) reason += " (by '" + by + "')";
    return reason;
}

// The outcome of one registration or unregistration by listen or demo: printed when it failed
// or when verbose.
bool NoteRegistration(Context& ctx, bool grip, bool on, const ndk::ScopedAStatus& status,
                      int32_t out, bool verbose) {
    const bool ok = status.isOk() && out == 0;
    if (ok && !verbose) return true;
    const char* kind = grip ? "grip" : "event";
    std::string text = std::string(on ? "register " : "unregister ") + kind + " callback";
    std::string reason;
    if (!ok) {
        reason = status.isOk() ? RegistrationReason(grip, on,
                                                    grip ? ctx.gripCallbackBy : ctx.eventCallbackBy)
                               : "transaction failed, status " + std::to_string(status.getStatus());
    }
    if (ctx.out.json()) {
        JsonObject json;
        json.Str("type", on ? "register" : "unregister")
                .Str("callback", kind)
                .Bool("ok", ok)
                .Int("result", out);
        if (!reason.empty()) json.Str("reason", reason);
        ctx.out.Line(json.Str("text", text + (ok ? ": ok" : ": failed")).Text());
    } else {
        ctx.out.Line(text + (ok ? ": ok" : ": failed (" + std::to_string(out) + "): " + reason));
    }
    return ok;
}

// Registers what options ask for; prints a refusal. False when a registration failed.
bool Register(Context& ctx, const ListenOptions& options, Session* session, bool verbose) {
    session->sink = std::make_shared<EventSink>(ctx.out, options.touch, options.pen, options.grip);
    if (options.touch || options.pen) {
        int32_t out = 1;
        auto cb = ndk::SharedRefBase::make<PrintingCallback>(session->sink);
        auto status = ctx.service->hwTsSetCallback(cb, &out);
        session->callback = NoteRegistration(ctx, false, true, status, out, verbose);
        if (!session->callback) return false;
    }
    if (options.grip) {
        int32_t out = 1;
        auto cb = ndk::SharedRefBase::make<PrintingGripCallback>(session->sink);
        auto status = ctx.service->hwTsSetGripCallback(cb, &out);
        session->gripCallback = NoteRegistration(ctx, true, true, status, out, verbose);
        if (!session->gripCallback) return false;
    }
    return true;
}

// Unregisters what Register registered; false when the service reports a failure.
bool Unregister(Context& ctx, Session* session, bool verbose) {
    bool ok = true;
    if (session->callback) {
        int32_t out = 1;
        auto status = ctx.service->hwTsSetCallback(nullptr, &out);
        ok = NoteRegistration(ctx, false, false, status, out, verbose) && ok;
    }
    if (session->gripCallback) {
        int32_t out = 1;
        auto status = ctx.service->hwTsSetGripCallback(nullptr, &out);
        ok = NoteRegistration(ctx, true, false, status, out, verbose) && ok;
    }
    return ok;
}

EventCounts Expected(const ListenOptions& options) {
    EventCounts expected;
    if (!options.scenario.has_value()) return expected;
    const EventCounts& in = options.scenario->kinds;
    if (options.touch) expected.touch = in.touch;
    if (options.pen) expected.pen = in.pen;
    if (options.grip) expected.grip = in.grip;
    return expected;
}

// expected: what the scenario holds, or null where there is none (on a device).
void PrintSummary(Context& ctx, const EventCounts& got, const EventCounts* expected, double seconds,
                  StopReason reason) {
    if (ctx.out.json()) {
        JsonObject json;
        json.Str("type", "summary")
                .Int("touch", static_cast<int64_t>(got.touch))
                .Int("pen", static_cast<int64_t>(got.pen))
                .Int("grip", static_cast<int64_t>(got.grip));
        if (expected != nullptr) {
            json.Int("expected_touch", static_cast<int64_t>(expected->touch))
                    .Int("expected_pen", static_cast<int64_t>(expected->pen))
                    .Int("expected_grip", static_cast<int64_t>(expected->grip));
        }
        ctx.out.Line(
                json.Raw("seconds", Seconds(seconds)).Str("stopped", ReasonName(reason)).Text());
        return;
    }
    char line[256];
    if (expected != nullptr) {
        snprintf(line, sizeof(line),
                 "summary: touch %zu/%zu, pen %zu/%zu, grip %zu/%zu in %.3f s (stopped: %s)",
                 got.touch, expected->touch, got.pen, expected->pen, got.grip, expected->grip,
                 seconds, ReasonName(reason));
    } else {
        snprintf(line, sizeof(line),
                 "summary: touch %zu, pen %zu, grip %zu in %.3f s (stopped: %s)", got.touch,
                 got.pen, got.grip, seconds, ReasonName(reason));
    }
    ctx.out.Line(line);
}

// "touch 1/3, grip 0/2": the kinds of which fewer arrived than the scenario holds.
std::string ShortKinds(const EventCounts& got, const EventCounts& expected) {
    std::string text;
    auto add = [&](const char* kind, size_t n, size_t of) {
        if (n >= of) return;
        if (!text.empty()) text += ", ";
        text += std::string(kind) + " " + std::to_string(n) + "/" + std::to_string(of);
    };
    add("touch", got.touch, expected.touch);
    add("pen", got.pen, expected.pen);
    add("grip", got.grip, expected.grip);
    return text;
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
        const bool known = arg == "--speed" ||
                           (allowScenario &&
                            (arg == "--scenario" || arg == "--duration" || arg == "--until-done" ||
                             arg == "--touch" || arg == "--pen" || arg == "--grip"));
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
        } else if (arg == "--duration") {
            if (!(error = value("seconds", &text)).empty()) return error;
            if (!ParsePositive(text, &options.durationS)) {
                return "--duration must be a number of seconds above 0 (at most 6 decimals), "
                       "not '" +
                       tptext::Printable(text) + "'";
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

bool Note(Context& ctx, const std::string& type, const std::string& text) {
    if (ctx.out.json())
        return ctx.out.Line(JsonObject().Str("type", type).Str("text", text).Text());
    return ctx.out.Line(text);
}

bool Stream(Context& ctx, const ListenOptions& options, bool untilDone, double limitS,
            bool verbose) {
    if (OpenWakePipe() != 0) {
        fprintf(stderr, "tpctl: cannot create a pipe: %s\n", strerror(errno));
        return false;
    }
    DrainWakePipe();
    struct sigaction handler = {};
    handler.sa_handler = OnStopSignal;
    sigemptyset(&handler.sa_mask);
    handler.sa_flags = SA_RESTART;
    struct sigaction previous[std::size(kStopSignals)] = {};
    for (size_t i = 0; i < std::size(kStopSignals); ++i) {
        sigaction(kStopSignals[i], &handler, &previous[i]);
    }

    // Where the service lives in another process, its death ends the listen, which would
    // otherwise wait for events that cannot come.
    AIBinder_DeathRecipient* death = AIBinder_DeathRecipient_new(OnServiceDied);
    ndk::SpAIBinder binder = ctx.service->asBinder();
    if (AIBinder_linkToDeath(binder.get(), death, nullptr) == STATUS_DEAD_OBJECT) {
        Wake(kWakeServiceDied);
    }

    Session session;
    const bool registered = Register(ctx, options, &session, verbose);
    EventCounts expected = Expected(options);
    StopReason reason = StopReason::kDone;
    if (registered) {
        if (session.callback) ctx.eventCallbackBy = "listen";
        if (session.gripCallback) ctx.gripCallbackBy = "listen";
        session.sink->Begin(untilDone ? &expected : nullptr);
        if (ctx.sim != nullptr && options.scenario.has_value()) ctx.sim->start(options);
        reason = WaitForStop(limitS);
    }
    // Unregistered first, so that no event comes after the summary. A service that died has
    // dropped its callbacks with its process.
    bool ok = reason == StopReason::kServiceDied || Unregister(ctx, &session, verbose);
    session.sink->End();
    AIBinder_DeathRecipient_delete(death);
    if (session.callback) ctx.eventCallbackBy.clear();
    if (session.gripCallback) ctx.gripCallbackBy.clear();
    for (size_t i = 0; i < std::size(kStopSignals); ++i) {
        sigaction(kStopSignals[i], &previous[i], nullptr);
    }
    // A refused registration has said so; nothing was listened to. Output that failed has been
    // reported, and a summary could not be written either.
    if (!registered || reason == StopReason::kOutputFailed) return false;
    const EventCounts got = session.sink->Received();
    PrintSummary(ctx, got, options.scenario.has_value() ? &expected : nullptr,
                 session.sink->Elapsed(), reason);
    if (reason == StopReason::kServiceDied) {
        fprintf(stderr, "tpctl: the touchscreen service died during the %s\n",
                verbose ? "demo" : "listen");
        ok = false;
    } else if (untilDone && reason != StopReason::kDone) {
        fprintf(stderr, "tpctl: %s stopped (%s) before every event arrived: %s\n",
                verbose ? "the demo" : "listen --until-done", ReasonName(reason),
                ShortKinds(got, expected).c_str());
        ok = false;
    }
    return ok;
}

std::string CheckListen(Invocation& inv) {
    return CheckListenOptions(inv, true);
}

bool RunListen(Context& ctx, const Invocation& inv) {
    const ListenOptions& options = inv.listen;
    std::string kinds;
    if (options.touch) kinds += " touch";
    if (options.pen) kinds += " pen";
    if (options.grip) kinds += " grip";
    // On a device there is no scenario: whatever the touchscreen reports, until a stop.
    JsonObject json;
    json.Str("type", "listen");
    std::string line = "listening to" + kinds;
    if (options.scenario.has_value()) {
        const ListenScenario& scenario = *options.scenario;
        const double length = static_cast<double>(scenario.lengthUs) / 1e6 / options.speed;
        json.Str("scenario", scenario.name)
                .Int("events", static_cast<int64_t>(scenario.eventCount))
                .Raw("length", Seconds(length));
        line += ": scenario " + tptext::Printable(scenario.name) + ", " +
                std::to_string(scenario.eventCount) + " events over " + Seconds(length) + " s";
    } else {
        line += " on the device";
    }
    json.Bool("touch", options.touch).Bool("pen", options.pen).Bool("grip", options.grip);
    if (!ctx.out.Line(ctx.out.json() ? json.Text() : line + "; Ctrl-C stops")) return false;
    return Stream(ctx, options, options.untilDone, options.durationS, false);
}

std::string CheckCallbackSwitch(Invocation& inv) {
    return CheckPattern(inv);
}

namespace {

// callback on|off and grip-callback on|off.
bool RunSwitch(Context& ctx, const Invocation& inv, bool grip) {
    bool on = false;
    ParseSwitch(inv.args[0], &on);
    int32_t out = 1;
    ndk::ScopedAStatus status;
    if (on && grip) {
        status = ctx.service->hwTsSetGripCallback(
                ndk::SharedRefBase::make<PrintingGripCallback>(SwitchSink(ctx)), &out);
    } else if (on) {
        status = ctx.service->hwTsSetCallback(
                ndk::SharedRefBase::make<PrintingCallback>(SwitchSink(ctx)), &out);
    } else if (grip) {
        status = ctx.service->hwTsSetGripCallback(nullptr, &out);
    } else {
        status = ctx.service->hwTsSetCallback(nullptr, &out);
    }
    std::string& by = grip ? ctx.gripCallbackBy : ctx.eventCallbackBy;
    const bool ok = status.isOk() && out == 0;
    std::string reason;
    if (!status.isOk()) {
        reason = "transaction failed, status " + std::to_string(status.getStatus());
    } else if (!ok) {
        reason = RegistrationReason(grip, on, by);
    }
    if (ok) by = on ? Label(inv) : "";
    JsonObject json;
    json.Str("type", "result")
            .Str("command", inv.command->name)
            .Raw("args", JsonStrings(inv.args))
            .Int("result", out);
    return PrintOutcome(ctx, inv, ok, std::to_string(out), "", json, reason);
}

}  // namespace

void ReleaseCallbacks(Context& ctx) {
    // Silent and best effort: the run's output is complete, and a service that has died has
    // dropped them already.
    int32_t out = 1;
    if (!ctx.eventCallbackBy.empty()) {
        ndk::ScopedAStatus status = ctx.service->hwTsSetCallback(nullptr, &out);
    }
    if (!ctx.gripCallbackBy.empty()) {
        ndk::ScopedAStatus status = ctx.service->hwTsSetGripCallback(nullptr, &out);
    }
    ctx.eventCallbackBy.clear();
    ctx.gripCallbackBy.clear();
}

bool RunCallback(Context& ctx, const Invocation& inv) {
    return RunSwitch(ctx, inv, false);
}

bool RunGripCallback(Context& ctx, const Invocation& inv) {
    return RunSwitch(ctx, inv, true);
}

}  // namespace tpctl
