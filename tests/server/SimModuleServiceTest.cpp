// The service binary's steps over the simulated device module as a product selects it
// (ro.hardware.touchscreen=sim, here its host stand-in): the device plays the scenario file that
// TP_SIM_SCENARIO names, or the built-in scenario over and over, and a client of the service
// manager sees those events. A file that cannot be played is one error line of the module's, and
// the service still comes up.
#include <TouchscreenService.h>
#include <aidl/vendor/zelvo/hardware/tp/ITouchscreen.h>
#include <android/binder_manager.h>
#include <android/log.h>
#include <errno.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <hostbinder/HostBinder.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <touchscreen.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "support/Eventually.h"
#include "support/LogCapture.h"
#include "support/ProcessThreads.h"
#include "support/TestCallbacks.h"

namespace tptest {
namespace {

using ::aidl::vendor::zelvo::hardware::tp::ITouchscreen;
using ::aidl::vendor::zelvo::hardware::tp::ITPIntString;
using ::aidl::vendor::zelvo::hardware::tp::StartTouchscreenService;
using ::testing::HasSubstr;

// ModuleLines filters the captured log by this tag, so the exact comparisons below are not
// disturbed by lines that other code logs.
constexpr char kModuleTag[] = "touchscreen.sim";

class SimModuleServiceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        hostbinder::resetServiceManager();
        setenv("HOST_HAL_VARIANT_TOUCHSCREEN", "sim", 1);
        unsetenv("TP_SIM_SCENARIO");
        char dir[] = "/tmp/tp_sim_module_XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        mDir = dir;
    }
    void TearDown() override {
        if (mTouchscreen != nullptr) {
            int32_t result = 0;
            mTouchscreen->hwTsSetCallback(nullptr, &result);
            mTouchscreen->hwTsSetGripCallback(nullptr, &result);
            mTouchscreen.reset();
        }
        // The service goes with it, once every worker has left the record of live workers.
        hostbinder::resetServiceManager();
        // Their threads are still ending then: the process must not exit before they have.
        ExpectLibraryThreadsEnded();
        unsetenv("HOST_HAL_VARIANT_TOUCHSCREEN");
        unsetenv("TP_SIM_SCENARIO");
        for (const std::string& path : mFiles) remove(path.c_str());
        rmdir(mDir.c_str());
    }

    // Only records the name for TearDown and creates nothing, so a test can ask for a path that
    // does not exist or make something other than a file there.
    std::string Path(const std::string& name) {
        mFiles.push_back(mDir + "/" + name);
        return mFiles.back();
    }
    std::string Write(const std::string& name, const std::string& text) {
        std::string path = Path(name);
        FILE* file = fopen(path.c_str(), "w");
        // ASSERT_NE cannot be used in a function that returns a value, so the failure is recorded
        // here and the check below keeps a null stream from fputs and fclose.
        EXPECT_NE(file, nullptr);
        if (file != nullptr) {
            fputs(text.c_str(), file);
            fclose(file);
        }
        return path;
    }

    // Starts the service as the binary does and takes it from the service manager.
    void StartService() {
        hostbinder::declareInstance(Instance().c_str());
        ASSERT_EQ(StartTouchscreenService(TOUCHSCREEN_HARDWARE_MODULE_ID), 0)
                << ::testing::PrintToString(Describe(mLog.lines()));
        ::ndk::SpAIBinder binder(AServiceManager_checkService(Instance().c_str()));
        mTouchscreen = ITouchscreen::fromBinder(binder);
        ASSERT_NE(mTouchscreen, nullptr) << "the service is not published";
    }

    void Listen() {
        // Starts at -1 so that hwTsSetCallback has to write 0 to pass: isOk() covers the binder
        // call, result the service's own answer.
        int32_t result = -1;
        ASSERT_TRUE(mTouchscreen->hwTsSetCallback(mCallback, &result).isOk());
        ASSERT_EQ(result, 0);
        ASSERT_TRUE(mTouchscreen->hwTsSetGripCallback(mGripCallback, &result).isOk());
        ASSERT_EQ(result, 0);
    }

    // Keeps the order of the log. Tests compare the whole list, so a second line from the module
    // fails them as much as a missing one.
    std::vector<LogLine> ModuleLines() const {
        std::vector<LogLine> lines;
        for (const LogLine& line : mLog.lines()) {
            if (line.tag == kModuleTag) lines.push_back(line);
        }
        return lines;
    }

