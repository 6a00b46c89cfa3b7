// listen --record's file on its own: what it holds parses back as a scenario, whatever stopped it.
#include "Recording.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "sim/Scenario.h"

namespace {

// Drives a recording directly, with no tpctl process around it, and reads the file it leaves
// through the simulated device's own scenario parser. Set-up makes an empty temporary file, opens
// the recording on it and writes its origin, so a test body starts at the first event. The tests
// then add events until one is refused, and check what the refusal returns, what it prints on
// stderr and what the file still holds.
class RecordingTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char path[] = "/tmp/tpctl_recording_XXXXXX";
        // mkstemp fills in the X's of this array and creates the file. The recording opens it by
        // name, so the descriptor is closed at once.
        const int fd = mkstemp(path);
        ASSERT_GE(fd, 0);
        close(fd);
        mPath = path;
        ASSERT_EQ(mRecording.Open(mPath), "");
        tpctl::RecordingOrigin origin;
        origin.instance = "an instance";
        origin.version = 1;
        origin.hash = "abc";
        origin.kinds = "touch pen grip";
        ASSERT_TRUE(mRecording.Start(origin));
    }
    void TearDown() override { unlink(mPath.c_str()); }

    sim::Scenario Parsed() {
        std::ifstream in(mPath);
        std::stringstream text;
        text << in.rdbuf();
        sim::Scenario scenario;
        sim::ScenarioError error;
        EXPECT_EQ(sim::ParseScenario(text.str(), &scenario, &error), 0)
                << "line " << error.line << ": " << error.reason;
        return scenario;
    }

    std::string mPath;
    tpctl::Recording mRecording;
};

TEST_F(RecordingTest, StopsAtTheScenarioLimitAndStaysAScenario) {
    for (size_t i = 0; i < sim::kScenarioEventsMax; ++i) {
        // The index serves as the time in microseconds, so the times rise from 0 and stay below
        // the 1000000 of the refused event.
        ASSERT_TRUE(mRecording.AddTouch(static_cast<int64_t>(i), 1, 0)) << i;
    }
    testing::internal::CaptureStderr();
    EXPECT_FALSE(mRecording.AddTouch(1000000, 2, 0));
    // This second refusal must be silent: the text expected below is the whole of stderr, and it
    // holds one message.
    EXPECT_FALSE(mRecording.AddGrip(1000001, std::vector<int32_t>(TOUCHSCREEN_GRIP_DATA_COUNT, 1)));
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said, "tpctl: the recording " + mPath +
                            " stopped after 100000 events: it holds 100000 events, the most that "
                            "a scenario can\n")
            << "said once";
    EXPECT_EQ(Parsed().events.size(), sim::kScenarioEventsMax);
}

TEST_F(RecordingTest, RefusesWhatAScenarioCannotHoldAndKeepsWhatCameBefore) {
    // Four bytes that need care in a quoted text, then 28 plain ones: 32 is the longest text
    // accepted, as the 33 bytes below show.
    const std::string full = std::string("\x01\"\\\xff") + std::string(28, 'x');  // 32 bytes
    ASSERT_TRUE(mRecording.AddPen(10, 3, -4, full));
    ASSERT_TRUE(mRecording.AddGrip(20, std::vector<int32_t>(TOUCHSCREEN_GRIP_DATA_COUNT, 0)));
    struct Case {
        const char* what;
        bool (*add)(tpctl::Recording&);
        const char* said;
    };
    // The NUL text gives its length of 2, since a plain literal would end before the NUL. The grip
    // frame of 52 values is one short of 53.
    const Case cases[] = {
            {"a text over the buffer",
             [](tpctl::Recording& r) { return r.AddPen(30, 1, 0, std::string(33, 'a')); },
             "a scenario cannot hold the pen event at 0.000030 s: a pen text of 33 bytes; a "
             "scenario holds at most 32"},
            {"a NUL", [](tpctl::Recording& r) { return r.AddPen(30, 1, 0, std::string("a\0", 2)); },
             "a pen text with a NUL byte"},
            {"a short grip frame",
             [](tpctl::Recording& r) { return r.AddGrip(30, std::vector<int32_t>(52, 1)); },
             "a grip frame of 52 values arrived; a scenario's frames have 53"},
            {"touch event 0", [](tpctl::Recording& r) { return r.AddTouch(30, 0, 0); },
             "event code 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A stopped recording takes no more events, so each case has its own, on a second file.
        // Start is not called, which is why the file holds one event line and no header.
        tpctl::Recording recording;
        ASSERT_EQ(recording.Open(mPath + ".more"), "");
        ASSERT_TRUE(recording.AddTouch(5, 9, 0));
        testing::internal::CaptureStderr();
        EXPECT_FALSE(c.add(recording));
        EXPECT_FALSE(recording.AddTouch(40, 9, 0)) << "nothing after a stop";
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find("stopped after 1 event: "), std::string::npos) << said;
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
        std::ifstream in(mPath + ".more");
        std::stringstream text;
        text << in.rdbuf();
        EXPECT_EQ(text.str(), "0.000005 touch 9 0\n");
    }
    unlink((mPath + ".more").c_str());

    // The fixture's recording is still open here, so its two accepted events must have reached the
    // file already.
    const sim::Scenario scenario = Parsed();
    ASSERT_EQ(scenario.events.size(), 2u);
    EXPECT_EQ(scenario.events[0].text, full);
    EXPECT_FALSE(scenario.events[0].channelKnown);
    EXPECT_EQ(scenario.events[0].value, -4);
    EXPECT_EQ(scenario.events[1].kind, sim::EventKind::kGrip);
}

}  // namespace
