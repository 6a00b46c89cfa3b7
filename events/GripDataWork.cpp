// The grip worker: waits in the device for each frame of TOUCHSCREEN_GRIP_DATA_COUNT values and
// delivers it through onGripData.
#include <iterator>
#include <vector>

#include "ZvTouchscreen.h"
#include "events/WorkerLoop.h"
#include "events/Workers.h"
#include "service/Log.h"

namespace aidl::vendor::zelvo::hardware::tp {

namespace {

constexpr int kGripWaitForFrame = 1;

struct GripKind {
    GripKind(std::shared_ptr<ITPGripCallback>& held, touchscreen_device_t* table)
        : callback(held), device(table) {}

    std::shared_ptr<ITPGripCallback>& callback;
    touchscreen_device_t* device;
    // Not cleared between reads: values a read leaves unwritten are those of the previous one.
    int frame[TOUCHSCREEN_GRIP_DATA_COUNT] = {};
    // Reused for every delivery, so that a frame costs no allocation after the first.
    std::vector<int32_t> delivery;

    int Wait() {
        return device->ts_get_grip_data(frame, TOUCHSCREEN_GRIP_DATA_BYTES, kGripWaitForFrame);
    }
    void LogFailure(int result) {
        TS_LOGE("%s ts_get_grip_data err ret = %d", "TpGripDataWork", result);
    }
    // Every frame is handed on, an all-zero one too.
    bool HasEvent() const { return true; }
    ::ndk::ScopedAStatus DeliverLocked() {
        TS_LOGI("%s Notify grip events", "TpGripDataWork");
        delivery.assign(std::begin(frame), std::end(frame));
        return callback->onGripData(delivery);
    }
};

}  // namespace

void* TpGripDataWork(void* arg) {
    auto* service = static_cast<ZvTouchscreen*>(arg);
    GripKind grip(service->mGripCallback, service->mDevice);
    TS_LOGI("%s called", "TpGripDataWork");
    pthread_detach(pthread_self());
    RunWorkerLoop("TpGripDataWork",
                  {service->mLock, service->mTsGripExit, service->mTsGripCallbackThread}, grip);
    return nullptr;
}

}  // namespace aidl::vendor::zelvo::hardware::tp
