// Mode and configuration commands: what reaches the device, what the client gets, what is logged.
#include <functional>
#include <string>

#include "support/ServiceFixture.h"

namespace tptest {
namespace {

// Runs a table of service commands against the fake device and checks what each one sends, returns
// and logs. A ModeCase pairs a call on the service with the device call it should cause; the Bool
// and Int helpers turn the two kinds of out parameter into one long, so a single loop can compare
// them. The loop sets Fake().result before a call and reads the recorded calls and the log after
// it. Service, fake and log are shared by all rounds of a test, so each round notes the earlier
// call count and clears the log first.
struct ModeCase {
    const char* method;
    bool boolResult;  // otherwise the device result comes back unchanged as an int
    std::function<long(ZvTouchscreen&)> call;
    DeviceCall expected;
};

// Starts from false, so a command that leaves its out parameter unwritten gives 0 and fails the
// round where the device result 0 should give 1.
long Bool(std::function<void(bool*)> call) {
    bool out = false;
    call(&out);
    return out;
}

// The start value 12345 is none of the device results used in the loop (0, 1, -22), so an out
// parameter left unwritten cannot pass for a forwarded result.
long Int(std::function<void(int32_t*)> call) {
    int32_t out = 12345;
    call(&out);
    return out;
}

// The length 5 is spelled out because building the string from the literal alone would stop at the
// NUL and keep just "ab". With it the string holds five characters, and the table can show that
// the device text ends at the NUL.
const std::string kWithNul("ab\0cd", 5);

const ModeCase kCases[] = {
        {"hwSetFeatureConfig",
         false,
         [](ZvTouchscreen& s) {
             return Int([&](int32_t* o) { s.hwSetFeatureConfig(7, "cfg", o); });
         },
         {"tsSetFeatureConfig", {7}, {"cfg"}}},
        {"hwSetFeatureConfig",
         false,
         [](ZvTouchscreen& s) { return Int([&](int32_t* o) { s.hwSetFeatureConfig(-1, "", o); }); },
         {"tsSetFeatureConfig", {-1}, {""}}},
        {"hwTsSetAftAlgoOrientation",
         false,
         [](ZvTouchscreen& s) {
             // The lowest int32_t has to arrive unchanged, so a clamp, a negation or a narrower
             // type on the way would show.
             return Int([&](int32_t* o) { s.hwTsSetAftAlgoOrientation(INT32_MIN, o); });
         },
         {"tsSetAftAlgoOrientation", {INT32_MIN}, {}}},
        {"hwTsSetAftAlgoState",
         false,
         [](ZvTouchscreen& s) { return Int([&](int32_t* o) { s.hwTsSetAftAlgoState(3, o); }); },
         {"tsSetAftAlgoState", {3}, {}}},
        {"hwTsSetAftConfig",
         false,
         [](ZvTouchscreen& s) { return Int([&](int32_t* o) { s.hwTsSetAftConfig("", o); }); },
         {"tsSetAftConfig", {}, {""}}},
        {"hwTsSetAftConfig",
         false,
         [](ZvTouchscreen& s) { return Int([&](int32_t* o) { s.hwTsSetAftConfig(kWithNul, o); }); },
         {"tsSetAftConfig", {}, {"ab"}}},
        {"hwTsSetCoverMode",
         true,
         [](ZvTouchscreen& s) { return Bool([&](bool* o) { s.hwTsSetCoverMode(true, o); }); },
         {"tsSetCoverMode", {1}, {}}},
        {"hwTsSetCoverWindowSize",
         true,
         [](ZvTouchscreen& s) {
             // Four different sizes after the flag make a swapped pair visible: false, 1, 2, 3, 4
             // must be recorded as 0, 1, 2, 3, 4.
             return Bool([&](bool* o) { s.hwTsSetCoverWindowSize(false, 1, 2, 3, 4, o); });
         },
         {"tsSetCoverWindowSize", {0, 1, 2, 3, 4}, {}}},
        {"hwTsSetDozeMode",
         true,
         [](ZvTouchscreen& s) { return Bool([&](bool* o) { s.hwTsSetDozeMode(9, -8, 7, o); }); },
         {"tsSetDozeMode", {9, -8, 7}, {}}},
        {"hwTsSetEasyWakeupGesture",
         true,
         [](ZvTouchscreen& s) { return Bool([&](bool* o) { s.hwTsSetEasyWakeupGesture(5, o); }); },
         {"tsSetEasyWakeupGesture", {5}, {}}},
        {"hwTsSetEasyWakeupGestureReportEnable",
         true,
         [](ZvTouchscreen& s) {
             return Bool([&](bool* o) { s.hwTsSetEasyWakeupGestureReportEnable(true, o); });
         },
         {"tsSetEasyWakeupGestureReportEnable", {1}, {}}},
        {"hwTsSetGloveMode",
         true,
         [](ZvTouchscreen& s) { return Bool([&](bool* o) { s.hwTsSetGloveMode(true, o); }); },
         {"tsSetGloveMode", {1}, {}}},
        {"hwTsSetGloveMode",
         true,
         [](ZvTouchscreen& s) { return Bool([&](bool* o) { s.hwTsSetGloveMode(false, o); }); },
         {"tsSetGloveMode", {0}, {}}},
        {"hwTsSetRoiEnable",
         true,
         [](ZvTouchscreen& s) { return Bool([&](bool* o) { s.hwTsSetRoiEnable(false, o); }); },
         {"tsSetRoiEnable", {0}, {}}},
};

class ModeCommandsTest : public ServiceTest {};

TEST_F(ModeCommandsTest, ForwardsEachCallOnceAndReturnsTheVerdict) {
    for (const ModeCase& c : kCases) {
        // One success, one positive and one negative failure: a test for negative results alone
        // would take 1 for a success.
        for (int deviceResult : {0, 1, -22}) {
            SCOPED_TRACE(std::string(c.method) + " " + c.expected.op + " device result " +
                         std::to_string(deviceResult));
            Fake().result = deviceResult;
            // Earlier rounds have left their calls in the record, so the check below is for one
            // more than this count.
            size_t before = Fake().callCount();
            log.clear();

            long result = c.call(*service);

            // With device result -22 a bool command must give 0 and an int command -22; with 0
            // they give 1 and 0.
            long expected = c.boolResult ? (deviceResult == 0) : deviceResult;
            EXPECT_EQ(result, expected);
            std::vector<DeviceCall> calls = Fake().calls();
            // An ASSERT, since calls.back() below would otherwise describe an earlier round's
            // call, or nothing at all.
            ASSERT_EQ(calls.size(), before + 1);
            EXPECT_EQ(calls.back().op, c.expected.op);
            EXPECT_EQ(calls.back().ints, c.expected.ints);
            EXPECT_EQ(calls.back().texts, c.expected.texts);
            // One entry line, no failure line whatever the device said.
            EXPECT_EQ(log.lines(),
                      (std::vector<LogLine>{{kInfo, kTag, std::string(c.method) + "\n"}}));
        }
    }
}

// Guards against remembering the last mode and skipping an equal one: two identical calls must be
// two device calls.
TEST_F(ModeCommandsTest, RepeatedCallReachesTheDeviceAgain) {
    bool out = false;
    service->hwTsSetGloveMode(true, &out);
    service->hwTsSetGloveMode(true, &out);
    EXPECT_EQ(Fake().callsOf("tsSetGloveMode").size(), 2u);
}

// A device failure travels in the out parameter alone, so a client that looks just at the binder
// status does not notice it. The start values true and 0 differ from the expected false and -5,
// which proves that both were written.
TEST_F(ModeCommandsTest, StatusIsOkEvenWhenTheDeviceFails) {
    Fake().result = -5;
    bool out = true;
    EXPECT_TRUE(service->hwTsSetCoverMode(true, &out).isOk());
    EXPECT_FALSE(out);
    int32_t value = 0;
    EXPECT_TRUE(service->hwTsSetAftAlgoState(1, &value).isOk());
    EXPECT_EQ(value, -5);
}

}  // namespace
}  // namespace tptest
