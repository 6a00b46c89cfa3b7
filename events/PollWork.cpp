// The touch event worker: waits in the device, then delivers each event through onEvent.
#include "ZvTouchscreen.h"
#include "events/WorkerLoop.h"
#include "events/Workers.h"
#include "service/Log.h"

namespace aidl::vendor::zelvo::hardware::tp {

namespace {

struct TouchKind {
    TouchKind(std::shared_ptr<ITPCallback>& held, touchscreen_device_t* table)
        : callback(held), device(table) {}

    std::shared_ptr<ITPCallback>& callback;
    touchscreen_device_t* device;
    // Kept across passes: a pass that writes nothing sees the previous event again.
    int event = 0;

    int Wait() { return device->zelvo_tp_get_event_data(&event); }
    void LogFailure(int) { TS_LOGE("%s zelvo_tp_get_event_data return false", "PollWork"); }
    bool HasEvent() const { return event != 0; }
    ::ndk::ScopedAStatus DeliverLocked() { return callback->onEvent(event, 0); }
};

}  // namespace

void* PollWork(void* arg) {
    auto* service = static_cast<ZvTouchscreen*>(arg);
    TouchKind touch(service->mCallback, service->mDevice);
    TS_LOGI("in work thread");
    pthread_detach(pthread_self());
    RunWorkerLoop("PollWork", {service->mLock, service->mPollExit, service->mPollThread}, touch);
    return nullptr;
}

}  // namespace aidl::vendor::zelvo::hardware::tp
