#include <android/binder_ibinder.h>
#include <android/binder_interface_utils.h>
#include <android/log.h>
#include <hostbinder/HostBinder.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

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
};

namespace {

// libbinder's tag: what it says of a client's misuse, it says in the client's process.
constexpr char kTag[] = "libbinder";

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
    for (auto it = links.begin(); it != links.end() && removed.size() < limit;) {
        if (match(*it)) {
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
    std::vector<Unlinked> removed;
    {
        std::lock_guard<std::mutex> lock(GetLayer().lock);
        if (binder->dead) {
            // The death notice has ended every link; Android's proxy refuses, and says so.
            __android_log_print(ANDROID_LOG_ERROR, kTag,
                                "unlinkToDeath: removed reference to death recipient but unlink "
                                "failed: DEAD_OBJECT");
            return STATUS_DEAD_OBJECT;
        }
        removed = removeLinks(
                [&](const Link& l) {
                    return l.binder == binder && l.recipient == recipient && l.cookie == cookie;
                },
                1);
    }
    if (removed.empty()) return STATUS_NAME_NOT_FOUND;
    notifyUnlinked(removed);
    return STATUS_OK;
}

namespace hostbinder {

void die(AIBinder* binder) {
    struct Notice {
        AIBinder_DeathRecipient* recipient;
        void* cookie;
    };
    std::vector<Notice> notices;
    {
        std::lock_guard<std::mutex> lock(GetLayer().lock);
        binder->dead = true;
        GetLayer().pingFreed.notify_all();
        binder->abandoned = 0;
        std::vector<Link>& links = GetLayer().links;
        for (auto it = links.begin(); it != links.end();) {
            if (it->binder == binder) {
                it->recipient->running++;
                notices.push_back({it->recipient, it->cookie});
                it = links.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Death notices arrive on a binder thread, never on the thread of the dying process.
    std::thread deliverer([&notices] {
        for (const Notice& n : notices) {
            n.recipient->onDied(n.cookie);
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
    if (descriptor != nullptr &&
        (binder->descriptor == nullptr || strcmp(binder->descriptor, descriptor) != 0)) {
        return nullptr;
    }
    return binder->object.lock();
}

}  // namespace hostbinder
