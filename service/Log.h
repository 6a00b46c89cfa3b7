// The service's one log tag and its two priorities.
//
// The macros pass the tag themselves and nothing here defines LOG_TAG: <log/log.h>, which
// binder's and the generated interface's headers may include before this one, defines LOG_TAG
// when a source has not, so a definition here would clash with it or be ignored, depending on
// which header came first.
#pragma once

#include <android/log.h>

namespace aidl::vendor::zelvo::hardware::tp {
inline constexpr char kLogTag[] = "TS_AIDL_Service";
}  // namespace aidl::vendor::zelvo::hardware::tp

#define TS_LOGI(...) \
    __android_log_print(ANDROID_LOG_INFO, ::aidl::vendor::zelvo::hardware::tp::kLogTag, __VA_ARGS__)
#define TS_LOGE(...)                                                                     \
    __android_log_print(ANDROID_LOG_ERROR, ::aidl::vendor::zelvo::hardware::tp::kLogTag, \
                        __VA_ARGS__)
