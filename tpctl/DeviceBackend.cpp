// tpctl on a device: the service runs in its own process, and tpctl reaches it through the
// service manager, as any client of the HAL does.
#include <android/binder_manager.h>
#include <android/binder_process.h>
#include <sys/system_properties.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "DeviceBackend.h"

namespace tpctl {

namespace {

// The service delivers touch and pen events from one of its workers and grip frames from
// another, so two deliveries may be under way at once; the pool starts threads on demand up to
// this many, besides the one that starting it makes.
constexpr uint32_t kCallbackThreads = 2;

// The service's name in init (its .rc), for the hint where to look when it is not running.
constexpr char kInitService[] = "vendor.zelvo.hardware.tp-service";
// The tag under which the service binary says why it could not start (no device module, say):
// the library's own tag only comes into use once the service is up.
constexpr char kServiceBinaryLogTag[] = "vendor.zelvo.hardware.tp-service";

std::string Instance() {
    return std::string(ITouchscreen::descriptor) + "/default";
}

// What a waiting thread shares with the caller, which may stop waiting before it returns.
struct PendingService {
    std::mutex lock;
    std::condition_variable done;
    bool finished = false;
    bool abandoned = false;
    AIBinder* binder = nullptr;
};

// AServiceManager_waitForService takes no time limit (it also asks init to start a declared
// service that is not running), so it waits in a thread of its own. If the service does not
// come within waitS, the thread is left behind, blocked, and tpctl goes on to exit; the thread
// holds its own reference to what it shares, and a service that comes after that is not touched:
// its reference is left to the end of the process.
ndk::SpAIBinder WaitForService(const std::string& instance, double waitS) {
    auto pending = std::make_shared<PendingService>();
    std::thread([pending, instance] {
        AIBinder* binder = AServiceManager_waitForService(instance.c_str());
        std::lock_guard<std::mutex> lock(pending->lock);
        pending->finished = true;
        if (pending->abandoned) return;
        pending->binder = binder;
        pending->done.notify_all();
    }).detach();
    std::unique_lock<std::mutex> lock(pending->lock);
    pending->done.wait_for(lock, std::chrono::duration<double>(waitS),
                           [&] { return pending->finished; });
    if (!pending->finished) {
        pending->abandoned = true;
        return ndk::SpAIBinder();
    }
    return ndk::SpAIBinder(pending->binder);
}

std::shared_ptr<ITouchscreen> Connect(bool /*log*/, double waitS) {
    const std::string instance = Instance();
    // Waiting for a name that no manifest declares would wait for good. The service manager
    // answers the question with EX_SECURITY for a domain that may not find the name, which the
    // NDK call gives as false too: the line names both causes.
    if (!AServiceManager_isDeclared(instance.c_str())) {
        fprintf(stderr,
                "tpctl: %s is not declared to this process: either no VINTF manifest names it, "
                "or SELinux keeps this domain from finding it (look for avc: denied { find } in "
                "adb logcat -b events or dmesg)\n",
                instance.c_str());
        return nullptr;
    }
    // Callbacks are calls into this process: without a thread pool none would arrive.
    ABinderProcess_setThreadPoolMaxThreadCount(kCallbackThreads);
    ABinderProcess_startThreadPool();
    ndk::SpAIBinder binder(AServiceManager_checkService(instance.c_str()));
    if (binder.get() == nullptr && waitS > 0) binder = WaitForService(instance, waitS);
    if (binder.get() == nullptr) {
        // A service that exits at once (its device module is missing, say) is declared, and
        // init keeps starting it, but it never stays up to answer.
        fprintf(stderr,
                "tpctl: %s is declared but not running (waited %g s; --wait S waits longer). Its "
                "log says why: logcat -s %s %s; its state in init: getprop init.svc.%s\n",
                instance.c_str(), waitS, kServiceBinaryLogTag, kServiceLogTag, kInitService);
        return nullptr;
    }
    std::shared_ptr<ITouchscreen> service = ITouchscreen::fromBinder(binder);
    if (service == nullptr) {
        fprintf(stderr, "tpctl: cannot reach %s\n", instance.c_str());
    }
    return service;
}

// The build fingerprint, so that a recording says which software of which device made it.
// Read through a callback: a fingerprint may be longer than PROP_VALUE_MAX - 1 bytes, which
// __system_property_get cannot return.
std::string Build() {
    std::string fingerprint;
    const prop_info* info = __system_property_find("ro.build.fingerprint");
    if (info != nullptr) {
        __system_property_read_callback(
                info,
                [](void* cookie, const char*, const char* value, uint32_t) {
                    *static_cast<std::string*>(cookie) = value;
                },
                &fingerprint);
    }
    if (fingerprint.empty()) return "unknown (ro.build.fingerprint is not set)";
    return fingerprint;
}

constexpr Backend kBackend = {nullptr, false, Connect, Instance, Build};

}  // namespace

const Backend& DeviceBackend() {
    return kBackend;
}

}  // namespace tpctl
