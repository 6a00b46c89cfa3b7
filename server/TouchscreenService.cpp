#include "TouchscreenService.h"

#include <ZvTouchscreen.h>
#include <android/binder_auto_utils.h>
#include <android/binder_manager.h>
#include <android/binder_process.h>
#include <android/log.h>
#include <touchscreen.h>

#include <chrono>
#include <memory>
#include <string>

#include "DeviceEntries.h"
#include "TimedPing.h"

namespace aidl::vendor::zelvo::hardware::tp {

namespace {

constexpr const char* kTag = "vendor.zelvo.hardware.tp-service";

#define SERVICE_LOGE(...) __android_log_print(ANDROID_LOG_ERROR, kTag, __VA_ARGS__)

// The device of module moduleId, checked against what touchscreen.h documents; null on failure,
// with the reason logged.
touchscreen_device_t* OpenDevice(const char* moduleId) {
    std::string reason;
    touchscreen_device_t* device = OpenTouchscreenDevice(moduleId, &reason);
    if (device == nullptr) SERVICE_LOGE("%s", reason.c_str());
    return device;
}

// The fragment that server/Android.bp installs (vintf_fragments) in /vendor/etc/vintf/manifest/.
constexpr const char* kManifestFragment = "vendor.zelvo.hardware.tp-service.xml";

// How long the holder of the name has to answer a ping: a live service answers at once, a
// process that is stopped or whose binder threads are all stuck would keep us waiting for good.
constexpr std::chrono::seconds kHolderAnswerTimeout{1};

enum class Holder { kNone, kLive, kSilent };

// Who holds instance. The service manager forgets a registration only when the death notice of
// its process reaches it, so a restart right after a crash may still find the dead binder: only
// a ping that answers that the object is dead frees the name. Any other failure of the ping (the
// policy may not let this domain call another process of its own) still means someone holds the
// name.
Holder HolderOf(const std::string& instance) {
    ndk::SpAIBinder holder(AServiceManager_checkService(instance.c_str()));
    if (holder.get() == nullptr) return Holder::kNone;
    binder_status_t status = STATUS_OK;
    if (!PingWithin(holder, kHolderAnswerTimeout, &status)) return Holder::kSilent;
    return status == STATUS_DEAD_OBJECT ? Holder::kNone : Holder::kLive;
}

// The one error line of a registration that the service manager refused, with the likely cause
// of the two refusals that a device's configuration brings about.
void LogRefusal(const std::string& instance, binder_exception_t exception) {
    // The platform's own text of the exception: its number, and its name where it has one.
    const std::string status = ndk::ScopedAStatus::fromExceptionCode(exception).getDescription();
    switch (exception) {
        case EX_ILLEGAL_ARGUMENT:
            SERVICE_LOGE(
                    "the service manager refused %s: %s, likely an instance that no VINTF "
                    "manifest declares: the fragment %s belongs in /vendor/etc/vintf/manifest/",
                    instance.c_str(), status.c_str(), kManifestFragment);
            break;
        case EX_SECURITY:
            SERVICE_LOGE(
                    "the service manager refused %s: %s, likely a SELinux denial of add: the "
                    "instance needs its service_contexts entry and the service's domain the "
                    "add_service rule for its type",
                    instance.c_str(), status.c_str());
            break;
        default:
            SERVICE_LOGE("the service manager refused %s: %s", instance.c_str(), status.c_str());
            break;
    }
}

void CloseDevice(touchscreen_device_t* device) {
    if (device->common.close != nullptr) device->common.close(&device->common);
}

}  // namespace

int StartTouchscreenService(const char* moduleId) {
    const std::string instance = std::string(ZvTouchscreen::descriptor) + "/default";
    // Android's service manager lets a second registration replace a live one: its clients would
    // then reach this process, and once it ends the name would be gone while the first instance
    // still runs. Checked before the device is opened, so that a second instance leaves the
    // first's device alone.
    switch (HolderOf(instance)) {
        case Holder::kNone:
            break;
        case Holder::kLive:
            SERVICE_LOGE("%s is already served by a live process: not starting a second instance",
                         instance.c_str());
            return 1;
        case Holder::kSilent:
            SERVICE_LOGE(
                    "a process holds %s and does not answer (no answer to a ping in %lld "
                    "s): not starting a second instance",
                    instance.c_str(), static_cast<long long>(kHolderAnswerTimeout.count()));
            return 1;
    }
    touchscreen_device_t* device = OpenDevice(moduleId);
    if (device == nullptr) return 1;
    if (!ABinderProcess_setThreadPoolMaxThreadCount(kBinderThreads)) {
        SERVICE_LOGE("cannot set the binder thread pool to %u threads", kBinderThreads);
        CloseDevice(device);
        return 1;
    }
    std::shared_ptr<ZvTouchscreen> service = ndk::SharedRefBase::make<ZvTouchscreen>(device);
    binder_exception_t result =
            AServiceManager_addService(service->asBinder().get(), instance.c_str());
    if (result != EX_NONE) {
        LogRefusal(instance, result);
        // The object borrows the device, so it goes first. (On a device the binder driver may
        // hold it a little longer; it has no worker and no client, and the process ends next.)
        service.reset();
        CloseDevice(device);
        return 1;
    }
    ABinderProcess_startThreadPool();
    return 0;
}

}  // namespace aidl::vendor::zelvo::hardware::tp
