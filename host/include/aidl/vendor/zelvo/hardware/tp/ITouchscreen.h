/*
 * Host stand-in for the generated interface vendor.zelvo.hardware.tp.ITouchscreen.
 * The methods and their signatures are those that the NDK backend generates from
 * ITouchscreen.aidl; a CI check compares the two.
 */
#pragma once

#include <aidl/vendor/zelvo/hardware/tp/ITPCallback.h>
#include <aidl/vendor/zelvo/hardware/tp/ITPGripCallback.h>
#include <aidl/vendor/zelvo/hardware/tp/ITPIntString.h>
#include <android/binder_interface_utils.h>
#include <android/binder_to_string.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace aidl::vendor::zelvo::hardware::tp {

// Declares the calls that a client makes on a touchscreen service, all pure virtual, so that a
// service derives from BnTouchscreen and supplies the hw methods. Each call reports in two ways:
// the returned ScopedAStatus tells whether the call itself worked, while the answer goes through
// _aidl_return, so a caller checks isOk() before reading it. asBinder() turns an object into the
// binder that can be published, and fromBinder() leads back from that binder to the object.
class ITouchscreen : public ::ndk::ICInterface {
  public:
    // Forms the part before the '/' in the name that AServiceManager_addService() and the lookups
    // take.
    static const char* descriptor;
    static const int32_t version = 1;
    static const std::string hash;

    // The local object behind binder (the host has no proxies), or null when binder is null or
    // belongs to another interface.
    static std::shared_ptr<ITouchscreen> fromBinder(const ::ndk::SpAIBinder& binder);

    virtual ::ndk::ScopedAStatus hwSetFeatureConfig(int32_t in_type, const std::string& in_config,
                                                    int32_t* _aidl_return) = 0;
    virtual ::ndk::ScopedAStatus hwTsCalibrationTest(int32_t in_testType,
                                                     ITPIntString* _aidl_return) = 0;
    virtual ::ndk::ScopedAStatus hwTsCapacitanceMmiTest(ITPIntString* _aidl_return) = 0;
    virtual ::ndk::ScopedAStatus hwTsCapacitanceRunningTest(int32_t in_runningTestStatus,
                                                            ITPIntString* _aidl_return) = 0;
    virtual ::ndk::ScopedAStatus hwTsGetChipInfo(ITPIntString* _aidl_return) = 0;
    // Without a proxy in between, the implementation gets the caller's own vector, so elements
    // from an earlier call stay in it unless the implementation clears or replaces them.
    virtual ::ndk::ScopedAStatus hwTsGetEasyWakeupGestureData(std::vector<int32_t>* out_data,
                                                              bool* _aidl_return) = 0;
    virtual ::ndk::ScopedAStatus hwTsGetGripData(std::vector<int32_t>* out_data,
                                                 bool* _aidl_return) = 0;
    virtual ::ndk::ScopedAStatus hwTsGetRoiData(std::vector<int32_t>* out_data,
                                                bool* _aidl_return) = 0;
    virtual ::ndk::ScopedAStatus hwTsRunCommand(const std::string& in_command,
                                                const std::string& in_parameter,
                                                ITPIntString* _aidl_return) = 0;
    virtual ::ndk::ScopedAStatus hwTsSetAftAlgoOrientation(int32_t in_orientation,
                                                           int32_t* _aidl_return) = 0;
    virtual ::ndk::ScopedAStatus hwTsSetAftAlgoState(int32_t in_state, int32_t* _aidl_return) = 0;
    virtual ::ndk::ScopedAStatus hwTsSetAftConfig(const std::string& in_config,
                                                  int32_t* _aidl_return) = 0;
    // The reference lasts only for the call, so an implementation that calls back later must keep
    // a copy of the shared_ptr. Keeping just in_callback->asBinder() is not enough here, because a
    // host binder does not keep its object alive; that binder is what AIBinder_linkToDeath() needs
    // to notice a client's death.
    virtual ::ndk::ScopedAStatus hwTsSetCallback(const std::shared_ptr<ITPCallback>& in_callback,
                                                 int32_t* _aidl_return) = 0;
    virtual ::ndk::ScopedAStatus hwTsSetCoverMode(bool in_status, bool* _aidl_return) = 0;
    // Both start coordinates come before both end coordinates, and the compiler cannot catch a
    // swap: a window from (10, 20) to (300, 400) is passed as 10, 20, 300, 400.
    virtual ::ndk::ScopedAStatus hwTsSetCoverWindowSize(bool in_status, int32_t in_winXStart,
                                                        int32_t in_winYStart, int32_t in_winXEnd,
                                                        int32_t in_winYEnd, bool* _aidl_return) = 0;
    virtual ::ndk::ScopedAStatus hwTsSetDozeMode(int32_t in_mode, int32_t in_param1,
                                                 int32_t in_param2, bool* _aidl_return) = 0;
    // in_gesture is a number, not a switch: a bool passed here by mistake still compiles and
    // arrives as 0 or 1.
    virtual ::ndk::ScopedAStatus hwTsSetEasyWakeupGesture(int32_t in_gesture,
                                                          bool* _aidl_return) = 0;
    virtual ::ndk::ScopedAStatus hwTsSetEasyWakeupGestureReportEnable(bool in_enable,
                                                                      bool* _aidl_return) = 0;
    virtual ::ndk::ScopedAStatus hwTsSetGloveMode(bool in_status, bool* _aidl_return) = 0;
    virtual ::ndk::ScopedAStatus hwTsSetGripCallback(
            const std::shared_ptr<ITPGripCallback>& in_callback, int32_t* _aidl_return) = 0;
    virtual ::ndk::ScopedAStatus hwTsSetRoiEnable(bool in_enable, bool* _aidl_return) = 0;
    virtual ::ndk::ScopedAStatus hwTsSnrTest(int32_t* _aidl_return) = 0;
    virtual ::ndk::ScopedAStatus hwTsStylusCalibrationMmiTest(ITPIntString* _aidl_return) = 0;
    // Answers for the object behind the interface, whereas the version constant tells what the
    // caller was compiled against. BnTouchscreen makes this and getInterfaceHash() final, so a
    // service cannot override them.
    virtual ::ndk::ScopedAStatus getInterfaceVersion(int32_t* _aidl_return) = 0;
    virtual ::ndk::ScopedAStatus getInterfaceHash(std::string* _aidl_return) = 0;
};

}  // namespace aidl::vendor::zelvo::hardware::tp
