// Registration of the grip data callback, its death link, and the client-death handler.
#include "ZvTouchscreen.h"
#include "events/DeathLink.h"
#include "events/WorkerThread.h"
#include "events/Workers.h"
#include "service/KillThread.h"
#include "service/Log.h"
#include "service/ScopedPthreadLock.h"

namespace aidl::vendor::zelvo::hardware::tp {

::ndk::ScopedAStatus ZvTouchscreen::hwTsSetGripCallback(
        const std::shared_ptr<ITPGripCallback>& callback, int32_t* out) {
    if (IsWorkerThreadOf(this)) {
        // The worker on this thread holds mLock while it waits for this very callback.
        TS_LOGE("%s: called from a callback on its delivering thread, refused",
                "hwTsSetGripCallback");
        *out = 1;
        return ::ndk::ScopedAStatus::ok();
    }
    TS_LOGI("Registering grip data callback");
    *out = callback != nullptr ? RegisterGripCallback(callback) : UnregisterGripCallback();
    return ::ndk::ScopedAStatus::ok();
}

int32_t ZvTouchscreen::RegisterGripCallback(const std::shared_ptr<ITPGripCallback>& callback) {
    {
        ScopedPthreadLock lock(mLock);
        TS_LOGI("callback not NULL, mTsGripCallbackThread = %ld", LoadWord(mTsGripCallbackThread));
        if (mGripCallback != nullptr) {
            TS_LOGE("there exist a callback, error");
            return 1;
        }
        if (RegisterGripCallbackThread(mTsGripCallbackThread, *this) != 0) return 1;
        RegisterGripBinderDeathCallback(callback);
        mGripCallback = callback;
    }
    TS_LOGI("set grip data callback success");
    return 0;
}

int32_t ZvTouchscreen::UnregisterGripCallback() {
    ScopedPthreadLock lock(mLock);
    TS_LOGI("callback is NULL\n");
    if (mGripCallback == nullptr) {
        TS_LOGE("mGripCallback not set yet, error");
        return 1;
    }
    TS_LOGI("mGripCallback is not NULL, kill the work thread");
    StoreWord(mTsGripExit, 1);
    int32_t result = 0;
    if (KillThreadOf(this, WorkerKind::kGrip, LoadWord(mTsGripCallbackThread)) != 0) {
        TS_LOGE("%s: KillThread failed", "hwTsSetGripCallback");
        result = 1;
    } else {
        TS_LOGI("%s: unregister ok", "hwTsSetGripCallback");
    }
    UnRegisterGripBinderDeathCallback(mGripCallback);
    mGripCallback.reset();
    return result;
}

int ZvTouchscreen::RegisterGripCallbackThread(long& tsGripCallbackThread, ZvTouchscreen& service) {
    // A flag left at 1 by an earlier unregistration would end the new worker at its first loop
    // test. An older worker that missed the 1 is stopped by the changed slot instead.
    StoreWord(mTsGripExit, 0);
    int error = StartWorker(tsGripCallbackThread, TpGripDataWork, service, WorkerKind::kGrip);
    if (error != 0) {
        TS_LOGE("%s: create tsGripCallbackThread failed %d", "RegisterGripCallbackThread", error);
        return 1;
    }
    SignalSupersededWorkers(service, WorkerKind::kGrip, tsGripCallbackThread);
    return 0;
}

// Its caller holds mLock.
void ZvTouchscreen::RegisterGripBinderDeathCallback(
        const std::shared_ptr<ITPGripCallback>& callback) {
    pid_t pid = AIBinder_getCallingPid();
    if (mGripDeathRecipient == nullptr) {
        mGripDeathRecipient = NewDeathRecipient(tsGripCallbackThreadDied);
    }
    StoreWord(mGripCallbackPid, pid);
    ::ndk::SpAIBinder binder = callback->asBinder();
    // The death handler later compares this pointer with its own link to tell whether the notice
    // belongs to the registration in place.
    mGripDeathLink = LinkToDeath(binder.get(), mGripDeathRecipient, *this);
}

// Its caller holds mLock.
void ZvTouchscreen::UnRegisterGripBinderDeathCallback(
        const std::shared_ptr<ITPGripCallback>& callback) {
    if (mGripDeathRecipient == nullptr) return;
    ::ndk::SpAIBinder binder = callback->asBinder();
    if (!IsLinkOfLocked(mGripCallback, binder)) {
        // The cookie in mGripDeathLink is the registration's: see UnRegisterBinderDeathCallback.
        TS_LOGI("%s: not the registered callback, nothing unlinked",
                "UnRegisterGripBinderDeathCallback");
        return;
    }
    UnlinkFromDeathLocked(binder.get(), mGripDeathRecipient, mGripDeathLink);
    TS_LOGI("unlink to touchscreen");
}

void tsGripCallbackThreadDied(void* cookie) {
    DeliverDeathNotice(cookie, [](ZvTouchscreen& service, DeathLink* link) {
        {
            ScopedPthreadLock lock(service.mLock);
            if (link == service.mGripDeathLink) {
                TS_LOGI("serviceDied, cookie is %lu", static_cast<unsigned long>(static_cast<long>(
                                                              LoadWord(service.mGripCallbackPid))));
                StoreWord(service.mTsGripExit, 1);
                const long tid = LoadWord(service.mTsGripCallbackThread);
                if (KillThreadOf(&service, WorkerKind::kGrip, tid) != 0) {
                    TS_LOGE("%s kill pthread mTsGripCallbackThread = %ld",
                            "tsGripCallbackThreadDied", LoadWord(service.mTsGripCallbackThread));
                } else {
                    TS_LOGI("%s mTsGripCallbackThread destroyed", "tsGripCallbackThreadDied");
                }
                service.mGripCallback.reset();
                // The link ends with the dead process; its cookie is freed once it reports
                // unlinked.
                service.mGripDeathLink = nullptr;
                return;
            }
        }
        // The client of an earlier registration died after a new client registered.
        TS_LOGI("%s: an earlier client died, the registration in place is kept",
                "tsGripCallbackThreadDied");
    });
}

}  // namespace aidl::vendor::zelvo::hardware::tp
