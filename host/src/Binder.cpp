#include <android/binder_ibinder.h>
#include <android/binder_interface_utils.h>
#include <android/log.h>
#include <hostbinder/HostBinder.h>

#include <errno.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "ServiceManagerRecipient.h"

struct AIBinder {
    std::atomic<int> strong{1};
    bool dead = false;       // guarded by the layer's lock
    bool pingHangs = false;  // guarded by the layer's lock
    // Links whose recipient was deleted while they were in place, guarded by the layer's lock.
    // Android's proxy keeps them, inert, until its last strong reference goes or its process
    // dies.
    size_t abandoned = 0;
    // Set at creation, never changed.
    std::weak_ptr<ndk::ICInterface> object;
    const char* descriptor = nullptr;
};

struct AIBinder_DeathRecipient {
    AIBinder_DeathRecipient_onBinderDied onDied = nullptr;
    AIBinder_DeathRecipient_onBinderUnlinked onUnlinked = nullptr;
    int running = 0;  // death notices being delivered, guarded by the layer's lock
    // libbinder_ndk's, in this program's process; not the service manager's, which on Android is
    // a process of its own over libbinder and says nothing at a death. Set at creation.
    bool ndk = true;
};

namespace {

// libbinder's tag: what it says of a client's misuse, it says in the client's process.
constexpr char kTag[] = "libbinder";

// libbinder_ndk logs through libbase without a tag of its own, so its lines carry the process's
// default tag: the program's name (getprogname() on Android).
const char* NdkTag() {
    return program_invocation_short_name;
}

// Holds no references. The pointers stay valid because AIBinder_decStrong() and
// AIBinder_DeathRecipient_delete() remove the matching links before they free their object.
struct Link {
    AIBinder* binder;
    AIBinder_DeathRecipient* recipient;
    void* cookie;
};

// One lock for the whole layer: links change rarely and are few. Never destroyed, so that a link,
// an unlink or a death notice on a thread that outlives main() finds them still in place.
struct Layer {
    std::mutex lock;
    std::condition_variable noticeDone;
    std::vector<Link> links;
    // Links of a dead binder whose notice has not yet been followed by libbinder_ndk's own unlink.
    std::vector<Link> dying;
    std::condition_variable pingFreed;  // a hang was lifted or a binder died
    size_t pings = 0;                   // AIBinder_ping() calls not returned yet
};

Layer& GetLayer() {
    static Layer* layer = new Layer;
    return *layer;
}

struct Unlinked {
    AIBinder_DeathRecipient_onBinderUnlinked onUnlinked;
    void* cookie;
};

// Removes the links that match; returns what must be told they are unlinked. Holds the layer's
// lock.
template <typename Match>
std::vector<Unlinked> removeLinks(Match match, size_t limit = SIZE_MAX) {
    std::vector<Unlinked> removed;
    std::vector<Link>& links = GetLayer().links;
    // The limit lets AIBinder_unlinkToDeath() remove a single link: of two identical ones, the
    // earlier goes and the later stays.
    for (auto it = links.begin(); it != links.end() && removed.size() < limit;) {
        if (match(*it)) {
            // Handler and cookie are copied because the caller uses them after the lock is
            // released, when the recipient may already be gone.
            removed.push_back({it->recipient->onUnlinked, it->cookie});
            it = links.erase(it);
        } else {
            ++it;
        }
    }
    return removed;
}

// What libbinder's proxy says when it goes with links in place: a client that unlinks before it
// drops the binder never sees this.
void logAutomaticUnlink(const AIBinder* binder) {
    __android_log_print(
            ANDROID_LOG_INFO, kTag, "onLastStrongRef automatically unlinking death recipients: %s",
            binder->descriptor != nullptr ? binder->descriptor : "<uncached descriptor>");
}

// What libbinder_ndk says when its unlink reaches a proxy whose process has died.
void logDeadUnlink() {
    __android_log_print(ANDROID_LOG_ERROR, NdkTag(),
                        "unlinkToDeath: removed reference to death recipient but unlink failed: "
                        "DEAD_OBJECT");
}

// libbinder_ndk's death handler, after the recipient's onDied: it unlinks the dead binder itself,
// which the proxy answers with DEAD_OBJECT; if the client's own unlink took the link first, it
// finds nothing and warns of that instead.
void ndkUnlinkAfterDeath(const Link& link) {
    std::lock_guard<std::mutex> lock(GetLayer().lock);
    std::vector<Link>& dying = GetLayer().dying;
    auto it = std::find_if(dying.begin(), dying.end(), [&link](const Link& l) {
        return l.binder == link.binder && l.recipient == link.recipient && l.cookie == link.cookie;
    });
    const bool found = it != dying.end();
    if (found) dying.erase(it);
    if (!link.recipient->ndk) return;
    if (found) {
        logDeadUnlink();
    } else {
        __android_log_print(ANDROID_LOG_WARN, NdkTag(), "Unlinking to dead binder resulted in: %d",
                            STATUS_NAME_NOT_FOUND);
    }
}

void notifyUnlinked(const std::vector<Unlinked>& removed) {
    for (const Unlinked& u : removed) {
        if (u.onUnlinked != nullptr) u.onUnlinked(u.cookie);
    }
}

}  // namespace

