/*
 * Drives the simulated touchscreen through its C function table and checks the outcome from two
 * sides: the values and refusal reasons that sim::Device() reports, and the text of the "state"
 * command. The table and sim::Device() act on one shared device, so the fixture resets it around
 * each test. Setting tests call an operation and then read the state back. Scenario tests parse a
 * text, start it on the device and then read events or grip frames, in that order, because reads
 * are answered from the scenario that was started.
 */
#include <errno.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "sim/SimDevice.h"

namespace {

// Resets before a test so that it starts from the defaults, and again afterwards so that no
// setting, refusal or running scenario is left on the shared device for the next one.
class SimDeviceTest : public ::testing::Test {
  protected:
    void SetUp() override { sim::Device().Reset(); }
    void TearDown() override { sim::Device().Reset(); }

    // Fetched while the fixture is constructed, which is before the Reset in SetUp. The tests
    // therefore rely on the table pointer staying usable across a reset.
    touchscreen_device_t* dev = sim::DeviceTable();

    // Runs one command with a buffer of exactly size bytes and returns the text up to its first
    // NUL. The device's own result goes out through the pointer, so a call can stand inside a
    // larger expression. size must be positive, since it becomes the length of the vector.
    std::string Command(const char* name, const char* parameter, int* result,
                        int size = TOUCHSCREEN_COMMAND_TEXT_SIZE) {
        // The buffer starts as zeros, so the check after the call fails when the device has filled
        // all size bytes without a NUL among them.
        std::vector<char> text(static_cast<size_t>(size), '\0');
        *result = dev->tsRunCommand(name, parameter, text.data(), size);
        // strnlen stops at the buffer's end and then returns the full size, so a result below the
        // size means that a NUL was found inside. The conversion to a string on return depends on
        // that NUL.
        EXPECT_LT(strnlen(text.data(), text.size()), text.size()) << name << " not terminated";
        return std::string(text.data());
    }

