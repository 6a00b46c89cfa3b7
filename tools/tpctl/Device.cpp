// tpctl on a device: the service runs in its own process, and tpctl reaches it through the
// service manager, as any client of the HAL does.
#include <android/binder_manager.h>
#include <android/binder_process.h>

#include <cstdio>
#include <string>

#include "Tpctl.h"

namespace tpctl {

namespace {

// The service delivers touch and pen events from one of its workers and grip frames from
// another, so two deliveries may be under way at once; the pool starts threads on demand up to
// this many, besides the one that starting it makes.
constexpr uint32_t kCallbackThreads = 2;

std::shared_ptr<ITouchscreen> Connect(bool /*log*/) {
    const std::string instance = std::string(ITouchscreen::descriptor) + "/default";
    // Waiting for a name that no manifest declares would wait for good.
    if (!AServiceManager_isDeclared(instance.c_str())) {
        fprintf(stderr, "tpctl: this device does not declare %s (no VINTF manifest names it)\n",
                instance.c_str());
        return nullptr;
    }
    // Callbacks are calls into this process: without a thread pool none would arrive.
    ABinderProcess_setThreadPoolMaxThreadCount(kCallbackThreads);
    ABinderProcess_startThreadPool();
    ndk::SpAIBinder binder(AServiceManager_waitForService(instance.c_str()));
    std::shared_ptr<ITouchscreen> service = ITouchscreen::fromBinder(binder);
    if (service == nullptr) {
        fprintf(stderr, "tpctl: cannot reach %s\n", instance.c_str());
    }
    return service;
}

constexpr Backend kBackend = {nullptr, false, Connect};

}  // namespace

const Backend& ServiceBackend() {
    return kBackend;
}

}  // namespace tpctl
