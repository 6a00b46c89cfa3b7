// The logger of Android 11 and later over Debian's liblog, which keeps one logger of its own
// shape: that one is installed once and hands every message on to the logger of the new shape.
#include <android/log.h>

#include <atomic>

extern "C" {
// Debian's own functions of the old shape, which the header names otherwise.
void DebianSetLogger(__debian_android_logger_function logger) __asm__("__android_log_set_logger");
void DebianStderrLogger(const struct __debian_android_logger_data* data,
                        const char* message) __asm__("__android_log_stderr_logger");
}

namespace {

// Replaced while other threads log; null until the first logger is installed.
std::atomic<__android_logger_function> gLogger{nullptr};

void Forward(const struct __debian_android_logger_data* data, const char* message) {
    const __android_logger_function logger = gLogger.load(std::memory_order_acquire);
    if (logger == nullptr) {
        // Debian's default on the host, which this one has replaced.
        DebianStderrLogger(data, message);
        return;
    }
    const struct __android_log_message logMessage = {
            sizeof(logMessage), data->buffer_id, data->priority, data->tag,
            data->file,         data->line,      message,
    };
    logger(&logMessage);
}

// Before main, while no other thread can log: Debian's liblog keeps its logger in a plain
// variable, which must not be written while another thread reads it.
[[maybe_unused]] const bool kForwarding = (DebianSetLogger(Forward), true);

}  // namespace

void __android_log_set_logger(__android_logger_function logger) {
    gLogger.store(logger, std::memory_order_release);
}
