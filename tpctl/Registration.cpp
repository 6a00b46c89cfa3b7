/*
 * Installs and removes the two callbacks that the service offers, one for touch and pen events and
 * one for grip frames, and reports how each call went. A listen or the demo goes through Register
 * and Unregister, with the flags in its Session recording what is in place between the two. The
 * subcommands go through RunSwitch, which keeps one shared sink in the Context and labels there
 * who holds each callback. Those labels explain a later refusal and tell ReleaseCallbacks what is
 * left to remove when the run ends.
 */
#include "Registration.h"

#include "Backend.h"

namespace tpctl {

namespace {

// Why a registration (on) or unregistration was refused with result out, as far as tpctl knows.
std::string RegistrationReason(bool grip, bool on, const std::string& by) {
    const char* kind = grip ? "grip" : "event";
    if (!on) return std::string("no ") + kind + " callback is registered";
    std::string reason = std::string("the ") + kind + " callback is already registered";
    // An empty label means that this run knows of no holder, so the reason stays general.
    if (!by.empty()) reason += " (by '" + by + "')";
    return reason;
}

// The outcome of one registration or unregistration by listen or demo: printed when it failed
// or when verbose.
bool NoteRegistration(Context& ctx, bool grip, bool on, const ndk::ScopedAStatus& status,
                      int32_t out, bool verbose) {
    // Both layers must succeed: the transaction has to go through, and the service has to answer
    // 0. Callers start out at 1, so a transaction that leaves it untouched does not read as
    // success.
    const bool ok = status.isOk() && out == 0;
    if (ok && !verbose) return true;
    const char* kind = grip ? "grip" : "event";
    std::string text = std::string(on ? "register " : "unregister ") + kind + " callback";
    std::string reason;
    if (!ok) {
        // The transaction's status comes first, because out is the service's answer only when the
        // transaction went through.
        reason = status.isOk() ? RegistrationReason(grip, on,
                                                    grip ? ctx.gripCallbackBy : ctx.eventCallbackBy)
                               : "transaction failed, status " + std::to_string(status.getStatus());
        if (!status.isOk()) NoteTransactionFailure(ctx);
    }
    if (ctx.out.json()) {
        JsonObject json;
        json.Str("type", on ? "register" : "unregister")
                .Str("callback", kind)
                .Bool("ok", ok)
                .Int("result", out);
        if (!reason.empty()) json.Str("reason", reason);
        // The JSON text stays short because result and reason have fields of their own. The plain
        // line carries all of it, as in "unregister event callback: failed (1): no event callback
        // is registered".
        ctx.out.Line(json.Str("text", text + (ok ? ": ok" : ": failed")).Text());
    } else {
        ctx.out.Line(text + (ok ? ": ok" : ": failed (" + std::to_string(out) + "): " + reason));
    }
    return ok;
}

// callback on|off and grip-callback on|off.
bool RunSwitch(Context& ctx, const Invocation& inv, bool grip) {
    bool on = false;
    ParseSwitch(inv.args[0], &on);
    int32_t out = 1;
    ndk::ScopedAStatus status;
    // Made at the first "on" and kept in ctx after an "off", so a later registration of either
    // kind prints through the same sink.
    if (on && ctx.registrations == nullptr) {
        // One sink for both, for the whole run.
        auto sink = std::make_shared<EventSink>(ctx.out, Kinds{true, true, true});
        sink->Begin(nullptr, false, nullptr);
        ctx.registrations = sink;
    }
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
    // A reference, so the label read for the reason and the one updated below are the same field.
    std::string& by = grip ? ctx.gripCallbackBy : ctx.eventCallbackBy;
    const bool ok = status.isOk() && out == 0;
    std::string reason;
    if (!status.isOk()) {
        reason = "transaction failed, status " + std::to_string(status.getStatus());
        NoteTransactionFailure(ctx);
    } else if (!ok) {
        reason = RegistrationReason(grip, on, by);
    }
    // Changed only on success and after the reason was built: a refused second "on" names the
    // first holder and leaves its label in place.
    if (ok) by = on ? Label(inv) : "";
    JsonObject json;
    json.Str("type", "result")
            .Str("command", inv.command->name)
            .Strs("args", inv.args)
            .Int("result", out);
    return PrintOutcome(ctx, inv, ok, std::to_string(out), "", json, reason);
}

}  // namespace

// Touch and pen share one callback, so either of them registers it. Each flag is set as soon as
// its outcome is known: if grip is refused after the event callback went in, session->callback
// stays true and Unregister can still remove it.
bool Register(Context& ctx, Kinds kinds, Session* session, bool verbose) {
    if (kinds.touch || kinds.pen) {
        int32_t out = 1;
        auto cb = ndk::SharedRefBase::make<PrintingCallback>(session->sink);
        auto status = ctx.service->hwTsSetCallback(cb, &out);
        session->callback = NoteRegistration(ctx, false, true, status, out, verbose);
        if (!session->callback) return false;
    }
    if (kinds.grip) {
        int32_t out = 1;
        auto cb = ndk::SharedRefBase::make<PrintingGripCallback>(session->sink);
        auto status = ctx.service->hwTsSetGripCallback(cb, &out);
        session->gripCallback = NoteRegistration(ctx, true, true, status, out, verbose);
        if (!session->gripCallback) return false;
    }
    return true;
}

bool Unregister(Context& ctx, Session* session, bool verbose) {
    bool ok = true;
    if (session->callback) {
        int32_t out = 1;
        auto status = ctx.service->hwTsSetCallback(nullptr, &out);
        // The call stands before "&& ok" so that it runs, and reports, whatever came earlier.
        ok = NoteRegistration(ctx, false, false, status, out, verbose) && ok;
    }
    if (session->gripCallback) {
        int32_t out = 1;
        auto status = ctx.service->hwTsSetGripCallback(nullptr, &out);
        ok = NoteRegistration(ctx, true, false, status, out, verbose) && ok;
    }
    return ok;
}

std::shared_ptr<EventSink> SwitchSink(Context& ctx) {
    // The cast is unchecked, so ctx.registrations must hold an EventSink or null; null stays null.
    return std::static_pointer_cast<EventSink>(ctx.registrations);
}

namespace {

std::string CheckCallbackSwitch(Invocation& inv) {
    return CheckPattern(inv);
}

bool RunCallback(Context& ctx, const Invocation& inv) {
    return RunSwitch(ctx, inv, false);
}

bool RunGripCallback(Context& ctx, const Invocation& inv) {
    return RunSwitch(ctx, inv, true);
}

}  // namespace

const Command kCallbackCommand = {
        "callback",
        "on|off",
        "register or unregister an event callback (hwTsSetCallback)",
        "Events that arrive while it is registered are printed. The service refuses (1) a\n"
        "second registration and an unregistration of none; tpctl says which it was.",
        "b",
        CheckCallbackSwitch,
        RunCallback};

const Command kGripCallbackCommand = {
        "grip-callback",
        "on|off",
        "register or unregister a grip callback (hwTsSetGripCallback)",
        "As callback, for grip frames.",
        "b",
        CheckCallbackSwitch,
        RunGripCallback};

void ReleaseCallbacks(Context& ctx) {
    // Silent and best effort: the run's output is complete, and a service that has died has
    // dropped them already.
    int32_t out = 1;
    // The label decides, so a run whose "on" was refused does not remove a callback it never
    // installed.
    if (!ctx.eventCallbackBy.empty()) {
        ndk::ScopedAStatus status = ctx.service->hwTsSetCallback(nullptr, &out);
    }
    if (!ctx.gripCallbackBy.empty()) {
        ndk::ScopedAStatus status = ctx.service->hwTsSetGripCallback(nullptr, &out);
    }
    // Cleared whatever the service answered, so a second call does nothing.
    ctx.eventCallbackBy.clear();
    ctx.gripCallbackBy.clear();
}

}  // namespace tpctl
