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
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "support/Eventually.h"
#include "support/LogCapture.h"
#include "support/ProcessThreads.h"

namespace tptest {
namespace {

using ::aidl::vendor::zelvo::hardware::tp::ITouchscreen;
using ::aidl::vendor::zelvo::hardware::tp::ITPIntString;
using ::aidl::vendor::zelvo::hardware::tp::kBinderThreads;
using ::aidl::vendor::zelvo::hardware::tp::StartTouchscreenService;

constexpr const char* kServiceTag = "vendor.zelvo.hardware.tp-service";

std::string Instance() {
    return std::string(ITouchscreen::descriptor) + "/default";
}

// A count that a test module keeps (tp_test_opened, tp_test_closed); -1 when there is none.
int TestModuleCount(const char* moduleId, const char* counter) {
    const hw_module_t* module = nullptr;
    if (hw_get_module(moduleId, &module) != 0) return -1;
    auto count = reinterpret_cast<int (*)()>(dlsym(module->dso, counter));
    return count != nullptr ? count() : -1;
}

class PublishTest : public ::testing::Test {
  protected:
    void SetUp() override { hostbinder::resetServiceManager(); }
    void TearDown() override {
        hostbinder::resetServiceManager();
        // The published services go with it, and an abandoned ping may have just ended: their
        // threads may still be ending, and the process must not exit before they have.
        ExpectLibraryThreadsEnded();
    }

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
    bool denied;    // whether the policy keeps this process from adding it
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
    if (c.denied) hostbinder::denyAdd(Instance().c_str());
    const int closedBefore = c.closesDevice ? TestModuleCount(c.moduleId, "tp_test_closed") : 0;
    EXPECT_EQ(StartTouchscreenService(c.moduleId), 1);
    EXPECT_THAT(ServiceErrors(), ::testing::ElementsAre(c.error));
    ::ndk::SpAIBinder binder(AServiceManager_checkService(Instance().c_str()));
    EXPECT_EQ(binder.get(), nullptr);
    if (c.closesDevice) {
        EXPECT_EQ(TestModuleCount(c.moduleId, "tp_test_closed"), closedBefore + 1);
    }
}

INSTANTIATE_TEST_SUITE_P(
        Failures, PublishFailureTest,
        ::testing::Values(
                FailureCase{"NoModule", "tp_test_missing", true, false,
                            "cannot load the touchscreen module tp_test_missing: No such file or "
                            "directory",
                            false},
                FailureCase{"OpenFails", "tp_test_open_fails", true, false,
                            "the touchscreen module tp_test_open_fails cannot open its device: No "
                            "such device",
                            false},
                FailureCase{"WrongTag", "tp_test_bad_tag", true, false,
                            "the touchscreen module tp_test_bad_tag opened a device with tag "
                            "0x48574d54, expected 0x48574454",
                            true},
                FailureCase{"WrongVersion", "tp_test_bad_version", true, false,
                            "the touchscreen module tp_test_bad_version opened a device with "
                            "version 0x200, expected 0x100",
                            true},
                FailureCase{"EmptyEntries", "tp_test_empty_entries", true, false,
                            "the touchscreen module tp_test_empty_entries opened a device with "
                            "empty entries: tsOnCreate, tsSetGloveMode, tsSetCoverMode, "
                            "tsSetCoverWindowSize, tsSetRoiEnable, tsGetRoiData, tsGetChipInfo, "
                            "tsSetEasyWakeupGesture, tsSetEasyWakeupGestureReportEnable, "
                            "tsGetEasyWakeupGestureData, tsSetDozeMode, tsSetFeatureConfig, "
                            "tsCapacitanceMmiTest, tsStylusCalibrationMmiTest, "
                            "tsCapacitanceRunningTest, tsCalibrationTest, tsSnrTest, "
                            "zelvo_tp_get_event_data, zelvo_tp_get_callback_event, tsRunCommand, "
                            "tsSetAftAlgoState, tsSetAftAlgoOrientation, tsSetAftConfig, "
                            "ts_get_grip_data (only unused5 and unused12 may be NULL)",
                            true},
                FailureCase{"InstanceNotDeclared", "tp_test_opens", false, false,
                            "the service manager refused "
                            "vendor.zelvo.hardware.tp.ITouchscreen/default: Status(-3, "
                            "EX_ILLEGAL_ARGUMENT): '', likely an instance that no VINTF manifest "
                            "declares: the fragment vendor.zelvo.hardware.tp-service.xml belongs "
                            "in /vendor/etc/vintf/manifest/",
                            true},
                FailureCase{"AddDenied", "tp_test_opens", true, true,
                            "the service manager refused "
                            "vendor.zelvo.hardware.tp.ITouchscreen/default: Status(-1, "
                            "EX_SECURITY): '', likely a SELinux denial of add: the instance needs "
                            "its service_contexts entry and the service's domain the add_service "
                            "rule for its type",
                            true}),
        [](const ::testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

// The thread pool's size cannot shrink once it has started, so this runs in a child of its own.
TEST_F(PublishTest, ClosesTheDeviceWhenTheThreadPoolCannotBeSetUp) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
            {
                hostbinder::declareInstance(Instance().c_str());
                ABinderProcess_setThreadPoolMaxThreadCount(kBinderThreads + 1);
                ABinderProcess_startThreadPool();
                const int result = StartTouchscreenService("tp_test_opens");
                const std::vector<std::string> errors = ServiceErrors();
                const int closed = TestModuleCount("tp_test_opens", "tp_test_closed");
                for (const std::string& error : errors) fprintf(stderr, "%s\n", error.c_str());
                fprintf(stderr, "result %d, closed %d times\n", result, closed);
                const std::vector<std::string> expected = {
                        "cannot set the binder thread pool to 4 threads"};
                _exit(result == 1 && errors == expected && closed == 1 ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "");
}

// Android's service manager would let a second instance take the name from a live first one.
TEST_F(PublishTest, ASecondInstanceIsRefusedWhileALiveServiceHoldsTheName) {
    hostbinder::declareInstance(Instance().c_str());
    ::ndk::SpAIBinder first = hostbinder::newBinder();
    ASSERT_EQ(AServiceManager_addService(first.get(), Instance().c_str()), EX_NONE);
    const int openedBefore = TestModuleCount("tp_test_opens", "tp_test_opened");

    EXPECT_EQ(StartTouchscreenService("tp_test_opens"), 1);
    EXPECT_THAT(ServiceErrors(),
                ::testing::ElementsAre("vendor.zelvo.hardware.tp.ITouchscreen/default is already "
                                       "served by a live process: not starting a second instance"));
    ::ndk::SpAIBinder found(AServiceManager_checkService(Instance().c_str()));
    EXPECT_EQ(found.get(), first.get()) << "the first instance lost its name";
    // Refused before the device is opened: the first instance's device is left alone.
    EXPECT_EQ(TestModuleCount("tp_test_opens", "tp_test_opened"), openedBefore);
}

// A holder that is stopped or stuck never answers its ping: the second instance stops waiting
// and says so. (The test would hang, not fail, if the wait had no bound.)
TEST_F(PublishTest, ASecondInstanceIsRefusedWhenTheHolderOfTheNameDoesNotAnswer) {
    hostbinder::declareInstance(Instance().c_str());
    ::ndk::SpAIBinder first = hostbinder::newBinder();
    ASSERT_EQ(AServiceManager_addService(first.get(), Instance().c_str()), EX_NONE);
    hostbinder::setPingHangs(first.get(), true);
    const int openedBefore = TestModuleCount("tp_test_opens", "tp_test_opened");

    EXPECT_EQ(StartTouchscreenService("tp_test_opens"), 1);
    EXPECT_THAT(ServiceErrors(),
                ::testing::ElementsAre("a process holds "
                                       "vendor.zelvo.hardware.tp.ITouchscreen/default and does not "
                                       "answer (no answer to a ping in 1 s): not starting a "
                                       "second instance"));
    ::ndk::SpAIBinder found(AServiceManager_checkService(Instance().c_str()));
    EXPECT_EQ(found.get(), first.get()) << "the silent instance lost its name";
    EXPECT_EQ(TestModuleCount("tp_test_opens", "tp_test_opened"), openedBefore);

    // The ping that was given up on still waits, on its own thread and with its own reference
    // to the binder; once the holder answers it ends.
    EXPECT_TRUE(Eventually([] { return hostbinder::pingsInProgress() == 1; }));
    hostbinder::setPingHangs(first.get(), false);
    EXPECT_TRUE(Eventually([] { return hostbinder::pingsInProgress() == 0; }))
            << "the abandoned ping did not end once the holder answered";
}

// As init restarts the service after a crash: the old registration died with its process.
TEST_F(PublishTest, TheNameOfAServiceWhoseProcessDiedIsFree) {
    hostbinder::declareInstance(Instance().c_str());
    ::ndk::SpAIBinder first = hostbinder::newBinder();
    ASSERT_EQ(AServiceManager_addService(first.get(), Instance().c_str()), EX_NONE);
    hostbinder::die(first.get());

    ASSERT_EQ(StartTouchscreenService("tp_test_opens"), 0);
    EXPECT_THAT(ServiceErrors(), ::testing::IsEmpty());
    ::ndk::SpAIBinder found(AServiceManager_checkService(Instance().c_str()));
    EXPECT_NE(ITouchscreen::fromBinder(found), nullptr);
}

// A restart may come before the service manager has had the old process's death notice: the
// name still leads to the dead binder then, and must not keep the new instance out.
TEST_F(PublishTest, ARestartBeforeTheServiceManagerHadTheDeathNoticeIsNotRefused) {
    hostbinder::declareInstance(Instance().c_str());
    ::ndk::SpAIBinder first = hostbinder::newBinder();
    struct Restart {
        AIBinder* first;
        bool stillRegistered = false;
        int result = -1;
    } restart{first.get()};
    // Linked before the service manager links to it, so this notice comes first: the restart
    // runs while the dead binder's registration is still in place.
    AIBinder_DeathRecipient* recipient = AIBinder_DeathRecipient_new([](void* cookie) {
        auto* r = static_cast<Restart*>(cookie);
        ::ndk::SpAIBinder found(AServiceManager_checkService(Instance().c_str()));
        r->stillRegistered = found.get() == r->first;
        r->result = StartTouchscreenService("tp_test_opens");
    });
    ASSERT_EQ(AIBinder_linkToDeath(first.get(), recipient, &restart), STATUS_OK);
    ASSERT_EQ(AServiceManager_addService(first.get(), Instance().c_str()), EX_NONE);

    hostbinder::die(first.get());
    AIBinder_DeathRecipient_delete(recipient);

    EXPECT_TRUE(restart.stillRegistered) << "the restart came after the service manager forgot";
    EXPECT_EQ(restart.result, 0);
    EXPECT_THAT(ServiceErrors(), ::testing::IsEmpty());
    // The old registration's late notice leaves the new one's name alone.
    ::ndk::SpAIBinder found(AServiceManager_checkService(Instance().c_str()));
    EXPECT_NE(found.get(), first.get());
    EXPECT_NE(ITouchscreen::fromBinder(found), nullptr);
}

}  // namespace
}  // namespace tptest
