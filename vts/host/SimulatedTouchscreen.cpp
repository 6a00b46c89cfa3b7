// On the host, the device that the acceptance test runs against: the service binary's own steps
// publish the service over the simulated device module when the test first asks for it, as
// init starts a declared HAL on a device. The device then produces every kind of event every
// few milliseconds, so that the cases run while deliveries are under way, as on a touched panel.
#include <gtest/gtest.h>

#include "SimulatedService.h"

namespace {

constexpr int kEventPeriodMs = 5;
constexpr int kEventRounds = 12000;  // a minute of events

// After the last case the process exits, the service with it: not while its threads are ending.
class EndOfService : public ::testing::Environment {
  public:
    void TearDown() override {
        EXPECT_TRUE(tptest::EndSimulatedService()) << "the service's threads did not end";
    }
};

// Before main, while the process has one thread.
const bool gDeclared = [] {
    tptest::DeclareSimulatedService(tptest::SteadyEvents(kEventPeriodMs, kEventRounds, true));
    ::testing::AddGlobalTestEnvironment(new EndOfService);
    return true;
}();

}  // namespace
