// Registration of the touch and pen event callback, its death link, and the client-death handler.
#include "ZvTouchscreen.h"
#include "events/DeathLink.h"
#include "events/WorkerThread.h"
#include "events/Workers.h"
#include "service/KillThread.h"
#include "service/Log.h"
#include "service/ScopedPthreadLock.h"

namespace aidl::vendor::zelvo::hardware::tp {

::ndk::ScopedAStatus ZvTouchscreen::hwTsSetCallback(const std::shared_ptr<ITPCallback>& callback,
                                                    int32_t* out) {
    if (IsWorkerThreadOf(this)) {
        // The worker on this thread holds mLock while it waits for this very callback.
        TS_LOGE("%s: called from a callback on its delivering thread, refused", "hwTsSetCallback");
        *out = 1;
        return ::ndk::ScopedAStatus::ok();
    }
    TS_LOGI("registering callback");
    *out = callback != nullptr ? RegisterEventCallback(callback) : UnregisterEventCallback();
    return ::ndk::ScopedAStatus::ok();
}

int32_t ZvTouchscreen::RegisterEventCallback(const std::shared_ptr<ITPCallback>& callback) {
    {
        ScopedPthreadLock lock(mLock);
        TS_LOGI("callback not NULL,mPollThread = %ld", LoadWord(mPollThread));
        if (mCallback != nullptr) {
            TS_LOGE("there exist a callback, error");
            return 1;
        }
        if (RegisterCallbackThread(mPollThread, mMainPenFrepThread, mSubPenFrepThread, *this) !=
            0) {
            return 1;
        }
        RegisterBinderDeathCallback(callback);
        mCallback = callback;
    }
    TS_LOGI("set callback success");
    return 0;
}

int32_t ZvTouchscreen::UnregisterEventCallback() {
    int32_t result = 0;
    {
        ScopedPthreadLock lock(mLock);
        TS_LOGI("callback is NULL\n");
        if (mCallback == nullptr) {
            TS_LOGE("mCallback not set yet, error");
            return 1;
        }
        TS_LOGI("mCallback is not NULL, kill the work thread");
        StoreWord(mPollExit, 1);
        StoreWord(mMainPenFrepExit, 1);
        StoreWord(mSubPenFrepExit, 1);
        if (KillThreadOf(this, WorkerKind::kPoll, LoadWord(mPollThread)) == 1) {
            TS_LOGI("kill mPollThread fail");
            result = 1;
        }
        if (KillThreadOf(this, WorkerKind::kMainPenFrep, LoadWord(mMainPenFrepThread)) == 1) {
            TS_LOGI("kill mMainPenFrepThread fail");
            result = 1;
        }
        if (KillThreadOf(this, WorkerKind::kSubPenFrep, LoadWord(mSubPenFrepThread)) == 1) {
            TS_LOGI("kill mSubPenFrepThread fail");
            result = 1;
        }
        UnRegisterBinderDeathCallback(mCallback);
        mCallback.reset();
    }
    if (result == 0) TS_LOGI("%s: unregister ok", "hwTsSetCallback");
    return result;
}

// Starts the three workers in turn and stores their ids through the references. It returns 0 with
// all running, or 1 after asking those already started to leave. Its caller holds mLock.
int ZvTouchscreen::RegisterCallbackThread(long& pollThread, long& mainPenFrepThread,
                                          long& subPenFrepThread, ZvTouchscreen& service) {
    // Cleared before the thread exists: a 1 left by the last unregistration would make the new
    // worker leave at once.
    StoreWord(mPollExit, 0);
    int error = StartWorker(pollThread, PollWork, service, WorkerKind::kPoll);
    if (error != 0) {
        TS_LOGE("%s: create pollThread failed %d", "RegisterCallbackThread", error);
        return 1;
    }
    // Unregistration does not wait for its workers to end, so one from an earlier registration may
    // still be around when its flag is cleared. The new thread's id tells it apart from those.
    SignalSupersededWorkers(service, WorkerKind::kPoll, pollThread);

    StoreWord(mMainPenFrepExit, 0);
    error = StartWorker(mainPenFrepThread, MainPenFrepWork, service, WorkerKind::kMainPenFrep);
    if (error != 0) {
        TS_LOGE("%s: create mainPenFrepThread failed %d", "RegisterCallbackThread", error);
        // Undoes the first start. A failed kill is only logged, as the caller gets 1 either way.
        StoreWord(mPollExit, 1);
        if (KillThreadOf(&service, WorkerKind::kPoll, LoadWord(pollThread)) == 1) {
            TS_LOGE("%s: kill pollThread failed", "RegisterCallbackThread");
        }
        return 1;
    }
    SignalSupersededWorkers(service, WorkerKind::kMainPenFrep, mainPenFrepThread);

    StoreWord(mSubPenFrepExit, 0);
    error = StartWorker(subPenFrepThread, SubPenFrepWork, service, WorkerKind::kSubPenFrep);
    if (error != 0) {
        TS_LOGE("%s: create subPenFrepThread failed %d", "RegisterCallbackThread", error);
        // Two workers are running by now, so both are told to leave; the third never started and
        // needs neither flag nor signal.
        StoreWord(mPollExit, 1);
        StoreWord(mMainPenFrepExit, 1);
        if (KillThreadOf(&service, WorkerKind::kPoll, LoadWord(pollThread)) == 1) {
            TS_LOGE("%s: kill pollThread failed", "RegisterCallbackThread");
        }
        if (KillThreadOf(&service, WorkerKind::kMainPenFrep, LoadWord(mainPenFrepThread)) == 1) {
            TS_LOGE("%s: kill mainPenFrepThread failed", "RegisterCallbackThread");
        }
        return 1;
    }
    SignalSupersededWorkers(service, WorkerKind::kSubPenFrep, subPenFrepThread);
    return 0;
}

// Its caller holds mLock.
void ZvTouchscreen::RegisterBinderDeathCallback(const std::shared_ptr<ITPCallback>& callback) {
    // Read while the registration call is being served on this thread; elsewhere it would not be
    // the client's pid.
    pid_t pid = AIBinder_getCallingPid();
    // Created at the first registration and reused by later ones; only the cookie is new each
    // time.
    if (mDeathRecipient == nullptr) mDeathRecipient = NewDeathRecipient(tsCallbackThreadDied);
    StoreWord(mCallbackPid, pid);
    ::ndk::SpAIBinder binder = callback->asBinder();
    // Null if linking failed. The registration still stands, but no death notice will end it, and
    // unlinking later has nothing to do.
    mDeathLink = LinkToDeath(binder.get(), mDeathRecipient, *this);
}

// Its caller holds mLock.
void ZvTouchscreen::UnRegisterBinderDeathCallback(const std::shared_ptr<ITPCallback>& callback) {
    if (mDeathRecipient == nullptr) return;
    ::ndk::SpAIBinder binder = callback->asBinder();
    if (!IsLinkOfLocked(mCallback, binder)) {
        // The cookie in mDeathLink is the registration's: unlinking another binder with it fails,
        // and clearing it would make the registered client's death notice look stale.
        TS_LOGI("%s: not the registered callback, nothing unlinked",
                "UnRegisterBinderDeathCallback");
        return;
    }
    // Unlinking may free the cookie at once.
    UnlinkFromDeathLocked(binder.get(), mDeathRecipient, mDeathLink);
    TS_LOGI("unlink to touchscreen");
}

void tsCallbackThreadDied(void* cookie) {
    DeliverDeathNotice(cookie, [](ZvTouchscreen& service, DeathLink* link) {
        {
            ScopedPthreadLock lock(service.mLock);
            if (link == service.mDeathLink) {
                TS_LOGI("serviceDied, cookie is %lu", static_cast<unsigned long>(static_cast<long>(
                                                              LoadWord(service.mCallbackPid))));
                StoreWord(service.mPollExit, 1);
                StoreWord(service.mMainPenFrepExit, 1);
                int failed =
                        KillThreadOf(&service, WorkerKind::kPoll, LoadWord(service.mPollThread));
                if (failed == 0) {
                    failed = KillThreadOf(&service, WorkerKind::kMainPenFrep,
                                          LoadWord(service.mMainPenFrepThread));
                }
                if (failed != 0) {
                    TS_LOGE("%s kill pthread mPollThread = %ld, mMainPenFrepThread = %ld failed",
                            "tsCallbackThreadDied", LoadWord(service.mPollThread),
                            LoadWord(service.mMainPenFrepThread));
                } else {
                    TS_LOGI("%s mPollThread and mMainPenFrepThread destroyed",
                            "tsCallbackThreadDied");
                }
                service.mCallback.reset();
                // The link ends with the dead process; its cookie is freed once it reports
                // unlinked.
                service.mDeathLink = nullptr;
                return;
            }
        }
        // The client of an earlier registration died after a new client registered.
        TS_LOGI("%s: an earlier client died, the registration in place is kept",
                "tsCallbackThreadDied");
    });
}

}  // namespace aidl::vendor::zelvo::hardware::tp
