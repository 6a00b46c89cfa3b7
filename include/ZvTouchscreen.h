/*
 * ZvTouchscreen: the touchscreen service object. It implements ITouchscreen over a device
 * operation table that it borrows (never closes) for its whole life.
 *
 * Commands run on the calling binder thread, take no lock and forward to one device operation.
 * Registering an ITPCallback starts three event workers (touch, main pen, sub pen); registering
 * an ITPGripCallback starts one grip worker. Workers call the client with mLock held, so client
 * calls are serialised and a slow client delays every other user of mLock.
 *
 * For client authors: a callback must not wait, inside onEvent, onPenFrepEvent or onGripData, for
 * another of its threads that calls hwTsSetCallback or hwTsSetGripCallback: that call waits for
 * mLock, which the delivering worker holds until the callback returns, and the service cannot
 * detect the cycle. A registration call made on the delivering thread itself (in-process, or as
 * a nested binder call) is detected and refused with *out = 1. Nor may a callback drop the last
 * reference to the service: its destructor waits for every worker, the delivering one included.
 *
 * The process that hosts the service gets a handler for signal 10 (SIGUSR1), which stops
 * workers' device waits, when an object is created and the signal has its default disposition
 * or is ignored (the handler does nothing, so the process is still not ended by the signal); a
 * handler that the host installed itself is kept.
 */
#pragma once

#include <aidl/vendor/zelvo/hardware/tp/BnTouchscreen.h>
#include <android/binder_ibinder.h>
#include <pthread.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "touchscreen.h"

#define ZV_TOUCHSCREEN_EXPORT __attribute__((visibility("default")))
// A member of the exported class that stays out of the library's exported symbols.
#define ZV_TOUCHSCREEN_LOCAL __attribute__((visibility("hidden")))

namespace aidl::vendor::zelvo::hardware::tp {

struct DeathGate;
struct DeathLink;
class ZvTouchscreenTestPeer;

// Body of the grip worker thread; service is the ZvTouchscreen. Returns null.
ZV_TOUCHSCREEN_EXPORT void* TpGripDataWork(void* service);

class ZV_TOUCHSCREEN_EXPORT ZvTouchscreen : public BnTouchscreen {
  public:
    // The device must be valid for the object's whole life. Calls its tsOnCreate once.
    explicit ZvTouchscreen(touchscreen_device_t* device);
    // Stops every worker, waits until each has left the object, ends all death links, then
    // drops the grip callback and the event callback. Calls no device operation.
    ~ZvTouchscreen() override;

    // The virtual table's order is the interface's (its methods in alphabetical order),
    // whatever the order of the overrides below: they are grouped by the file that defines them.

    // commands/ModeCommands.cpp
    ::ndk::ScopedAStatus hwSetFeatureConfig(int32_t type, const std::string& config,
                                            int32_t* out) override;
    ::ndk::ScopedAStatus hwTsSetAftAlgoOrientation(int32_t orientation, int32_t* out) override;
    ::ndk::ScopedAStatus hwTsSetAftAlgoState(int32_t state, int32_t* out) override;
    ::ndk::ScopedAStatus hwTsSetAftConfig(const std::string& config, int32_t* out) override;
    ::ndk::ScopedAStatus hwTsSetCoverMode(bool status, bool* out) override;
    ::ndk::ScopedAStatus hwTsSetCoverWindowSize(bool status, int32_t winXStart, int32_t winYStart,
                                                int32_t winXEnd, int32_t winYEnd,
                                                bool* out) override;
    ::ndk::ScopedAStatus hwTsSetDozeMode(int32_t mode, int32_t param1, int32_t param2,
                                         bool* out) override;
    ::ndk::ScopedAStatus hwTsSetEasyWakeupGesture(int32_t gesture, bool* out) override;
    ::ndk::ScopedAStatus hwTsSetEasyWakeupGestureReportEnable(bool enable, bool* out) override;
    ::ndk::ScopedAStatus hwTsSetGloveMode(bool status, bool* out) override;
    ::ndk::ScopedAStatus hwTsSetRoiEnable(bool enable, bool* out) override;

    // commands/DiagnosticCommands.cpp
    ::ndk::ScopedAStatus hwTsCalibrationTest(int32_t testType, ITPIntString* out) override;
    ::ndk::ScopedAStatus hwTsCapacitanceMmiTest(ITPIntString* out) override;
    ::ndk::ScopedAStatus hwTsCapacitanceRunningTest(int32_t runningTestStatus,
                                                    ITPIntString* out) override;
    ::ndk::ScopedAStatus hwTsGetChipInfo(ITPIntString* out) override;
    ::ndk::ScopedAStatus hwTsRunCommand(const std::string& command, const std::string& parameter,
                                        ITPIntString* out) override;
    ::ndk::ScopedAStatus hwTsSnrTest(int32_t* out) override;
    ::ndk::ScopedAStatus hwTsStylusCalibrationMmiTest(ITPIntString* out) override;