    // The whole state as one text. Comparing two of these texts is how the refusal test notices
    // that a call changed something.
    std::string State() {
        int result = -1;
        std::string text = Command("state", "", &result);
        EXPECT_EQ(result, 0);
        return text;
    }
};

// An empty part is found in any text, so a caller that expects "no text" has to compare for
// equality instead.
bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Sets the modes through the table, then reads them back twice, once as fields and once as text,
// so that the two views cannot drift apart unnoticed.
TEST_F(SimDeviceTest, KeepsWhatTheModeOperationsSet) {
    EXPECT_EQ(dev->tsOnCreate(), 0);
    EXPECT_EQ(dev->tsSetGloveMode(true), 0);
    EXPECT_EQ(dev->tsSetCoverMode(true), 0);
    EXPECT_EQ(dev->tsSetCoverWindowSize(true, 0, 0, 1080, 600), 0);
    EXPECT_EQ(dev->tsSetRoiEnable(true), 0);
    EXPECT_EQ(dev->tsSetEasyWakeupGesture(0x13), 0);
    EXPECT_EQ(dev->tsSetEasyWakeupGestureReportEnable(true), 0);
    // Both 2 and 65535 are the highest values accepted here; the refusal test below shows 3 and
    // 65536 being turned down.
    EXPECT_EQ(dev->tsSetDozeMode(2, 30, 65535), 0);
    EXPECT_EQ(dev->tsSetFeatureConfig(7, "edge=12"), 0);
    // Same feature type as the call before: the later text replaces the earlier one, so both views
    // must show edge=14.
    EXPECT_EQ(dev->tsSetFeatureConfig(7, "edge=14"), 0);
    EXPECT_EQ(dev->tsSetAftAlgoState(3), 0);
    EXPECT_EQ(dev->tsSetAftAlgoOrientation(1), 0);
    EXPECT_EQ(dev->tsSetAftConfig("mode=fast"), 0);

    // A copy taken at this moment; the calls further down do not alter it.
    sim::SimState s = sim::Device().State();
    EXPECT_EQ(s.onCreateCalls, 1);
    EXPECT_TRUE(s.glove && s.cover && s.coverWindow && s.roi && s.gestureReport);
    // The rectangle keeps the argument order x start, y start, x end, y end, so index 3 holds the
    // 600 passed last.
    EXPECT_EQ(s.coverWindowRect[3], 600);
    EXPECT_EQ(s.gesture, 0x13);
    EXPECT_EQ(s.dozeMode, 2);
    EXPECT_EQ(s.dozeParam2, 65535);
    EXPECT_EQ(s.featureConfig.at(7), "edge=14");
    EXPECT_EQ(s.aftState, 3);
    EXPECT_EQ(s.aftOrientation, 1);
    EXPECT_EQ(s.aftConfig, "mode=fast");

    // Each expected line includes its newline, which pins the end of the value: "aft_state=3\n"
    // would not match a state of 30.
    const std::string state = State();
    for (const char* line : {"glove=on\n", "cover=on\n", "cover_window=on 0 0 1080 600\n",
                             "roi=on\n", "gesture=0x13\n", "gesture_report=on\n",
                             "doze=2 30 65535\n", "feature_config.7=edge=14\n", "aft_state=3\n",
                             "aft_orientation=1\n", "aft_config=mode=fast\n", "scenario=none\n"}) {
        EXPECT_TRUE(Has(state, line)) << line << " not in:\n" << state;
    }

    // Off again: the window is cleared whatever coordinates come with it.
    EXPECT_EQ(dev->tsSetGloveMode(false), 0);
    // With the window switched on, a coordinate of -1 is refused with -EINVAL. Here the range is
    // not applied and the stored rectangle becomes 0 0 0 0.
    EXPECT_EQ(dev->tsSetCoverWindowSize(false, -1, -1, -1, -1), 0);
    EXPECT_TRUE(Has(State(), "glove=off\n"));
    EXPECT_TRUE(Has(State(), "cover_window=off 0 0 0 0\n"));

    // Reset clears the call counter as well as the modes.
    sim::Device().Reset();
    EXPECT_EQ(sim::Device().State().onCreateCalls, 0);
    EXPECT_FALSE(sim::Device().State().glove);
}

// Table-driven: each case makes one call and checks its result, the reason given for a refusal,
// and that a refused call left the state text as it was. The cases run in sequence on one device
// without a reset between them.
TEST_F(SimDeviceTest, RejectsArgumentsOutOfRangeSaysWhyAndKeepsTheState) {
    // The limit is 255 bytes without the terminator: 256 is the shortest text refused and 255 the
    // longest accepted.
    const std::string longText(256, 'c');
    const std::string fitting(255, 'c');
    struct Case {
        const char* what;
        std::function<int()> call;
        int expected;
        const char* reason;  // a part of the refusal's reason; "" for a success
    };
    // Shared by the window cases. The end coordinates may equal the panel size, so 0 0 1080 2400
    // is accepted while 1081 or 2401 is refused. A start equal to its end, such as 10 to 10, is
    // refused as an empty window.
    const char* const outside = "is not inside the 1080 x 2400 panel";
    // The lambdas capture the texts and the fixture by reference, which holds because they are run
    // before this function returns. Where a reason quotes the rejected value it is in decimal, so
    // the gesture mask 0x10000 appears as 65536.
    const Case cases[] = {
            {"window x start < 0", [&] { return dev->tsSetCoverWindowSize(true, -1, 0, 10, 10); },
             -EINVAL, outside},
            {"window y start < 0", [&] { return dev->tsSetCoverWindowSize(true, 0, -1, 10, 10); },
             -EINVAL, outside},
            {"window x start == end",
             [&] { return dev->tsSetCoverWindowSize(true, 10, 0, 10, 10); }, -EINVAL, outside},
            {"window y start > end", [&] { return dev->tsSetCoverWindowSize(true, 0, 20, 10, 10); },
             -EINVAL, outside},
            {"window wider than the panel",
             [&] { return dev->tsSetCoverWindowSize(true, 0, 0, 1081, 10); }, -EINVAL,
             "window 0 0 1081 10 is not inside"},
            {"window taller than the panel",
             [&] { return dev->tsSetCoverWindowSize(true, 0, 0, 10, 2401); }, -EINVAL, outside},
            {"window of the whole panel",
             [&] { return dev->tsSetCoverWindowSize(true, 0, 0, 1080, 2400); }, 0, ""},
            {"gesture < 0", [&] { return dev->tsSetEasyWakeupGesture(-1); }, -EINVAL,
             "gesture mask -1 is outside 0 to 0xFFFF"},
            {"gesture > 0xFFFF", [&] { return dev->tsSetEasyWakeupGesture(0x10000); }, -EINVAL,
             "gesture mask 65536 is outside"},
            {"doze mode 3", [&] { return dev->tsSetDozeMode(3, 0, 0); }, -EINVAL,
             "doze mode 3 is outside 0 to 2"},
            {"doze mode -1", [&] { return dev->tsSetDozeMode(-1, 0, 0); }, -EINVAL, "doze mode -1"},
            {"doze param1 < 0", [&] { return dev->tsSetDozeMode(1, -1, 0); }, -EINVAL,
             "doze parameters -1 0: each must be 0 to 65535"},
            {"doze param2 > 65535", [&] { return dev->tsSetDozeMode(1, 0, 65536); }, -EINVAL,
             "doze parameters 0 65536"},
            {"feature type 32", [&] { return dev->tsSetFeatureConfig(32, "x"); }, -EINVAL,
             "feature type 32 is outside 0 to 31"},
            {"feature type -1", [&] { return dev->tsSetFeatureConfig(-1, "x"); }, -EINVAL,
             "feature type -1"},
            {"feature text too long", [&] { return dev->tsSetFeatureConfig(1, longText.c_str()); },
             -EINVAL, "longer than 255 bytes"},
            {"feature text null", [&] { return dev->tsSetFeatureConfig(1, nullptr); }, -EINVAL,
             "feature text"},
            {"feature text of 255", [&] { return dev->tsSetFeatureConfig(31, fitting.c_str()); }, 0,
             ""},
            {"aft state 4", [&] { return dev->tsSetAftAlgoState(4); }, -EINVAL,
             "Aft state 4 is outside 0 to 3"},
            {"aft state -1", [&] { return dev->tsSetAftAlgoState(-1); }, -EINVAL, "Aft state -1"},
            {"aft orientation 4", [&] { return dev->tsSetAftAlgoOrientation(4); }, -EINVAL,
             "Aft orientation 4 is outside 0 to 3"},
            {"aft config too long", [&] { return dev->tsSetAftConfig(longText.c_str()); }, -EINVAL,
             "longer than 255 bytes"},
            {"aft config null", [&] { return dev->tsSetAftConfig(nullptr); }, -EINVAL,
             "Aft configuration"},
    };
    for (const Case& c : cases) {
        // Taken anew for each case, because the accepted cases, the whole-panel window and the
        // 255-byte feature text, do change the state. It also comes before the refusal is cleared,
        // so that the tested call is the one operation between the two takes.
        const std::string before = State();
        // A refusal before this one is forgotten once taken.
        sim::Device().TakeRefusal();
        int result = c.call();
        EXPECT_EQ(result, c.expected) << c.what;
        // Taken straight after the call, before State() runs another operation on the device.
        const std::string reason = sim::Device().TakeRefusal();
        // Has() would accept any reason for an empty part, so a success is compared with the empty
        // text exactly.
        if (*c.reason == '\0') {
            EXPECT_EQ(reason, "") << c.what;
        } else {
            EXPECT_TRUE(Has(reason, c.reason)) << c.what << " gave: " << reason;
        }
        // Taking a reason also clears it, so a second take must come back empty.
        EXPECT_EQ(sim::Device().TakeRefusal(), "") << c.what << ": taken once";
        if (result != 0) {
            EXPECT_EQ(State(), before) << c.what << " changed the state";
        }
    }
}

// Checks that the texts written into caller-supplied buffers are not empty and end inside them,
// for failures as well as successes.
TEST_F(SimDeviceTest, DiagnosticTextsFitTheirBuffers) {
    char chip[TOUCHSCREEN_CHIP_INFO_SIZE] = {};
    EXPECT_EQ(dev->tsGetChipInfo(chip, sizeof(chip)), 0);
    EXPECT_GT(strnlen(chip, sizeof(chip)), 0u);
    EXPECT_LT(strnlen(chip, sizeof(chip)), sizeof(chip));

    // A smaller buffer than the table's gets a cut text, still terminated inside it.
    char small[8];
    // Filled with a non-zero byte so that the NUL found below must have been written by the call
    // and cannot be left over from initialisation.
    memset(small, 'x', sizeof(small));
    EXPECT_EQ(dev->tsGetChipInfo(small, sizeof(small)), 0);
    // Of 8 bytes, 7 hold text and the last holds the NUL. This also requires the chip information
    // to be at least 7 characters long.
    EXPECT_EQ(strnlen(small, sizeof(small)), sizeof(small) - 1);

    // These operations take a text pointer but no size, so the buffer handed to them must have the
    // full TOUCHSCREEN_TEST_TEXT_SIZE bytes.
    struct Test {
        const char* what;
        std::function<int(char*)> call;
        int expected;
    };
    // The running test accepts 0 and 1, and the calibration test is tried at both ends of 0 to 3;
    // the next value up is refused with -EINVAL in each.
    const Test tests[] = {
            {"capacitance", [&](char* t) { return dev->tsCapacitanceMmiTest(t); }, 0},
            {"stylus", [&](char* t) { return dev->tsStylusCalibrationMmiTest(t); }, 0},
            {"running start", [&](char* t) { return dev->tsCapacitanceRunningTest(1, t); }, 0},
            {"running stop", [&](char* t) { return dev->tsCapacitanceRunningTest(0, t); }, 0},
            {"running 2", [&](char* t) { return dev->tsCapacitanceRunningTest(2, t); }, -EINVAL},
            {"calibration 0", [&](char* t) { return dev->tsCalibrationTest(0, t); }, 0},
            {"calibration 3", [&](char* t) { return dev->tsCalibrationTest(3, t); }, 0},
            {"calibration 4", [&](char* t) { return dev->tsCalibrationTest(4, t); }, -EINVAL},
    };
    for (const Test& t : tests) {
        // A fresh zeroed buffer for each operation, so a text left by the previous one cannot pass
        // for this one's.
        char text[TOUCHSCREEN_TEST_TEXT_SIZE] = {};
        EXPECT_EQ(t.call(text), t.expected) << t.what;
        size_t length = strnlen(text, sizeof(text));
        EXPECT_GT(length, 0u) << t.what << ": a failure says why too";
        EXPECT_LT(length, sizeof(text)) << t.what;
    }
    EXPECT_EQ(dev->tsSnrTest(), 0);
}

TEST_F(SimDeviceTest, RunsItsOwnCommandsAndRefusesOthers) {
    int result = -1;
    std::string help = Command("help", "", &result);
    EXPECT_EQ(result, 0);
    for (const char* name : {"state", "echo", "raw"}) EXPECT_TRUE(Has(help, name)) << help;

    // The parameter comes back byte for byte, with its spaces and quotes untouched.
    EXPECT_EQ(Command("echo", "a b \"c\"", &result), "a b \"c\"");
    EXPECT_EQ(result, 0);

    std::string raw = Command("raw", "", &result);
    EXPECT_EQ(result, 0);
    // Counts newlines, so the last of the 16 rows must end with one too.
    EXPECT_EQ(std::count(raw.begin(), raw.end(), '\n'), 16);
    // Cut to a small buffer, it still ends inside it.
    std::string cut = Command("raw", "", &result, 64);
    // A 64-byte buffer leaves room for 63 characters and the NUL. The cut text must be the
    // beginning of the full one, which needs two "raw" calls to agree in at least their first 63
    // characters.
    EXPECT_EQ(cut.size(), 63u);
    EXPECT_EQ(raw.compare(0, 63, cut), 0);

    dev->tsSetGloveMode(true);
    EXPECT_TRUE(Has(Command("state", "", &result), "glove=on\n"));

    std::string unknown = Command("frobnicate", "1", &result);
    // The exact code is left open; what matters is that it is not 0 and that the text quotes the
    // command that was not known.
    EXPECT_NE(result, 0);
    EXPECT_TRUE(Has(unknown, "unknown command 'frobnicate'")) << unknown;
}

// Checks the scenario line of the state text: the number of events with its singular or plural,
// and delivered out of total for each kind.
TEST_F(SimDeviceTest, StateCountsTheScenarioAndWhatItDelivered) {
    struct Case {
        const char* scenario;
        const char* line;  // the start of the scenario line, after a touch event was taken
    };
    const Case cases[] = {
            {"0 touch 1\n", "scenario=1 event, "},
            {"0 touch 1\n0 grip 2\n", "scenario=2 events, "},
    };
    // The second scenario is started over the first without a reset. Its touch count must again
    // read 1/1, so starting begins the counts afresh.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scenario);
        sim::Scenario scenario;
        sim::ScenarioError error;
        ASSERT_EQ(sim::ParseScenario(c.scenario, &scenario, &error), 0);
        // Becomes the expected grip total: 0 for the first scenario and 1 for the second. Nothing
        // reads grip frames here, so the delivered number stays 0 in both.
        const size_t grips = scenario.CountOf(sim::EventKind::kGrip);
        ASSERT_EQ(sim::Device().Start(scenario), 0);
        int event = 0;
        // Takes the touch before the state is read, which is what moves its count from 0/1 to 1/1.
        ASSERT_EQ(dev->zelvo_tp_get_event_data(&event), 0) << "the touch is due at once";
        const std::string state = State();
        EXPECT_TRUE(Has(state, c.line)) << state;
        // The elapsed time stands just before " s in" and varies from run to run, so the line is
        // matched in two pieces around it.
        EXPECT_TRUE(Has(state, " s in; delivered touch 1/1, pen main 0/0, pen sub 0/0, grip 0/" +
                                       std::to_string(grips) + "\n"))
                << state;
    }
}