    static std::string Instance() { return std::string(ITouchscreen::descriptor) + "/default"; }

    // Lives as long as the fixture, so a test that starts the service more than once has to clear
    // it between starts.
    LogCapture mLog;
    std::string mDir;
    std::vector<std::string> mFiles;
    // Null until StartService has succeeded.
    std::shared_ptr<ITouchscreen> mTouchscreen;
    // NDK binder objects have to be made through SharedRefBase::make, not with std::make_shared.
    std::shared_ptr<TestCallback> mCallback = ::ndk::SharedRefBase::make<TestCallback>();
    std::shared_ptr<TestGripCallback> mGripCallback =
            ::ndk::SharedRefBase::make<TestGripCallback>();
};

// Touch and pen events arrive at the same TestCallback; this separates them and keeps their order
// of arrival, which the check on touch codes relies on.
std::vector<Delivery> OfKind(const std::vector<Delivery>& all, Delivery::Kind kind) {
    std::vector<Delivery> some;
    for (const Delivery& d : all) {
        if (d.kind == kind) some.push_back(d);
    }
    return some;
}

TEST_F(SimModuleServiceTest, AClientSeesTheEventsOfTheScenarioFile) {
    // Each line is an offset in seconds, a kind and its values. Of the five events, two touches
    // and two pens go to mCallback and one grip frame goes to mGripCallback, hence the counts 4
    // and 1 awaited below.
    const std::string path = Write("events.scenario",
                                   "0 touch 3\n"
                                   "0 pen main 1 10 tip\n"
                                   "0 pen sub 2 20 \"side key\"\n"
                                   "0 grip 4 5 6\n"
                                   "0.01 touch 7\n");
    setenv("TP_SIM_SCENARIO", path.c_str(), 1);
    ASSERT_NO_FATAL_FAILURE(StartService());
    // Checked without waiting: the module has to have logged its line by the time
    // StartTouchscreenService returns.
    EXPECT_THAT(ModuleLines(),
                ::testing::ElementsAre(
                        LogLine{ANDROID_LOG_INFO, kModuleTag,
                                "playing scenario " + path + " (TP_SIM_SCENARIO): 5 events"}));
    ASSERT_NO_FATAL_FAILURE(Listen());

    ASSERT_TRUE(mCallback->received.awaitCount(4)) << "the scenario's events did not arrive";
    ASSERT_TRUE(mGripCallback->received.awaitCount(1)) << "the grip frame did not arrive";
    const std::vector<Delivery> got = mCallback->received.items();
    std::vector<int> touches;
    for (const Delivery& d : OfKind(got, Delivery::kTouch)) touches.push_back(d.event);
    EXPECT_THAT(touches, ::testing::ElementsAre(3, 7));
    // Both pen events are due at offset 0 and come from different pens, so either may arrive
    // first. The touches above are of one kind and must come in order.
    EXPECT_THAT(OfKind(got, Delivery::kPen),
                ::testing::UnorderedElementsAre(Delivery{Delivery::kPen, 1, 10, "tip"},
                                                Delivery{Delivery::kPen, 2, 20, "side key"}));
    const std::vector<int32_t> grip = mGripCallback->received.items()[0];
    // The frame may hold more values than the scenario gave. This has to be fatal, since begin() +
    // 3 would run past the end of a shorter one.
    ASSERT_GE(grip.size(), 3u);
    EXPECT_THAT(std::vector<int32_t>(grip.begin(), grip.begin() + 3),
                ::testing::ElementsAre(4, 5, 6));
}

