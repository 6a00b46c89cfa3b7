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
};

// Never destroyed: a service may still be in use by threads that outlive main().
Registry& GetRegistry() {
    static Registry* registry = new Registry;
    return *registry;
}

// The binder published under instance, or null when there is none or its process has died: as
// Android's service manager drops a service on its death notice. Holds r.lock.
AIBinder* liveServiceLocked(Registry& r, const std::string& instance) {
    auto it = r.services.find(instance);
    if (it == r.services.end() || !AIBinder_isAlive(it->second.binder.get())) return nullptr;
    return it->second.binder.get();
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
        std::lock_guard<std::mutex> lock(r.lock);
        if (r.declared.count(instance) == 0) return EX_ILLEGAL_ARGUMENT;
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
    AIBinder* binder = liveServiceLocked(r, instance);
    if (binder != nullptr) AIBinder_incStrong(binder);
    return binder;
}

AIBinder* AServiceManager_waitForService(const char* instance) {
    if (instance == nullptr) return nullptr;
    Registry& r = GetRegistry();
    std::unique_lock<std::mutex> lock(r.lock);
    const std::string name = instance;
    auto declared = r.declared.find(name);
    if (declared == r.declared.end() && liveServiceLocked(r, name) == nullptr) return nullptr;
    // As init starts a declared service that is not running when a client asks for it.
    if (liveServiceLocked(r, name) == nullptr && declared->second != nullptr &&
        r.started.insert(name).second) {
        void (*start)() = declared->second;
        lock.unlock();
        start();
        lock.lock();
    }
    r.added.wait(lock, [&] { return liveServiceLocked(r, name) != nullptr; });
    AIBinder* binder = liveServiceLocked(r, name);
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

void resetServiceManager() {
    std::map<std::string, Service> dropped;
    {
        Registry& r = GetRegistry();
        std::lock_guard<std::mutex> lock(r.lock);
        dropped.swap(r.services);
        r.declared.clear();
        r.started.clear();
    }
    // The services go here, outside the lock: destroying one may take a while.
}

}  // namespace hostbinder