// A snapshot is refused with -ENODATA while its mode is off and with -EINVAL when the size is not
// the table's. Grip data has no mode to switch on, but its size and mode arguments are checked.
TEST_F(SimDeviceTest, SnapshotsNeedTheirModeAndTheTableSizes) {
    int roi[TOUCHSCREEN_ROI_DATA_COUNT] = {};
    EXPECT_EQ(dev->tsGetRoiData(roi, TOUCHSCREEN_ROI_DATA_COUNT), -ENODATA);
    EXPECT_TRUE(Has(sim::Device().TakeRefusal(), "ROI is off"));
    dev->tsSetRoiEnable(true);
    EXPECT_EQ(dev->tsGetRoiData(roi, TOUCHSCREEN_ROI_DATA_COUNT - 1), -EINVAL);
    ASSERT_EQ(dev->tsGetRoiData(roi, TOUCHSCREEN_ROI_DATA_COUNT), 0);
    // A finger's patch: the peak is in the middle.
    EXPECT_EQ(*std::max_element(std::begin(roi), std::end(roi)), roi[24]);
    // An array of zeros would pass the comparison with the maximum, so the peak must also be above
    // zero.
    EXPECT_GT(roi[24], 0);

    int gesture[TOUCHSCREEN_GESTURE_DATA_COUNT] = {};
    EXPECT_EQ(dev->tsGetEasyWakeupGestureData(gesture, TOUCHSCREEN_GESTURE_DATA_COUNT), -ENODATA);
    EXPECT_TRUE(Has(sim::Device().TakeRefusal(), "gesture reporting is off"));
    dev->tsSetEasyWakeupGestureReportEnable(true);
    // 0x4 sets bit 2 alone, and the code read back is 3, one more than the bit's number.
    dev->tsSetEasyWakeupGesture(0x4);
    EXPECT_EQ(dev->tsGetEasyWakeupGestureData(gesture, 5), -EINVAL);
    ASSERT_EQ(dev->tsGetEasyWakeupGestureData(gesture, TOUCHSCREEN_GESTURE_DATA_COUNT), 0);
    EXPECT_EQ(gesture[0], 3) << "the code of the lowest enabled gesture bit";

    int grip[TOUCHSCREEN_GRIP_DATA_COUNT];
    // Starting from -1 shows that the zeros expected below were written by the successful read.
    std::fill(std::begin(grip), std::end(grip), -1);
    // The grip size is counted in bytes, unlike the ROI and gesture sizes, which count values; 4
    // bytes less is one 32-bit value short.
    EXPECT_EQ(dev->ts_get_grip_data(grip, TOUCHSCREEN_GRIP_DATA_BYTES - 4, 0), -EINVAL);
    EXPECT_EQ(dev->ts_get_grip_data(grip, TOUCHSCREEN_GRIP_DATA_BYTES, 2), -EINVAL);
    ASSERT_EQ(dev->ts_get_grip_data(grip, TOUCHSCREEN_GRIP_DATA_BYTES, 0), 0);
    for (int v : grip) EXPECT_EQ(v, 0) << "no frame before a scenario";
}