void AIBinder_incStrong(AIBinder* binder) {
    binder->strong.fetch_add(1, std::memory_order_relaxed);
}

void AIBinder_decStrong(AIBinder* binder) {
    if (binder->strong.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    std::vector<Unlinked> removed;
    size_t abandoned = 0;
    {
        std::lock_guard<std::mutex> lock(GetLayer().lock);
        removed = removeLinks([binder](const Link& l) { return l.binder == binder; });
        abandoned = binder->abandoned;
    }
    if (!removed.empty() || abandoned > 0) logAutomaticUnlink(binder);
    notifyUnlinked(removed);
    delete binder;
}

AIBinder_DeathRecipient* AIBinder_DeathRecipient_new(AIBinder_DeathRecipient_onBinderDied onDied) {
    if (onDied == nullptr) return nullptr;
    auto* recipient = new AIBinder_DeathRecipient;
    recipient->onDied = onDied;
    return recipient;
}

void AIBinder_DeathRecipient_setOnUnlinked(AIBinder_DeathRecipient* recipient,
                                           AIBinder_DeathRecipient_onBinderUnlinked onUnlinked) {
    std::lock_guard<std::mutex> lock(GetLayer().lock);
    recipient->onUnlinked = onUnlinked;
}

void AIBinder_DeathRecipient_delete(AIBinder_DeathRecipient* recipient) {
    if (recipient == nullptr) return;
    std::vector<Unlinked> removed;
    {
        std::unique_lock<std::mutex> lock(GetLayer().lock);
        removed = removeLinks([recipient](const Link& l) {
            if (l.recipient != recipient) return false;
            // It ends the notices, not the link that the binder holds.
            l.binder->abandoned++;
            return true;
        });
        // A notice being delivered still uses the recipient: let it finish first.
        GetLayer().noticeDone.wait(lock, [recipient] { return recipient->running == 0; });
    }
    notifyUnlinked(removed);
    delete recipient;
}

bool AIBinder_isAlive(const AIBinder* binder) {
    std::lock_guard<std::mutex> lock(GetLayer().lock);
    return !binder->dead;
}

binder_status_t AIBinder_ping(AIBinder* binder) {
    if (binder == nullptr) return STATUS_UNEXPECTED_NULL;
    Layer& layer = GetLayer();
    std::unique_lock<std::mutex> lock(layer.lock);
    layer.pings++;
    layer.pingFreed.wait(lock, [binder] { return !binder->pingHangs || binder->dead; });
    layer.pings--;
    return binder->dead ? STATUS_DEAD_OBJECT : STATUS_OK;
}

binder_status_t AIBinder_linkToDeath(AIBinder* binder, AIBinder_DeathRecipient* recipient,
                                     void* cookie) {
    if (binder == nullptr || recipient == nullptr) return STATUS_UNEXPECTED_NULL;
    AIBinder_DeathRecipient_onBinderUnlinked onUnlinked;
    {
        std::lock_guard<std::mutex> lock(GetLayer().lock);
        if (!binder->dead) {
            // Duplicates are accepted as separate links, and appending keeps the linking order in
            // which die() delivers.
            GetLayer().links.push_back({binder, recipient, cookie});
            return STATUS_OK;
        }
        onUnlinked = recipient->onUnlinked;
    }
    // As on Android, a link that fails is reported unlinked before the call returns.
    if (onUnlinked != nullptr) onUnlinked(cookie);
    return STATUS_DEAD_OBJECT;
}

binder_status_t AIBinder_unlinkToDeath(AIBinder* binder, AIBinder_DeathRecipient* recipient,
                                       void* cookie) {
    if (binder == nullptr || recipient == nullptr) return STATUS_UNEXPECTED_NULL;
    auto same = [&](const Link& l) {
        return l.binder == binder && l.recipient == recipient && l.cookie == cookie;
    };
    std::vector<Unlinked> removed;
    {
        std::lock_guard<std::mutex> lock(GetLayer().lock);
        // Within the death notice, before libbinder_ndk's own unlink: the client's unlink takes
        // the link, and the proxy, whose obituaries are sent, refuses.
        std::vector<Link>& dying = GetLayer().dying;
        auto it = std::find_if(dying.begin(), dying.end(), same);
        if (it != dying.end()) {
            dying.erase(it);
            logDeadUnlink();
            return STATUS_DEAD_OBJECT;
        }
        // After it, the link is gone: not found, and nothing said.
        removed = removeLinks(same, 1);
    }
    if (removed.empty()) return STATUS_NAME_NOT_FOUND;
    notifyUnlinked(removed);
    return STATUS_OK;
}

namespace hostbinder {

void die(AIBinder* binder) {
    std::vector<Link> notices;
    {
        std::lock_guard<std::mutex> lock(GetLayer().lock);
        binder->dead = true;
        GetLayer().pingFreed.notify_all();
        binder->abandoned = 0;
        std::vector<Link>& links = GetLayer().links;
        for (auto it = links.begin(); it != links.end();) {
            if (it->binder == binder) {
                it->recipient->running++;
                notices.push_back(*it);
                GetLayer().dying.push_back(*it);
                it = links.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Death notices arrive on a binder thread, never on the thread of the dying process.
    std::thread deliverer([&notices] {
        for (const Link& n : notices) {
            n.recipient->onDied(n.cookie);
            ndkUnlinkAfterDeath(n);
            AIBinder_DeathRecipient_onBinderUnlinked onUnlinked;
            {
                std::lock_guard<std::mutex> lock(GetLayer().lock);
                onUnlinked = n.recipient->onUnlinked;
            }
            if (onUnlinked != nullptr) onUnlinked(n.cookie);
            std::lock_guard<std::mutex> lock(GetLayer().lock);
            n.recipient->running--;
            GetLayer().noticeDone.notify_all();
        }
    });
    deliverer.join();
}

void markServiceManagerRecipient(AIBinder_DeathRecipient* recipient) {
    recipient->ndk = false;
}

void dropProxy(AIBinder* binder) {
    size_t abandoned = 0;
    {
        std::lock_guard<std::mutex> lock(GetLayer().lock);
        abandoned = std::exchange(binder->abandoned, 0);
    }
    if (abandoned > 0) logAutomaticUnlink(binder);
}

size_t abandonedLinkCount(AIBinder* binder) {
    std::lock_guard<std::mutex> lock(GetLayer().lock);
    return binder->abandoned;
}

size_t linkCount(AIBinder* binder) {
    std::lock_guard<std::mutex> lock(GetLayer().lock);
    return std::count_if(GetLayer().links.begin(), GetLayer().links.end(),
                         [binder](const Link& l) { return l.binder == binder; });
}

void setPingHangs(AIBinder* binder, bool hangs) {
    std::lock_guard<std::mutex> lock(GetLayer().lock);
    binder->pingHangs = hangs;
    GetLayer().pingFreed.notify_all();
}

size_t pingsInProgress() {
    std::lock_guard<std::mutex> lock(GetLayer().lock);
    return GetLayer().pings;
}

ndk::SpAIBinder newBinder() {
    return ndk::SpAIBinder(new AIBinder);
}

ndk::SpAIBinder newBinder(std::weak_ptr<ndk::ICInterface> object, const char* descriptor) {
    auto* binder = new AIBinder;
    binder->object = std::move(object);
    binder->descriptor = descriptor;
    return ndk::SpAIBinder(binder);
}

std::shared_ptr<ndk::ICInterface> localObject(AIBinder* binder, const char* descriptor) {
    if (binder == nullptr) return nullptr;
    // Names are compared by content. A binder made without a descriptor matches only a null
    // request.
    if (descriptor != nullptr &&
        (binder->descriptor == nullptr || strcmp(binder->descriptor, descriptor) != 0)) {
        return nullptr;
    }
    // Gives null once the object has been destroyed, since the binder holds only a weak reference.
    return binder->object.lock();
}

}  // namespace hostbinder
