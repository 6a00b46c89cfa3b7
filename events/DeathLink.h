// Death notification cookies. Every link gets a cookie of its own, so that a notice tells which
// registration it belongs to; all cookies of one object share a gate through which notices reach
// the object only while it is alive. A cookie is freed by the recipient's on-unlinked function,
// once no notice can use it any more.
#pragma once

#include <android/binder_auto_utils.h>
#include <android/binder_ibinder.h>

#include <memory>
#include <mutex>

namespace aidl::vendor::zelvo::hardware::tp {

class ZvTouchscreen;

struct DeathGate {
    explicit DeathGate(ZvTouchscreen* owner) : service(owner) {}
    std::mutex lock;
    ZvTouchscreen* service;  // null once the object is being destroyed; guarded by lock
};

struct DeathLink {
    std::shared_ptr<DeathGate> gate;
};

// A recipient whose cookies are DeathLinks, freed when unlinked.
AIBinder_DeathRecipient* NewDeathRecipient(AIBinder_DeathRecipient_onBinderDied onDied);

// Links binder to death through recipient with a new cookie of service's; returns the cookie,
// or null when the link failed (the cookie is then already freed).
DeathLink* LinkToDeath(AIBinder* binder, AIBinder_DeathRecipient* recipient,
                       ZvTouchscreen& service);

// Whether binder is that of the registered callback, the one client whose link cookie the object
// holds. A held proxy keeps its binder; a local callback, which Android does not link, has no
// link to end. Its caller holds mLock.
template <typename Callback>
bool IsLinkOfLocked(const std::shared_ptr<Callback>& registered, const ::ndk::SpAIBinder& binder) {
    return registered != nullptr && binder.get() != nullptr &&
           registered->asBinder().get() == binder.get();
}

// Unlinks the registration's link, if it has one, and forgets its cookie, which unlinking may
// free at once. Its caller holds mLock.
void UnlinkFromDeathLocked(AIBinder* binder, AIBinder_DeathRecipient* recipient, DeathLink*& link);

// Runs handle(service, link) holding the gate, so that the object stays alive meanwhile; does
// nothing when the cookie is null or the object is being destroyed.
template <typename Handle>
void DeliverDeathNotice(void* cookie, Handle handle) {
    if (cookie == nullptr) return;
    auto* link = static_cast<DeathLink*>(cookie);
    std::lock_guard<std::mutex> lock(link->gate->lock);
    if (link->gate->service != nullptr) handle(*link->gate->service, link);
}

// Returns once no notice is running against the object; later notices do nothing.
void CloseDeathGate(DeathGate& gate);

}  // namespace aidl::vendor::zelvo::hardware::tp
