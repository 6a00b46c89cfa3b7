#include "service/StopSignal.h"

#include <mutex>

namespace aidl::vendor::zelvo::hardware::tp {

namespace {
void IgnoreStopSignal(int) {}
}  // namespace

void InstallStopSignalHandler() {
    static std::mutex lock;
    std::lock_guard<std::mutex> guard(lock);
    struct sigaction current = {};
    if (sigaction(kStopSignal, nullptr, &current) != 0) return;
    // An ignored signal would leave every stop unable to end a device wait. The handler keeps
    // what ignoring it was for, the process going on; a handler of the host's own is kept.
    if ((current.sa_flags & SA_SIGINFO) != 0) return;
    if (current.sa_handler != SIG_DFL && current.sa_handler != SIG_IGN) return;
    struct sigaction handler = {};
    handler.sa_handler = IgnoreStopSignal;
    sigemptyset(&handler.sa_mask);
    handler.sa_flags = 0;  // no SA_RESTART: the interrupted device wait must return
    sigaction(kStopSignal, &handler, nullptr);
}

}  // namespace aidl::vendor::zelvo::hardware::tp