    // commands/SnapshotReads.cpp
    ::ndk::ScopedAStatus hwTsGetEasyWakeupGestureData(std::vector<int32_t>* data,
                                                      bool* out) override;
    ::ndk::ScopedAStatus hwTsGetGripData(std::vector<int32_t>* data, bool* out) override;
    ::ndk::ScopedAStatus hwTsGetRoiData(std::vector<int32_t>* data, bool* out) override;

    // events/EventCallback.cpp
    ::ndk::ScopedAStatus hwTsSetCallback(const std::shared_ptr<ITPCallback>& callback,
                                         int32_t* out) override;
    // Starts the three event workers for service; 0 when all three started, 1 otherwise. Its
    // caller holds mLock.
    int RegisterCallbackThread(long& pollThread, long& mainPenFrepThread, long& subPenFrepThread,
                               ZvTouchscreen& service);
    // Both with mLock held by the caller.
    void RegisterBinderDeathCallback(const std::shared_ptr<ITPCallback>& callback);
    void UnRegisterBinderDeathCallback(const std::shared_ptr<ITPCallback>& callback);

    // events/GripCallback.cpp
    ::ndk::ScopedAStatus hwTsSetGripCallback(const std::shared_ptr<ITPGripCallback>& callback,
                                             int32_t* out) override;
    // Starts the grip worker for service; 0 when it started, 1 otherwise. Its caller holds
    // mLock.
    int RegisterGripCallbackThread(long& tsGripCallbackThread, ZvTouchscreen& service);
    // Both with mLock held by the caller.
    void RegisterGripBinderDeathCallback(const std::shared_ptr<ITPGripCallback>& callback);
    void UnRegisterGripBinderDeathCallback(const std::shared_ptr<ITPGripCallback>& callback);

    // service/ZvTouchscreen.cpp
    // Asks all four workers to stop; waits for none.
    void distoryThread();

  private:
    // The halves of hwTsSetCallback and hwTsSetGripCallback. Each takes mLock itself; the
    // result is the call's *out. Not exported.
    ZV_TOUCHSCREEN_LOCAL int32_t
    RegisterEventCallback(const std::shared_ptr<ITPCallback>& callback);
    ZV_TOUCHSCREEN_LOCAL int32_t UnregisterEventCallback();
    ZV_TOUCHSCREEN_LOCAL int32_t
    RegisterGripCallback(const std::shared_ptr<ITPGripCallback>& callback);
    ZV_TOUCHSCREEN_LOCAL int32_t UnregisterGripCallback();

    // The free functions that share the state below, and the tests' one way in.
    friend void* PollWork(void* service);
    friend void* MainPenFrepWork(void* service);
    friend void* SubPenFrepWork(void* service);
    friend void* TpGripDataWork(void* service);
    friend void tsCallbackThreadDied(void* cookie);
    friend void tsGripCallbackThreadDied(void* cookie);
    friend DeathLink* LinkToDeath(AIBinder* binder, AIBinder_DeathRecipient* recipient,
                                  ZvTouchscreen& service);
    friend class ZvTouchscreenTestPeer;

    // The state below is shared with the friends above. Thread ids and stop flags are also read
    // and written outside mLock, always atomically (service/SharedWords.h); so is mCallbackPid
    // and mGripCallbackPid.
    std::shared_ptr<ITPCallback> mCallback;
    int32_t mCallbackPid = 0;
    std::shared_ptr<ITPGripCallback> mGripCallback;
    int32_t mGripCallbackPid = 0;
    long mPollThread = 0;
    long mMainPenFrepThread = 0;
    long mSubPenFrepThread = 0;
    long mTsGripCallbackThread = 0;
    pthread_mutex_t mLock = PTHREAD_MUTEX_INITIALIZER;
    touchscreen_device_t* mDevice;
    int32_t mPollExit = 0;
    int32_t mMainPenFrepExit = 0;
    int32_t mSubPenFrepExit = 0;
    int32_t mTsGripExit = 0;
    AIBinder_DeathRecipient* mDeathRecipient = nullptr;
    AIBinder_DeathRecipient* mGripDeathRecipient = nullptr;

    // The death link of the registration in place, under mLock: a death notice acts only
    // when it comes through the link of the registration it belongs to.
    DeathLink* mDeathLink = nullptr;
    DeathLink* mGripDeathLink = nullptr;
    // Lets death notices reach this object only while it is alive.
    std::shared_ptr<DeathGate> mDeathGate;
};

}  // namespace aidl::vendor::zelvo::hardware::tp
