// Must not compile: a logger of the shape of Debian's liblog (Android 10). Since Android 11 the
// logger takes one struct __android_log_message, which carries the message too.
#include <android/log.h>

static void OldShapeLogger(const struct __android_logger_data*, const char*) {}

void InstallOldShapeLogger() {
    __android_log_set_logger(OldShapeLogger);
}
