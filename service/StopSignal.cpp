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
    if ((current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != SIG_DFL) return;
    struct sigaction handler = {};
    handler.sa_handler = IgnoreStopSignal;
    sigemptyset(&handler.sa_mask);
    handler.sa_flags = 0;  // no SA_RESTART: the interrupted device wait must return
    sigaction(kStopSignal, &handler, nullptr);
}

}  // namespace aidl::vendor::zelvo::hardware::tp
