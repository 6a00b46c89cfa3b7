/*
 * <android/log.h> with the logger API of Android 11 and later, over Debian's liblog (Android 10).
 *
 * Debian's logger takes two arguments, a struct __android_logger_data and the message; since
 * Android 11 it takes one, a struct __android_log_message that carries the message as well.
 * Debian's header is included here with its declarations of the old shape under other names, and
 * those names are then free again: code written to the old shape fails to compile on the host as
 * it does on Android 15. The rest of Debian's header (priorities, buffers, the write and print
 * functions, the minimum priority, loggability) is as Android 15 has it and stays as it is.
 *
 * Differs on purpose: of the Android 11 logger API only what this tree uses is declared (the
 * message, the logger type, __android_log_set_logger). Android's
 * __android_log_write_log_message, __android_log_logd_logger and __android_log_stderr_logger are
 * missing here, so code that names them fails on the host although Android builds it; add them
 * to host/liblog when something needs them.
 */
#pragma once

#define __android_logger_data __debian_android_logger_data
#define __android_logger_function __debian_android_logger_function
#define __android_log_write_logger_data __debian_android_log_write_logger_data
#define __android_log_set_logger __debian_android_log_set_logger
#define __android_log_logd_logger __debian_android_log_logd_logger
#define __android_log_stderr_logger __debian_android_log_stderr_logger
#include_next <android/log.h>
#undef __android_logger_data
#undef __android_logger_function
#undef __android_log_write_logger_data
#undef __android_log_set_logger
#undef __android_log_logd_logger
#undef __android_log_stderr_logger

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* One message, as liblog hands it to the logger. */
struct __android_log_message {
    size_t struct_size; /* sizeof(struct __android_log_message) */
    int32_t buffer_id;  /* a log_id_t, or LOG_ID_DEFAULT */
    int32_t priority;   /* an android_LogPriority */
    const char* tag;
    const char* file; /* may be null */
    uint32_t line;    /* meaningful only with a file */
    const char* message;
};

typedef void (*__android_logger_function)(const struct __android_log_message* log_message);

/*
 * From now on every message that passes the priority checks goes to logger, on the thread that
 * logs it. It may be called while other threads log: each message reaches either the old logger
 * or the new one. The symbol is the adapter's own, so that Debian's, of the old shape, is kept.
 */
void __android_log_set_logger(__android_logger_function logger) __asm__(
        "tp_host_android_log_set_logger");

#ifdef __cplusplus
}
#endif
