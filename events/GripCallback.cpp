// Registration of the grip data callback, its death link, and the client-death handler.
#include "ZvTouchscreen.h"
#include "events/DeathLink.h"
#include "events/WorkerThread.h"
#include "events/Workers.h"
#include "service/KillThread.h"
#include "service/Log.h"
#include "service/Status.h"

namespace aidl::vendor::zelvo::hardware::tp {

::ndk::ScopedAStatus ZvTouchscreen::hwTsSetGripCallback(
        const std::shared_ptr<ITPGripCallback>& callback, int32_t* out) {
    if (IsWorkerThreadOf(this)) {
        // The worker on this thread holds mLock while it waits for this very callback.
        TS_LOGE("%s: called from a callback on its delivering thread, refused",
                "hwTsSetGripCallback");
        *out = 1;
        return OkStatus();
    }
    TS_LOGI("Registering grip data callback");
    // Held from here through either branch, so the test of mGripCallback and the changes that
    // follow are one step for the worker's delivery and for the death handler, which take the same
    // lock.
    pthread_mutex_lock(&mLock);
    if (callback != nullptr) {
        TS_LOGI("callback not NULL, mTsGripCallbackThread = %ld", LoadWord(mTsGripCallbackThread));
        // A second registration is refused, even with the same callback. The way is free again
        // once mGripCallback is null: after an unregistration, a death notice, or a delivery that
        // found the client dead.
        if (mGripCallback != nullptr) {
            TS_LOGE("there exist a callback, error");
            pthread_mutex_unlock(&mLock);
            *out = 1;
            return OkStatus();
        }
        // The worker starts before mGripCallback is set. A frame it reads early still waits for
        // mLock, held here, so it finds the callback in place. If the start fails, neither
        // callback nor death link has been stored.
        if (RegisterGripCallbackThread(mTsGripCallbackThread, *this) != 0) {
            pthread_mutex_unlock(&mLock);
            *out = 1;
            return OkStatus();
        }
        RegisterGripBinderDeathCallback(callback);
        mGripCallback = callback;
        pthread_mutex_unlock(&mLock);
        TS_LOGI("set grip data callback success");
        *out = 0;
        return OkStatus();
    }

    TS_LOGI("callback is NULL\n");
    if (mGripCallback == nullptr) {
        TS_LOGE("mGripCallback not set yet, error");
        pthread_mutex_unlock(&mLock);
        *out = 1;
        return OkStatus();
    }
    TS_LOGI("mGripCallback is not NULL, kill the work thread");
    // The flag is set before the signal: a worker woken from its device wait must find 1 at its
    // next loop test, or it would go back to waiting.
    StoreWord(mTsGripExit, 1);
    if (KillThreadOf(this, WorkerKind::kGrip, LoadWord(mTsGripCallbackThread)) != 0) {
        TS_LOGE("%s: KillThread failed", "hwTsSetGripCallback");
        *out = 1;
    } else {
        TS_LOGI("%s: unregister ok", "hwTsSetGripCallback");
        *out = 0;
    }
    // Unlinking needs mGripCallback still set, because the binder is compared with it; the reset
    // comes after. Both run even when the kill failed, so a result of 1 still leaves no client
    // registered.
    UnRegisterGripBinderDeathCallback(mGripCallback);
    mGripCallback.reset();
    pthread_mutex_unlock(&mLock);
    return OkStatus();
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
    if (!IsLinkOf(mGripCallback, binder)) {
        // The cookie in mGripDeathLink is the registration's: see UnRegisterBinderDeathCallback.
        TS_LOGI("%s: not the registered callback, nothing unlinked",
                "UnRegisterGripBinderDeathCallback");
        return;
    }
    UnlinkFromDeath(binder.get(), mGripDeathRecipient, mGripDeathLink);
    TS_LOGI("unlink to touchscreen");
}

void tsGripCallbackThreadDied(void* cookie) {
    DeliverDeathNotice(cookie, [](ZvTouchscreen& service, DeathLink* link) {
        pthread_mutex_lock(&service.mLock);
        // For example, client A registers with one link and unregisters, then B registers with
        // another: a late notice for A carries the first link, differs from the stored one and
        // changes nothing.
        if (link != service.mGripDeathLink) {
            // The client of an earlier registration died after a new client registered.
            pthread_mutex_unlock(&service.mLock);
            TS_LOGI("%s: an earlier client died, the registration in place is kept",
                    "tsGripCallbackThreadDied");
            return;
        }
        TS_LOGI("serviceDied, cookie is %lu",
                static_cast<unsigned long>(static_cast<long>(LoadWord(service.mGripCallbackPid))));
        StoreWord(service.mTsGripExit, 1);
        const long tid = LoadWord(service.mTsGripCallbackThread);
        if (KillThreadOf(&service, WorkerKind::kGrip, tid) != 0) {
            TS_LOGE("%s kill pthread mTsGripCallbackThread = %ld", "tsGripCallbackThreadDied",
                    LoadWord(service.mTsGripCallbackThread));
        } else {
            TS_LOGI("%s mTsGripCallbackThread destroyed", "tsGripCallbackThreadDied");
        }
        // Cleared whether or not the kill worked, and under the lock: a worker already holding a
        // frame then finds no callback and delivers nothing, and a new client can register.
        service.mGripCallback.reset();
        // The link ends with the dead process; its cookie is freed once it reports unlinked.
        service.mGripDeathLink = nullptr;
        pthread_mutex_unlock(&service.mLock);
    });
}

}  // namespace aidl::vendor::zelvo::hardware::tp
