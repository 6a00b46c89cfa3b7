// Signal 10 ends a worker's wait in the device. Its default action would end the process, and an
// ignored signal ends no wait, so the service installs a handler that only returns, without
// SA_RESTART so that the wait is cut short.
#pragma once

#include <signal.h>

namespace aidl::vendor::zelvo::hardware::tp {

constexpr int kStopSignal = 10;
static_assert(kStopSignal == SIGUSR1);

// Installs the handler if signal 10 has its default disposition or is ignored, whatever the flags
// set with it; keeps a handler that is already installed, and writes one error line naming its
// SA_RESTART or SA_RESETHAND, which keep the stops from working as they should.
void InstallStopSignalHandler();

}  // namespace aidl::vendor::zelvo::hardware::tp
