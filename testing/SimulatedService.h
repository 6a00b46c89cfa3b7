// The touchscreen service as a host client can have it: the service binary's own steps publish
// it over the simulated device module when a client first asks the service manager for it, as
// init starts a declared HAL on a device, and the device then plays the events it was given.
#pragma once

#include <string>

namespace tptest {

// Every kind of event (touch, main pen, sub pen when asked, grip) every periodMs, rounds times,
// in the simulated device's scenario format.
std::string SteadyEvents(int periodMs, int rounds, bool subPen);

// Declares vendor.zelvo.hardware.tp.ITouchscreen/default so that the first client that waits
// for it publishes the service over the simulated device module and starts events; a failure
// ends the process with a message. Call it once, while the process has one thread.
void DeclareSimulatedService(std::string events);

// For the end of a process that published the service: takes it out of the service manager,
// which destroys it once no client holds it, and waits a few seconds at most until the library's
// threads have ended, so that the process does not exit while they are still ending
// (hostthreads/LibraryThreads.h). False when some were still running.
bool EndSimulatedService();

}  // namespace tptest
