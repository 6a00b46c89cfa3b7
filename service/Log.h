// The service's one log tag and its two priorities.
#pragma once

#include <android/log.h>

#define LOG_TAG "TS_AIDL_Service"

#define TS_LOGI(...) __android_log_print(ANDROID_LOG_INFO, LOG_TAG, __VA_ARGS__)
#define TS_LOGE(...) __android_log_print(ANDROID_LOG_ERROR, LOG_TAG, __VA_ARGS__)
