// The service binary's steps, over device modules loaded as on a device: the simulated device
// ends up published and callable through the service manager; each way of failing gives one
// error line and publishes nothing.
#include <TouchscreenService.h>
#include <aidl/vendor/zelvo/hardware/tp/ITouchscreen.h>
#include <android/binder_manager.h>
#include <android/binder_process.h>
#include <android/log.h>
#include <dlfcn.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <hardware/hardware.h>
#include <hostbinder/HostBinder.h>
#include <touchscreen.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "support/LogCapture.h"

namespace tptest {
namespace {

using ::aidl::vendor::zelvo::hardware::tp::ITouchscreen;
using ::aidl::vendor::zelvo::hardware::tp::ITPIntString;
using ::aidl::vendor::zelvo::hardware::tp::StartTouchscreenService;

constexpr const char* kServiceTag = "vendor.zelvo.hardware.tp-service";

std::string Instance() {
    return std::string(ITouchscreen::descriptor) + "/default";
}

class PublishTest : public ::testing::Test {
  protected:
    void SetUp() override { hostbinder::resetServiceManager(); }
    void TearDown() override { hostbinder::resetServiceManager(); }

    std::vector<std::string> ServiceErrors() const {
        std::vector<std::string> errors;
        for (const LogLine& line : mLog.lines()) {
            if (line.tag == kServiceTag) {
                EXPECT_EQ(line.priority, ANDROID_LOG_ERROR) << line.text;
                errors.push_back(line.text);
            }
        }
        return errors;
    }

    LogCapture mLog;
};

TEST_F(PublishTest, PublishesTheModulesDeviceForClientsOfTheServiceManager) {
    hostbinder::declareInstance(Instance().c_str());
    ASSERT_EQ(StartTouchscreenService(TOUCHSCREEN_HARDWARE_MODULE_ID), 0);
    EXPECT_THAT(ServiceErrors(), ::testing::IsEmpty());

    hostbinder::ThreadPoolState pool = hostbinder::threadPoolState();
    EXPECT_TRUE(pool.started);
    EXPECT_GE(pool.maxThreads, 1u) << "only the joining thread would serve calls";

    // The function has dropped its own reference: the service manager keeps the service.
    ::ndk::SpAIBinder binder(AServiceManager_checkService(Instance().c_str()));
    std::shared_ptr<ITouchscreen> touchscreen = ITouchscreen::fromBinder(binder);
    ASSERT_NE(touchscreen, nullptr);
    int32_t version = 0;
    ASSERT_TRUE(touchscreen->getInterfaceVersion(&version).isOk());
    EXPECT_EQ(version, 1);
    // Commands reach the module's device, which keeps the mode and reports it.
    bool done = false;
    ASSERT_TRUE(touchscreen->hwTsSetGloveMode(true, &done).isOk());
    EXPECT_TRUE(done);
    ITPIntString state;
    ASSERT_TRUE(touchscreen->hwTsRunCommand("state", "", &state).isOk());
    EXPECT_EQ(state.intValue, 0);
    EXPECT_THAT(state.strValue, ::testing::HasSubstr("glove=on"));
    ASSERT_TRUE(touchscreen->hwTsSetGloveMode(false, &done).isOk());
}

struct FailureCase {
    const char* name;
    const char* moduleId;
    bool declared;  // whether the service manager takes the instance name
    std::string error;
    bool closesDevice;  // the device was opened, and must be closed again
};

void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.name;
}

class PublishFailureTest : public PublishTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(PublishFailureTest, WritesOneErrorLineAndPublishesNothing) {
    const FailureCase& c = GetParam();
    if (c.declared) hostbinder::declareInstance(Instance().c_str());
    EXPECT_EQ(StartTouchscreenService(c.moduleId), 1);
    EXPECT_THAT(ServiceErrors(), ::testing::ElementsAre(c.error));
    ::ndk::SpAIBinder binder(AServiceManager_checkService(Instance().c_str()));
    EXPECT_EQ(binder.get(), nullptr);
    if (c.closesDevice) {
        const hw_module_t* module = nullptr;
        ASSERT_EQ(hw_get_module(c.moduleId, &module), 0);
        auto closed = reinterpret_cast<int (*)()>(dlsym(module->dso, "tp_test_closed"));
        ASSERT_NE(closed, nullptr);
        EXPECT_EQ(closed(), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(
        Failures, PublishFailureTest,
        ::testing::Values(
                FailureCase{"NoModule", "tp_test_missing", true,
                            "cannot load the touchscreen module tp_test_missing: No such file or "
                            "directory",
                            false},
                FailureCase{"OpenFails", "tp_test_open_fails", true,
                            "the touchscreen module tp_test_open_fails cannot open its device: No "
                            "such device",
                            false},
                FailureCase{"WrongTag", "tp_test_bad_tag", true,
                            "the touchscreen module tp_test_bad_tag opened a device with tag "
                            "0x48574d54, expected 0x48574454",
                            true},
                FailureCase{"WrongVersion", "tp_test_bad_version", true,
                            "the touchscreen module tp_test_bad_version opened a device with "
                            "version 0x200, expected 0x100",
                            true},
                FailureCase{"RegistrationRefused", TOUCHSCREEN_HARDWARE_MODULE_ID, false,
                            "the service manager refused "
                            "vendor.zelvo.hardware.tp.ITouchscreen/default: exception -3",
                            false}),
        [](const ::testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

}  // namespace
}  // namespace tptest
