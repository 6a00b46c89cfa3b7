// The touch event worker: waits in the device, then delivers each event through onEvent.
#include "ZvTouchscreen.h"
#include "events/Workers.h"
#include "service/Log.h"

namespace aidl::vendor::zelvo::hardware::tp {

void* PollWork(void* arg) {
    auto* service = static_cast<ZvTouchscreen*>(arg);
    // Kept across passes: a pass that writes nothing sees the previous event again.
    int event = 0;
    TS_LOGI("in work thread");
    pthread_detach(pthread_self());
    while (KeepRunning(service->mPollExit, service->mPollThread)) {
        BeginDeviceWait();
        if (service->mDevice->zelvo_tp_get_event_data(&event) != 0) {
            TS_LOGE("%s zelvo_tp_get_event_data return false", "PollWork");
            ClearOwnThreadId(service->mPollThread);
            return nullptr;
        }
        const bool endedOnStop = EndedOnStopSignal();
        pthread_mutex_lock(&service->mLock);
        if (service->mCallback != nullptr && event != 0 &&
            HandsOn(service->mPollThread, endedOnStop)) {
            ::ndk::ScopedAStatus status = service->mCallback->onEvent(event, 0);
            if (IsDeadObject(status)) {
                TS_LOGE("%s DeadObject!return", "PollWork");
                service->mCallback.reset();
                ClearOwnThreadId(service->mPollThread);
                pthread_mutex_unlock(&service->mLock);
                return nullptr;
            }
        }
        pthread_mutex_unlock(&service->mLock);
    }
    TS_LOGI("%s return", "PollWork");
    ClearOwnThreadId(service->mPollThread);
    return nullptr;
}

}  // namespace aidl::vendor::zelvo::hardware::tp
