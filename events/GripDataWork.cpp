// The grip worker: waits in the device for each frame of 53 values and delivers it through
// onGripData.
#include "ZvTouchscreen.h"
#include "events/Workers.h"
#include "service/Log.h"

namespace aidl::vendor::zelvo::hardware::tp {

namespace {
constexpr int kGripWaitForFrame = 1;
}  // namespace

void* TpGripDataWork(void* arg) {
    auto* service = static_cast<ZvTouchscreen*>(arg);
    // Not cleared between reads: values a read leaves unwritten are those of the previous one.
    int frame[TOUCHSCREEN_GRIP_DATA_COUNT] = {};
    // Reused for every delivery, so that a frame costs no allocation after the first.
    std::vector<int32_t> delivery;
    TS_LOGI("%s called", "TpGripDataWork");
    pthread_detach(pthread_self());
    bool running = KeepRunning(service->mTsGripExit, service->mTsGripCallbackThread);
    while (running) {
        BeginDeviceWait();
        int result = service->mDevice->ts_get_grip_data(frame, TOUCHSCREEN_GRIP_DATA_BYTES,
                                                        kGripWaitForFrame);
        if (result != 0) {
            TS_LOGE("%s ts_get_grip_data err ret = %d", "TpGripDataWork", result);
            break;
        }
        const bool endedOnStop = EndedOnStopSignal();
        pthread_mutex_lock(&service->mLock);
        if (service->mGripCallback != nullptr &&
            HandsOn(service->mTsGripCallbackThread, endedOnStop)) {
            TS_LOGI("%s Notify grip events", "TpGripDataWork");
            delivery.assign(std::begin(frame), std::end(frame));
            ::ndk::ScopedAStatus status = service->mGripCallback->onGripData(delivery);
            if (IsDeadObject(status)) {
                TS_LOGE("%s DeadObject!return", "TpGripDataWork");
                service->mGripCallback.reset();
                ClearOwnThreadId(service->mTsGripCallbackThread);
                pthread_mutex_unlock(&service->mLock);
                return nullptr;
            }
        }
        pthread_mutex_unlock(&service->mLock);
        running = KeepRunning(service->mTsGripExit, service->mTsGripCallbackThread);
    }
    if (!running) TS_LOGI("%s return", "TpGripDataWork");
    ClearOwnThreadId(service->mTsGripCallbackThread);
    return nullptr;
}

}  // namespace aidl::vendor::zelvo::hardware::tp
