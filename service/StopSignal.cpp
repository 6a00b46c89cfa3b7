#include "service/StopSignal.h"

#include <mutex>
#include <string>

#include "service/Log.h"

namespace aidl::vendor::zelvo::hardware::tp {

namespace {

void IgnoreStopSignal(int) {}

// The flags of a kept handler that cost the stops something, each with what it costs; empty when
// there are none.
std::string FlagsOfConcern(int flags) {
    std::string named;
    if ((flags & SA_RESTART) != 0) {
        named = "SA_RESTART (a device wait that the kernel restarts does not end on a stop)";
    }
    if ((flags & SA_RESETHAND) != 0) {
        if (!named.empty()) named += " and ";
        named += "SA_RESETHAND (the second stop ends the process)";
    }
    return named;
}

}  // namespace

void InstallStopSignalHandler() {
    static std::mutex lock;
    std::lock_guard<std::mutex> guard(lock);
    struct sigaction current = {};
    if (sigaction(kStopSignal, nullptr, &current) != 0) return;
    // sa_handler and sa_sigaction share their storage and the kernel reads only the value: a
    // disposition of SIG_DFL or SIG_IGN is the default action or ignoring whatever the flags
    // say, SA_SIGINFO included.
    if (current.sa_handler != SIG_DFL && current.sa_handler != SIG_IGN) {
        // The host chose its handler and its flags: keep them, but say what they cost.
        if (std::string flags = FlagsOfConcern(current.sa_flags); !flags.empty()) {
            TS_LOGE("%s: keeping the host's handler of signal 10 with %s",
                    "InstallStopSignalHandler", flags.c_str());
        }
        return;
    }
    // An ignored signal would leave every stop unable to end a device wait. The handler keeps
    // what ignoring it was for, the process going on.
    struct sigaction handler = {};
    handler.sa_handler = IgnoreStopSignal;
    sigemptyset(&handler.sa_mask);
    handler.sa_flags = 0;  // no SA_RESTART: the interrupted device wait must return
    sigaction(kStopSignal, &handler, nullptr);
}

}  // namespace aidl::vendor::zelvo::hardware::tp
