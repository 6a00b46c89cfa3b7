// The two pen event workers: the same loop on the main (0) and the sub (1) channel, each event
// delivered through onPenFrepEvent.
#include <cstring>
#include <string>

#include "ZvTouchscreen.h"
#include "events/WorkerLoop.h"
#include "events/Workers.h"
#include "service/Log.h"

namespace aidl::vendor::zelvo::hardware::tp {

namespace {

struct PenKind {
    PenKind(std::shared_ptr<ITPCallback>& held, touchscreen_device_t* table, const char* worker,
            int penChannel)
        : callback(held), device(table), name(worker), channel(penChannel) {
        delivery.reserve(TOUCHSCREEN_PEN_TEXT_SIZE);
    }

    std::shared_ptr<ITPCallback>& callback;
    touchscreen_device_t* device;
    const char* name;
    int channel;
    // Kept across passes: a pass that writes nothing sees the previous values again.
    int event = 0;
    int value = 0;
    char text[TOUCHSCREEN_PEN_TEXT_SIZE] = {};
    // The delivered copy of the text, reused so that a long text costs no allocation per event.
    std::string delivery;

    int Wait() {
        return device->zelvo_tp_get_callback_event(&event, &value, text, TOUCHSCREEN_PEN_TEXT_SIZE,
                                                   channel);
    }
    void LogFailure(int) { TS_LOGE("%s zelvo_tp_get_callback_event return false", name); }
    bool HasEvent() const { return event != 0; }
    ::ndk::ScopedAStatus DeliverLocked() {
        delivery.assign(text, strnlen(text, sizeof(text)));
        return callback->onPenFrepEvent(event, value, delivery);
    }
};

void RunPenWorker(PenKind& pen, WorkerSlots slots) {
    TS_LOGI("%s called", pen.name);
    pthread_detach(pthread_self());
    RunWorkerLoop(pen.name, slots, pen);
}

}  // namespace

void* MainPenFrepWork(void* arg) {
    auto* service = static_cast<ZvTouchscreen*>(arg);
    PenKind pen(service->mCallback, service->mDevice, "MainPenFrepWork", 0);
    RunPenWorker(pen, {service->mLock, service->mMainPenFrepExit, service->mMainPenFrepThread});
    return nullptr;
}

void* SubPenFrepWork(void* arg) {
    auto* service = static_cast<ZvTouchscreen*>(arg);
    PenKind pen(service->mCallback, service->mDevice, "SubPenFrepWork", 1);
    RunPenWorker(pen, {service->mLock, service->mSubPenFrepExit, service->mSubPenFrepThread});
    return nullptr;
}

}  // namespace aidl::vendor::zelvo::hardware::tp
