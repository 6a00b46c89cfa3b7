#include "TouchscreenService.h"

#include <ZvTouchscreen.h>
#include <android/binder_manager.h>
#include <android/binder_process.h>
#include <android/log.h>
#include <errno.h>
#include <hardware/hardware.h>
#include <string.h>
#include <touchscreen.h>

#include <memory>
#include <string>

namespace aidl::vendor::zelvo::hardware::tp {

namespace {

constexpr const char* kTag = "vendor.zelvo.hardware.tp-service";

#define SERVICE_LOGE(...) __android_log_print(ANDROID_LOG_ERROR, kTag, __VA_ARGS__)

// The device of module moduleId, checked against what touchscreen.h documents; null on failure,
// with the reason logged.
touchscreen_device_t* OpenDevice(const char* moduleId) {
    const hw_module_t* module = nullptr;
    int result = hw_get_module(moduleId, &module);
    if (result != 0) {
        SERVICE_LOGE("cannot load the touchscreen module %s: %s", moduleId, strerror(-result));
        return nullptr;
    }
    hw_device_t* device = nullptr;
    result = module->methods != nullptr && module->methods->open != nullptr
                     ? module->methods->open(module, moduleId, &device)
                     : -ENOSYS;
    if (result != 0 || device == nullptr) {
        SERVICE_LOGE("the touchscreen module %s cannot open its device: %s", moduleId,
                     result != 0 ? strerror(-result) : "no device");
        return nullptr;
    }
    const char* wrong = nullptr;
    uint32_t found = 0;
    uint32_t expected = 0;
    if (device->tag != HARDWARE_DEVICE_TAG) {
        wrong = "tag";
        found = device->tag;
        expected = HARDWARE_DEVICE_TAG;
    } else if (device->version != TOUCHSCREEN_DEVICE_API_VERSION_1_0) {
        wrong = "version";
        found = device->version;
        expected = TOUCHSCREEN_DEVICE_API_VERSION_1_0;
    }
    if (wrong != nullptr) {
        SERVICE_LOGE("the touchscreen module %s opened a device with %s 0x%x, expected 0x%x",
                     moduleId, wrong, found, expected);
        if (device->close != nullptr) device->close(device);
        return nullptr;
    }
    // The table starts with its hw_device_t (touchscreen.h).
    return reinterpret_cast<touchscreen_device_t*>(device);
}

// Whether a live process serves instance. The service manager forgets a registration only when
// the death notice of its process reaches it, so a restart right after a crash may still find
// the dead binder: only a ping that answers that the object is dead frees the name. Any other
// failure of the ping (the policy may not let this domain call another process of its own) still
// means someone holds the name.
bool ServedByALiveProcess(const std::string& instance) {
    ndk::SpAIBinder holder(AServiceManager_checkService(instance.c_str()));
    return holder.get() != nullptr && AIBinder_ping(holder.get()) != STATUS_DEAD_OBJECT;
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
    if (ServedByALiveProcess(instance)) {
        SERVICE_LOGE("%s is already served by a live process: not starting a second instance",
                     instance.c_str());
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
        SERVICE_LOGE("the service manager refused %s: exception %d", instance.c_str(), result);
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
