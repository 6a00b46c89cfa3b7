// The one way that tests and benchmarks reach the service object's private state: each member
// by reference, under the same name without its m.
#pragma once

#include "ZvTouchscreen.h"

namespace aidl::vendor::zelvo::hardware::tp {

// Hands out references into a live ZvTouchscreen, so a test can read or overwrite its callbacks,
// thread handles and exit flags in place. Nothing is copied, and a reference is valid only as long
// as the service object. No accessor takes the lock; a caller sharing state with running threads
// must lock Lock(s) itself.
class ZvTouchscreenTestPeer {
  public:
    using S = ZvTouchscreen;
    static std::shared_ptr<ITPCallback>& Callback(S& s) { return s.mCallback; }
    static int32_t& CallbackPid(S& s) { return s.mCallbackPid; }
    static std::shared_ptr<ITPGripCallback>& GripCallback(S& s) { return s.mGripCallback; }
    static int32_t& GripCallbackPid(S& s) { return s.mGripCallbackPid; }
    static long& PollThread(S& s) { return s.mPollThread; }
    static long& MainPenFrepThread(S& s) { return s.mMainPenFrepThread; }
    static long& SubPenFrepThread(S& s) { return s.mSubPenFrepThread; }
    static long& TsGripCallbackThread(S& s) { return s.mTsGripCallbackThread; }
    static pthread_mutex_t& Lock(S& s) { return s.mLock; }
    static int32_t& PollExit(S& s) { return s.mPollExit; }
    static int32_t& MainPenFrepExit(S& s) { return s.mMainPenFrepExit; }
    static int32_t& SubPenFrepExit(S& s) { return s.mSubPenFrepExit; }
    static int32_t& TsGripExit(S& s) { return s.mTsGripExit; }
    // A reference to the raw pointer: assigning through it neither deletes the old recipient nor
    // takes ownership of the new one.
    static AIBinder_DeathRecipient*& DeathRecipient(S& s) { return s.mDeathRecipient; }
    static AIBinder_DeathRecipient*& GripDeathRecipient(S& s) { return s.mGripDeathRecipient; }
    static std::shared_ptr<DeathGate>& DeathGateOf(S& s) { return s.mDeathGate; }
};

}  // namespace aidl::vendor::zelvo::hardware::tp
