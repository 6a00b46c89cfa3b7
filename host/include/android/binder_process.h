/*
 * Host stand-in for the NDK binder thread pool API.
 *
 * Differs from Android on purpose: the host has no binder driver and delivers every call on the
 * caller's thread, so the pool only records how it was set up (hostbinder::threadPoolState()),
 * and ABinderProcess_joinThreadPool() blocks for good without serving anything.
 *
 * As on Android: the maximum counts the threads that the binder driver may have the pool start
 * on demand, besides the threads that join it and the one that ABinderProcess_startThreadPool()
 * starts; none of them starts before ABinderProcess_startThreadPool() has been called; and the
 * maximum cannot be lowered once the pool has started (Android aborts; here the call answers
 * false).
 */
#pragma once

#include <android/binder_status.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// API level 29.
void ABinderProcess_startThreadPool(void);
// API level 29.
bool ABinderProcess_setThreadPoolMaxThreadCount(uint32_t numThreads);
// API level 33.
bool ABinderProcess_isThreadPoolStarted(void);
// API level 29; does not return.
void ABinderProcess_joinThreadPool(void);

#ifdef __cplusplus
}
#endif
