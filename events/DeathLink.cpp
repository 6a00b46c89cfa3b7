#include "events/DeathLink.h"

#include <utility>

#include "ZvTouchscreen.h"

namespace aidl::vendor::zelvo::hardware::tp {

namespace {
void FreeDeathLink(void* cookie) {
    delete static_cast<DeathLink*>(cookie);
}
}  // namespace

AIBinder_DeathRecipient* NewDeathRecipient(AIBinder_DeathRecipient_onBinderDied onDied) {
    AIBinder_DeathRecipient* recipient = AIBinder_DeathRecipient_new(onDied);
    AIBinder_DeathRecipient_setOnUnlinked(recipient, FreeDeathLink);
    return recipient;
}

DeathLink* LinkToDeath(AIBinder* binder, AIBinder_DeathRecipient* recipient,
                       ZvTouchscreen& service) {
    auto* link = new DeathLink{service.mDeathGate};
    // A failed link has already been reported unlinked, which freed the cookie.
    if (AIBinder_linkToDeath(binder, recipient, link) != STATUS_OK) return nullptr;
    return link;
}

void UnlinkFromDeathLocked(AIBinder* binder, AIBinder_DeathRecipient* recipient, DeathLink*& link) {
    DeathLink* cookie = std::exchange(link, nullptr);
    if (cookie != nullptr) AIBinder_unlinkToDeath(binder, recipient, cookie);
}

// Must not be called with mLock held: a running notice holds the gate and may be waiting for
// mLock.
void CloseDeathGate(DeathGate& gate) {
    std::lock_guard<std::mutex> lock(gate.lock);
    gate.service = nullptr;
}

}  // namespace aidl::vendor::zelvo::hardware::tp
