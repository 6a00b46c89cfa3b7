// Must not compile: Debian's struct __android_logger_data, which Android 11 removed, reached
// through <log/log.h> as binder's and the generated interface's headers reach it.
#include <log/log.h>

int OldLoggerDataPriority(const struct __android_logger_data* data) {
    return data->priority;
}