TEST_F(SimDeviceTest, GripModeZeroReturnsTheLatestDueFrameAtOnce) {
    sim::Scenario scenario;
    sim::ScenarioError error;
    // Two frames are due at once and the third only after 1000 seconds. The latest due frame is
    // therefore 3 4 5: reading 1 would mean the oldest was returned, and 9 one that is not due
    // yet.
    ASSERT_EQ(sim::ParseScenario("0 grip 1 2\n0 grip 3 4 5\n1000 grip 9\n", &scenario, &error), 0);
    sim::Device().Start(scenario);
    int grip[TOUCHSCREEN_GRIP_DATA_COUNT];
    std::fill(std::begin(grip), std::end(grip), -1);
    ASSERT_EQ(dev->ts_get_grip_data(grip, TOUCHSCREEN_GRIP_DATA_BYTES, 0), 0);
    EXPECT_EQ(grip[0], 3);
    EXPECT_EQ(grip[2], 5);
    // Positions the scenario line does not give are written as 0, replacing the -1 from the fill.
    EXPECT_EQ(grip[52], 0);
    EXPECT_EQ(sim::Device().Delivered(sim::EventKind::kGrip), 0u)
            << "a read on request takes no frame from the waiting reads";
}

// Reads grip data on request while a very short scenario repeats, to show that the start of a new
// round does not hide the frame of the round before.
TEST_F(SimDeviceTest, GripModeZeroOfARepeatedScenarioKeepsTheLatestFrameBetweenRounds) {
    sim::Scenario scenario;
    sim::ScenarioError error;
    // The one frame falls at the end of each 1 ms round: inside a round, the latest frame due
    // is the one of the round before.
    ASSERT_EQ(sim::ParseScenario("0.001 grip 5\n", &scenario, &error), 0);
    ASSERT_EQ(sim::Device().Start(scenario, 1000), 0);
    int grip[TOUCHSCREEN_GRIP_DATA_COUNT] = {};
    // Until the first round has ended there is no due frame and the reads succeed without a 5. The
    // deadline turns a frame that does not come into a failure instead of an endless loop.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (grip[0] != 5 && std::chrono::steady_clock::now() < deadline) {
        ASSERT_EQ(dev->ts_get_grip_data(grip, TOUCHSCREEN_GRIP_DATA_BYTES, 0), 0);
    }
    ASSERT_EQ(grip[0], 5) << "the first frame never came due";
    // Many reads in quick succession, so that some are likely to fall just after a round has
    // begun, when its own frame is not due yet.
    for (int read = 0; read < 500; ++read) {
        ASSERT_EQ(dev->ts_get_grip_data(grip, TOUCHSCREEN_GRIP_DATA_BYTES, 0), 0);
        ASSERT_EQ(grip[0], 5) << "read " << read << " lost the frame between two rounds";
    }
}

}  // namespace
