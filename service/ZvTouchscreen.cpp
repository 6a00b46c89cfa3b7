// Construction, destruction and the stop routine of the service object.
#include "ZvTouchscreen.h"

#include "events/DeathLink.h"
#include "service/KillThread.h"
#include "service/LiveWorkers.h"
#include "service/Log.h"
#include "service/SharedWords.h"
#include "service/StopSignal.h"

namespace aidl::vendor::zelvo::hardware::tp {

ZvTouchscreen::ZvTouchscreen(touchscreen_device_t* device)
    : mDevice(device), mDeathGate(std::make_shared<DeathGate>(this)) {
    InstallStopSignalHandler();
    // The result is not consulted: the service is usable whatever the device says here.
    mDevice->tsOnCreate();
}

ZvTouchscreen::~ZvTouchscreen() {
    distoryThread();
    // Workers hold a plain pointer to this object: none may still be in it once it is freed.
    LiveWorkers::AwaitNoneOf(this, "~ZvTouchscreen");
    // No death notice may reach the object either: wait out a running one, end every link.
    CloseDeathGate(*mDeathGate);
    if (mGripDeathRecipient != nullptr) AIBinder_DeathRecipient_delete(mGripDeathRecipient);
    if (mDeathRecipient != nullptr) AIBinder_DeathRecipient_delete(mDeathRecipient);
    mGripCallback.reset();
    mCallback.reset();
}

void ZvTouchscreen::distoryThread() {
    StoreWord(mPollExit, 1);
    StoreWord(mMainPenFrepExit, 1);
    StoreWord(mSubPenFrepExit, 1);
    StoreWord(mTsGripExit, 1);
    if (KillThreadOf(this, WorkerKind::kPoll, LoadWord(mPollThread)) != 0) {
        TS_LOGE("%s: Kill mPollThread failed", "distoryThread");
    }
    if (KillThreadOf(this, WorkerKind::kMainPenFrep, LoadWord(mMainPenFrepThread)) != 0) {
        TS_LOGE("%s: Kill mMainPenFrepThread failed", "distoryThread");
    }
    if (KillThreadOf(this, WorkerKind::kSubPenFrep, LoadWord(mSubPenFrepThread)) != 0) {
        TS_LOGE("%s: Kill mSubPenFrepThread failed", "distoryThread");
    }
    if (KillThreadOf(this, WorkerKind::kGrip, LoadWord(mTsGripCallbackThread)) != 0) {
        TS_LOGE("%s: Kill mTsGripCallbackThread failed", "distoryThread");
    }
}

}  // namespace aidl::vendor::zelvo::hardware::tp