TEST_F(SimModuleServiceTest, WithoutAScenarioFileTheBuiltInOnePlaysOverAndOver) {
    ASSERT_NO_FATAL_FAILURE(StartService());
    EXPECT_THAT(ModuleLines(),
                ::testing::ElementsAre(LogLine{
                        ANDROID_LOG_INFO, kModuleTag,
                        "TP_SIM_SCENARIO is not set: playing the built-in scenario every 2.0 s"}));
    ASSERT_NO_FATAL_FAILURE(Listen());
    // The stream runs from the open on, whether a client listens or not: where in a round the
    // client starts depends on when it registered, and a worker that comes back late misses
    // what came due meanwhile. A round holds four touch events (1, 2, 5, 6): a fifth is of a
    // later round.
    auto touches = [&] {
        std::vector<int> codes;
        for (const Delivery& d : OfKind(mCallback->received.items(), Delivery::kTouch)) {
            codes.push_back(d.event);
        }
        return codes;
    };
    ASSERT_TRUE(Eventually([&] { return touches().size() >= 5; })) << "no second round";
    // Checks the codes but not their order: a client that joins in mid-round may see 5, 6, 1, 2,
    // 5, and a late worker leaves gaps.
    EXPECT_THAT(touches(), ::testing::Each(::testing::AnyOf(1, 2, 5, 6)));
    // Every kind of event: the main pen's first, the sub pen's first, and grip frames.
    const Delivery hover{Delivery::kPen, 1, 0, "hover"};
    const Delivery eraser{Delivery::kPen, 1, 60, "eraser"};
    EXPECT_TRUE(Eventually([&] {
        const std::vector<Delivery> pens = OfKind(mCallback->received.items(), Delivery::kPen);
        // Any number above zero will do, as the rounds keep adding copies while the test polls.
        return std::count(pens.begin(), pens.end(), hover) > 0 &&
               std::count(pens.begin(), pens.end(), eraser) > 0;
    })) << "the main pen's hover and the sub pen's eraser did not both arrive";
    EXPECT_TRUE(mGripCallback->received.awaitCount(1)) << "no grip frame";
}

TEST_F(SimModuleServiceTest, TheLogLineCountsTheEventsOfTheFile) {
    struct Case {
        std::string text;
        // Serves both as the file's name and as the end of the expected line, so the first case
        // plays "1 event.scenario".
        std::string count;
    };
    // One event and two, to cover the singular and the plural wording.
    const Case cases[] = {{"0 touch 1\n", "1 event"}, {"0 touch 1\n0.5 grip 2\n", "2 events"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        mTouchscreen.reset();
        hostbinder::resetServiceManager();
        // Without this the second case would find the first one's line as well, and ElementsAre
        // accepts exactly one.
        mLog.clear();
        const std::string path = Write(c.count + ".scenario", c.text);
        setenv("TP_SIM_SCENARIO", path.c_str(), 1);
        ASSERT_NO_FATAL_FAILURE(StartService());
        EXPECT_THAT(ModuleLines(),
                    ::testing::ElementsAre(LogLine{
                            ANDROID_LOG_INFO, kModuleTag,
                            "playing scenario " + path + " (TP_SIM_SCENARIO): " + c.count}));
    }
}

TEST_F(SimModuleServiceTest, AFileThatCannotBePlayedIsOneErrorLineAndTheServiceStillComesUp) {
    struct Case {
        std::string path;
        std::string error;  // what the line says after the file's name
    };
    const std::string directory = Path("directory.scenario");
    ASSERT_EQ(mkdir(directory.c_str(), 0700), 0);
    // A FIFO without a writer would hang a plain open.
    const std::string fifo = Path("fifo.scenario");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const Case cases[] = {
            {Write("bad.scenario", "0 touch 1\n0.1 tuch 2\n"), ", line 2: "},
            {Path("missing.scenario"), ": cannot open it: No such file or directory"},
            {directory, ": not a regular file"},
            {fifo, ": not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        mTouchscreen.reset();
        hostbinder::resetServiceManager();
        mLog.clear();
        setenv("TP_SIM_SCENARIO", c.path.c_str(), 1);
        ASSERT_NO_FATAL_FAILURE(StartService());
        const std::vector<LogLine> lines = ModuleLines();
        // Fatal, because lines[0] is read next.
        ASSERT_EQ(lines.size(), 1u) << ::testing::PrintToString(Describe(lines));
        EXPECT_EQ(lines[0].priority, ANDROID_LOG_ERROR);
        EXPECT_THAT(lines[0].text,
                    ::testing::StartsWith("scenario " + c.path + " (TP_SIM_SCENARIO)" + c.error));
        EXPECT_THAT(lines[0].text, ::testing::EndsWith("; playing no events"));
        // Nothing to play, not what an earlier open started.
        ITPIntString state;
        ASSERT_TRUE(mTouchscreen->hwTsRunCommand("state", "", &state).isOk());
        EXPECT_THAT(state.strValue, HasSubstr("scenario=0 events"));
    }
}

}  // namespace
}  // namespace tptest
