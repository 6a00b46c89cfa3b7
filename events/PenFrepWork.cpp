// The two pen event workers: the same loop on the main (0) and the sub (1) channel, each event
// delivered through onPenFrepEvent.
#include <cstring>
#include <string>

#include "ZvTouchscreen.h"
#include "events/Workers.h"
#include "service/Log.h"

namespace aidl::vendor::zelvo::hardware::tp {

namespace {

void* RunPenWorker(ZvTouchscreen* service, const char* name, int channel, int32_t& exitFlag,
                   long& tidSlot) {
    // Kept across passes: a pass that writes nothing sees the previous values again.
    int event = 0;
    int value = 0;
    char text[TOUCHSCREEN_PEN_TEXT_SIZE] = {};
    // The delivered copy of the text, reused so that a long text costs no allocation per event.
    std::string delivery;
    delivery.reserve(TOUCHSCREEN_PEN_TEXT_SIZE);
    TS_LOGI("%s called", name);
    pthread_detach(pthread_self());
    while (KeepRunning(exitFlag, tidSlot)) {
        BeginDeviceWait();
        if (service->mDevice->zelvo_tp_get_callback_event(
                    &event, &value, text, TOUCHSCREEN_PEN_TEXT_SIZE, channel) != 0) {
            TS_LOGE("%s zelvo_tp_get_callback_event return false", name);
            ClearOwnThreadId(tidSlot);
            return nullptr;
        }
        const bool endedOnStop = EndedOnStopSignal();
        pthread_mutex_lock(&service->mLock);
        if (service->mCallback != nullptr && event != 0 && HandsOn(tidSlot, endedOnStop)) {
            delivery.assign(text, strnlen(text, sizeof(text)));
            ::ndk::ScopedAStatus status =
                    service->mCallback->onPenFrepEvent(event, value, delivery);
            if (IsDeadObject(status)) {
                TS_LOGE("%s DeadObject!return", name);
                service->mCallback.reset();
                ClearOwnThreadId(tidSlot);
                pthread_mutex_unlock(&service->mLock);
                return nullptr;
            }
        }
        pthread_mutex_unlock(&service->mLock);
    }
    TS_LOGI("%s return", name);
    ClearOwnThreadId(tidSlot);
    return nullptr;
}

}  // namespace

void* MainPenFrepWork(void* arg) {
    auto* service = static_cast<ZvTouchscreen*>(arg);
    return RunPenWorker(service, "MainPenFrepWork", 0, service->mMainPenFrepExit,
                        service->mMainPenFrepThread);
}

void* SubPenFrepWork(void* arg) {
    auto* service = static_cast<ZvTouchscreen*>(arg);
    return RunPenWorker(service, "SubPenFrepWork", 1, service->mSubPenFrepExit,
                        service->mSubPenFrepThread);
}

}  // namespace aidl::vendor::zelvo::hardware::tp
