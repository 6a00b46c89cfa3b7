// Mode and configuration commands: one entry line, one device operation, its verdict. The service
// keeps no copy of what it forwards, and a failure comes back only through the result.
#include "ZvTouchscreen.h"
#include "service/Log.h"

namespace aidl::vendor::zelvo::hardware::tp {

::ndk::ScopedAStatus ZvTouchscreen::hwSetFeatureConfig(int32_t type, const std::string& config,
                                                       int32_t* out) {
    // The first four calls hand back the device's integer itself, so the client sees the exact
    // code. config is passed as a C string and ends at its first zero byte for the device.
    TS_LOGI("hwSetFeatureConfig\n");
    *out = mDevice->tsSetFeatureConfig(type, config.c_str());
    // OK says only that the call was carried out; the device's verdict is in out, and a nonzero
    // one leaves no line in the log here.
    return ::ndk::ScopedAStatus::ok();
}

::ndk::ScopedAStatus ZvTouchscreen::hwTsSetAftAlgoOrientation(int32_t orientation, int32_t* out) {
    TS_LOGI("hwTsSetAftAlgoOrientation\n");
    *out = mDevice->tsSetAftAlgoOrientation(orientation);
    return ::ndk::ScopedAStatus::ok();
}

::ndk::ScopedAStatus ZvTouchscreen::hwTsSetAftAlgoState(int32_t state, int32_t* out) {
    TS_LOGI("hwTsSetAftAlgoState\n");
    *out = mDevice->tsSetAftAlgoState(state);
    return ::ndk::ScopedAStatus::ok();
}

::ndk::ScopedAStatus ZvTouchscreen::hwTsSetAftConfig(const std::string& config, int32_t* out) {
    // As with hwSetFeatureConfig, the pointer from c_str() belongs to the caller's string and is
    // good for the length of this call.
    TS_LOGI("hwTsSetAftConfig\n");
    *out = mDevice->tsSetAftConfig(config.c_str());
    return ::ndk::ScopedAStatus::ok();
}

::ndk::ScopedAStatus ZvTouchscreen::hwTsSetCoverMode(bool status, bool* out) {
    // From here on the result is a bool, true only for a device return of 0: -22 gives false and
    // so does 1, and the code itself is lost.
    TS_LOGI("%s\n", "hwTsSetCoverMode");
    *out = mDevice->tsSetCoverMode(status) == 0;
    return ::ndk::ScopedAStatus::ok();
}

::ndk::ScopedAStatus ZvTouchscreen::hwTsSetCoverWindowSize(bool status, int32_t winXStart,
                                                           int32_t winYStart, int32_t winXEnd,
                                                           int32_t winYEnd, bool* out) {
    // The corners go through in the order x start, y start, x end, y end, without a check that the
    // start lies before the end. They are passed on when status is false too.
    TS_LOGI("%s\n", "hwTsSetCoverWindowSize");
    *out = mDevice->tsSetCoverWindowSize(status, winXStart, winYStart, winXEnd, winYEnd) == 0;
    return ::ndk::ScopedAStatus::ok();
}

::ndk::ScopedAStatus ZvTouchscreen::hwTsSetDozeMode(int32_t mode, int32_t param1, int32_t param2,
                                                    bool* out) {
    // mode and its two parameters are forwarded uninterpreted, so any range check is up to the
    // device operation.
    TS_LOGI("%s\n", "hwTsSetDozeMode");
    *out = mDevice->tsSetDozeMode(mode, param1, param2) == 0;
    return ::ndk::ScopedAStatus::ok();
}

::ndk::ScopedAStatus ZvTouchscreen::hwTsSetEasyWakeupGesture(int32_t gesture, bool* out) {
    TS_LOGI("%s\n", "hwTsSetEasyWakeupGesture");
    *out = mDevice->tsSetEasyWakeupGesture(gesture) == 0;
    return ::ndk::ScopedAStatus::ok();
}

::ndk::ScopedAStatus ZvTouchscreen::hwTsSetEasyWakeupGestureReportEnable(bool enable, bool* out) {
    // Independent of hwTsSetEasyWakeupGesture: neither call looks at or repeats the other's
    // setting, so their order matters only to the device.
    TS_LOGI("%s\n", "hwTsSetEasyWakeupGestureReportEnable");
    *out = mDevice->tsSetEasyWakeupGestureReportEnable(enable) == 0;
    return ::ndk::ScopedAStatus::ok();
}

::ndk::ScopedAStatus ZvTouchscreen::hwTsSetGloveMode(bool status, bool* out) {
    // Takes no lock and writes only to the caller's out, so several threads can be inside at once,
    // as the scaling benchmark does with up to 8.
    TS_LOGI("%s\n", "hwTsSetGloveMode");
    *out = mDevice->tsSetGloveMode(status) == 0;
    return ::ndk::ScopedAStatus::ok();
}

::ndk::ScopedAStatus ZvTouchscreen::hwTsSetRoiEnable(bool enable, bool* out) {
    TS_LOGI("%s\n", "hwTsSetRoiEnable");
    *out = mDevice->tsSetRoiEnable(enable) == 0;
    return ::ndk::ScopedAStatus::ok();
}

}  // namespace aidl::vendor::zelvo::hardware::tp
