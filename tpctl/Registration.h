// Registering tpctl's callbacks with the service and unregistering them: for the span of a
// listen or the demo, and for the bare callback and grip-callback subcommands.
#pragma once

#include <memory>

#include "Commands.h"
#include "EventSink.h"

namespace tpctl {

// What a listen or the demo registered.
struct Session {
    std::shared_ptr<EventSink> sink;
    bool callback = false;
    bool gripCallback = false;
};

// Registers the callbacks that deliver kinds to session->sink; prints a refusal, and with
// verbose every outcome. False when a registration failed.
bool Register(Context& ctx, Kinds kinds, Session* session, bool verbose);
// Unregisters what Register registered; false when the service reports a failure.
bool Unregister(Context& ctx, Session* session, bool verbose);

// The sink of callback and grip-callback, if either has registered in this run; else null.
std::shared_ptr<EventSink> SwitchSink(Context& ctx);

// Unregisters the callbacks that this run registered and left in place, so that no delivery
// reaches the sink once the run is over: a service in another process would otherwise keep
// calling until this process is gone.
void ReleaseCallbacks(Context& ctx);

// callback and grip-callback.
extern const Command kCallbackCommand;
extern const Command kGripCallbackCommand;

}  // namespace tpctl
