// The in-process service manager: published services by name, and the names it takes.
#include <android/binder_interface_utils.h>
#include <android/binder_manager.h>
#include <hostbinder/HostBinder.h>

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>

#include "ServiceManagerRecipient.h"

namespace {

struct Service {
    ndk::SpAIBinder binder;
    // On Android the binder keeps its object alive and the service manager holds the binder;
    // a host binder does not keep its object, so the service manager holds both.
    std::shared_ptr<ndk::ICInterface> object;
};

struct Registry {
    std::mutex lock;
    std::condition_variable added;
    std::map<std::string, Service> services;
    // Declared names, with what starts the service of each on demand (may be null).
    std::map<std::string, void (*)()> declared;
    std::set<std::string> started;  // names whose start has been asked for
    std::set<std::string> denied;   // names the policy does not let this process add
};

// Never destroyed: a service may still be in use by threads that outlive main().
Registry& GetRegistry() {
    static Registry* registry = new Registry;
    return *registry;
}

// The binder published under instance, or null when there is none. Holds r.lock.
AIBinder* serviceLocked(Registry& r, const std::string& instance) {
    auto it = r.services.find(instance);
    return it != r.services.end() ? it->second.binder.get() : nullptr;
}

// What the service manager's death link to a published binder stands for.
struct Registration {
    std::string instance;
    AIBinder* binder;  // only compared, never used: the link ends before the binder does
};

// As Android's service manager, this one forgets a service when the death notice of its binder
// arrives, not at the death itself: in between, a lookup still finds the dead binder.
void onServiceDied(void* cookie) {
    auto* registration = static_cast<Registration*>(cookie);
    Registry& r = GetRegistry();
    Service dropped;  // declared before the guard, so dropped after the lock is released
    std::lock_guard<std::mutex> lock(r.lock);
    auto it = r.services.find(registration->instance);
    // The name may have been taken by another service since.
    if (it != r.services.end() && it->second.binder.get() == registration->binder) {
        dropped = std::move(it->second);
        r.services.erase(it);
    }
}

void onServiceUnlinked(void* cookie) {
    delete static_cast<Registration*>(cookie);
}

// Never destroyed, as the registry.
AIBinder_DeathRecipient* ServiceDeathRecipient() {
    static AIBinder_DeathRecipient* recipient = [] {
        AIBinder_DeathRecipient* made = AIBinder_DeathRecipient_new(onServiceDied);
        hostbinder::markServiceManagerRecipient(made);
        AIBinder_DeathRecipient_setOnUnlinked(made, onServiceUnlinked);
        return made;
    }();
    return recipient;
}

}  // namespace

binder_exception_t AServiceManager_addService(AIBinder* binder, const char* instance) {
    if (binder == nullptr || instance == nullptr) return EX_ILLEGAL_ARGUMENT;
    Registry& r = GetRegistry();
    Service service;
    AIBinder_incStrong(binder);
    service.binder.set(binder);
    service.object = hostbinder::localObject(binder, nullptr);
    Service replaced;
    {
        // As Android's: the policy first, then the VINTF declaration.
        std::lock_guard<std::mutex> lock(r.lock);
        if (r.denied.count(instance) != 0) return EX_SECURITY;
        if (r.declared.count(instance) == 0) return EX_ILLEGAL_ARGUMENT;
    }
    // As Android's: a binder that cannot be linked (its process is gone) is not published.
    auto* registration = new Registration{instance, binder};
    if (AIBinder_linkToDeath(binder, ServiceDeathRecipient(), registration) != STATUS_OK) {
        return EX_ILLEGAL_STATE;  // the failed link has told onServiceUnlinked already
    }
    {
        std::lock_guard<std::mutex> lock(r.lock);
        Service& slot = r.services[instance];
        replaced = std::exchange(slot, std::move(service));
        r.added.notify_all();
    }
    return EX_NONE;  // the replaced service, if any, is dropped outside the lock
}

AIBinder* AServiceManager_checkService(const char* instance) {
    if (instance == nullptr) return nullptr;
    Registry& r = GetRegistry();
    std::lock_guard<std::mutex> lock(r.lock);
    AIBinder* binder = serviceLocked(r, instance);
    if (binder != nullptr) AIBinder_incStrong(binder);
    return binder;
}

AIBinder* AServiceManager_waitForService(const char* instance) {
    if (instance == nullptr) return nullptr;
    Registry& r = GetRegistry();
    std::unique_lock<std::mutex> lock(r.lock);
    const std::string name = instance;
    auto declared = r.declared.find(name);
    if (declared == r.declared.end() && serviceLocked(r, name) == nullptr) return nullptr;
    // As init starts a declared service that is not running when a client asks for it.
    if (serviceLocked(r, name) == nullptr && declared->second != nullptr &&
        r.started.insert(name).second) {
        void (*start)() = declared->second;
        lock.unlock();
        start();
        lock.lock();
    }
    r.added.wait(lock, [&] { return serviceLocked(r, name) != nullptr; });
    AIBinder* binder = serviceLocked(r, name);
    AIBinder_incStrong(binder);
    return binder;
}

bool AServiceManager_isDeclared(const char* instance) {
    if (instance == nullptr) return false;
    Registry& r = GetRegistry();
    std::lock_guard<std::mutex> lock(r.lock);
    return r.declared.count(instance) != 0;
}

void AServiceManager_forEachDeclaredInstance(const char* interface, void* context,
                                             void (*callback)(const char*, void*)) {
    if (interface == nullptr || callback == nullptr) return;
    const std::string prefix = std::string(interface) + "/";
    std::set<std::string> instances;
    {
        Registry& r = GetRegistry();
        std::lock_guard<std::mutex> lock(r.lock);
        for (const auto& entry : r.declared) {
            const std::string& name = entry.first;
            if (name.compare(0, prefix.size(), prefix) == 0) {
                instances.insert(name.substr(prefix.size()));
            }
        }
    }
    for (const std::string& instance : instances) callback(instance.c_str(), context);
}

namespace hostbinder {

void declareInstance(const char* instance, void (*start)()) {
    Registry& r = GetRegistry();
    std::lock_guard<std::mutex> lock(r.lock);
    r.declared[instance] = start;
}

void denyAdd(const char* instance) {
    Registry& r = GetRegistry();
    std::lock_guard<std::mutex> lock(r.lock);
    r.denied.insert(instance);
}

void resetServiceManager() {
    std::map<std::string, Service> dropped;
    {
        Registry& r = GetRegistry();
        std::lock_guard<std::mutex> lock(r.lock);
        dropped.swap(r.services);
        r.declared.clear();
        r.started.clear();
        r.denied.clear();
    }
    // The services go here, outside the lock: destroying one may take a while.
}

}  // namespace hostbinder
