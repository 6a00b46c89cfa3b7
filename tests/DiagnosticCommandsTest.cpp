// Test and diagnostic commands: the text buffer the device gets, the code and text the client
// gets, and the lines logged.
#include <functional>
#include <optional>
#include <string>

#include "support/ServiceFixture.h"

namespace tptest {
namespace {

// Crosses each command that returns a code and a text with each way the device can answer, so one
// loop covers their shared contract. A TextCase holds the call to make and what the device and the
// log should then show; a TextOutcome sets what the fake device answers and what the client must
// get from it. The fake and the log capture are shared by the iterations, so the loop sets the
// answer, notes the call count and clears the log before each call. Two further tests cover empty
// command texts and the SNR test, which returns a number without a text.
struct TextCase {
    const char* method;
    const char* op;
    std::optional<std::string> entryLine;  // the stylus test writes none
    // Written out per case because it can't be derived from the names: hwTsRunCommand's line
    // starts with the method, the others with the op. With result -7 the first case expects
    // "tsCalibrationTest fail, ret=-7\n".
    std::string errorFormatStart;          // the error line is this plus the device result
    size_t bufferSize;
    std::function<ITPIntString(ZvTouchscreen&)> call;
    DeviceCall expected;
};

// The starting values match no outcome below, so a method that leaves either field unwritten fails
// the comparison.
ITPIntString Run(std::function<void(ITPIntString*)> call) {
    ITPIntString out{-99, "stale"};
    call(&out);
    return out;
}

const TextCase kCases[] = {
        {"hwTsCalibrationTest",
         "tsCalibrationTest",
         "hwTsCalibrationTest\n",
         "tsCalibrationTest fail, ret=",
         TOUCHSCREEN_TEST_TEXT_SIZE,
         [](ZvTouchscreen& s) {
             return Run([&](ITPIntString* o) { s.hwTsCalibrationTest(3, o); });
         },
         {"tsCalibrationTest", {3}, {}}},
        {"hwTsCapacitanceMmiTest",
         "tsCapacitanceMmiTest",
         "hwTsCapacitanceMmiTest\n",
         "tsCapacitanceMmiTest fail, ret=",
         TOUCHSCREEN_TEST_TEXT_SIZE,
         [](ZvTouchscreen& s) {
             return Run([&](ITPIntString* o) { s.hwTsCapacitanceMmiTest(o); });
         },
         {"tsCapacitanceMmiTest", {}, {}}},
        {"hwTsCapacitanceRunningTest",
         "tsCapacitanceRunningTest",
         "hwTsCapacitanceRunningTest\n",
         "tsCapacitanceRunningTest fail, ret=",
         TOUCHSCREEN_TEST_TEXT_SIZE,
         [](ZvTouchscreen& s) {
             return Run([&](ITPIntString* o) { s.hwTsCapacitanceRunningTest(-4, o); });
         },
         {"tsCapacitanceRunningTest", {-4}, {}}},
        {"hwTsGetChipInfo",
         "tsGetChipInfo",
         "hwTsGetChipInfo\n",
         "tsGetChipInfo get chip info fail, ret=",
         TOUCHSCREEN_CHIP_INFO_SIZE,
         [](ZvTouchscreen& s) { return Run([&](ITPIntString* o) { s.hwTsGetChipInfo(o); }); },
         {"tsGetChipInfo", {TOUCHSCREEN_CHIP_INFO_SIZE}, {}}},
        {"hwTsRunCommand",
         "tsRunCommand",
         "hwTsRunCommand\n",
         "hwTsRunCommand fail, ret=",
         TOUCHSCREEN_COMMAND_TEXT_SIZE,
         [](ZvTouchscreen& s) {
             // The explicit length 3 keeps the NUL and the "b" in the argument; the device is
             // expected to see only "a".
             return Run(
                     [&](ITPIntString* o) { s.hwTsRunCommand("cmd", std::string("a\0b", 3), o); });
         },
         {"tsRunCommand", {TOUCHSCREEN_COMMAND_TEXT_SIZE}, {"cmd", "a"}}},
        {"hwTsStylusCalibrationMmiTest",
         "tsStylusCalibrationMmiTest",
         std::nullopt,
         "tsStylusCalibrationMmiTest fail, ret=",
         TOUCHSCREEN_TEST_TEXT_SIZE,
         [](ZvTouchscreen& s) {
             return Run([&](ITPIntString* o) { s.hwTsStylusCalibrationMmiTest(o); });
         },
         {"tsStylusCalibrationMmiTest", {}, {}}},
};

struct TextOutcome {
    const char* name;
    // Any nonzero value counts as a failure and calls for an error line, positive ones included.
    int deviceResult;
    // Raw bytes the device writes (cut at the buffer's end), and the text the client gets back.
    std::function<std::string(size_t bufferSize)> deviceText;
    // Depends on the size because a text without a NUL comes back cut to the whole buffer, with no
    // byte given up for a terminator. The 30000 bytes of the last outcome must therefore be no
    // fewer than the largest bufferSize.
    std::function<std::string(size_t bufferSize)> expectedText;
};

const TextOutcome kOutcomes[] = {
        {"success, no text", 0, [](size_t) { return std::string(); },
         [](size_t) { return std::string(); }},
        {"failure with text", -7, [](size_t) { return std::string("broken"); },
         [](size_t) { return std::string("broken"); }},
        {"positive failure", 1, [](size_t) { return std::string(); },
         [](size_t) { return std::string(); }},
        {"text ends at its NUL", 0, [](size_t) { return std::string("abc\0def", 7); },
         [](size_t) { return std::string("abc"); }},
        {"text one short of the buffer", 0, [](size_t size) { return std::string(size - 1, 'x'); },
         [](size_t size) { return std::string(size - 1, 'x'); }},
        {"text fills the buffer with no NUL", 2, [](size_t) { return std::string(30000, 'y'); },
         [](size_t size) { return std::string(size, 'y'); }},
};

class DiagnosticCommandsTest : public ServiceTest {};

TEST_F(DiagnosticCommandsTest, ReturnsCodeAndTextOfTheDevice) {
    for (const TextCase& c : kCases) {
        for (const TextOutcome& o : kOutcomes) {
            SCOPED_TRACE(std::string(c.method) + ": " + o.name);
            Fake().result = o.deviceResult;
            Fake().text = o.deviceText(c.bufferSize);
            // Recorded calls pile up over the 36 combinations, so only the growth by one is
            // checked.
            size_t before = Fake().callCount();
            log.clear();

            ITPIntString result = c.call(*service);

            EXPECT_EQ(result.intValue, o.deviceResult);
            EXPECT_EQ(result.strValue, o.expectedText(c.bufferSize));
            std::vector<DeviceCall> calls = Fake().calls();
            // Fatal, so that back() below is never taken from an empty list.
            ASSERT_EQ(calls.size(), before + 1);
            EXPECT_EQ(calls.back().op, c.expected.op);
            EXPECT_EQ(calls.back().ints, c.expected.ints);
            EXPECT_EQ(calls.back().texts, c.expected.texts);

            std::vector<LogLine> expectedLines;
            if (c.entryLine) expectedLines.push_back({kInfo, kTag, *c.entryLine});
            if (o.deviceResult != 0) {
                expectedLines.push_back(
                        {kError, kTag, c.errorFormatStart + std::to_string(o.deviceResult) + "\n"});
            }
            // Compares the whole log, so an extra line or a wrong order fails too. The stylus test
            // with result 0 must log nothing.
            EXPECT_EQ(log.lines(), expectedLines);
        }
    }
}

TEST_F(DiagnosticCommandsTest, RunCommandHandsOverTwoEmptyTexts) {
    ITPIntString out;
    service->hwTsRunCommand("", "", &out);
    // Fatal, since the next line indexes the first call.
    ASSERT_EQ(Fake().callsOf("tsRunCommand").size(), 1u);
    EXPECT_EQ(Fake().callsOf("tsRunCommand")[0].texts, (std::vector<std::string>{"", ""}));
}

TEST_F(DiagnosticCommandsTest, SnrTestReturnsTheDeviceResultWithoutAnErrorLine) {
    for (int deviceResult : {0, 1, -110}) {
        SCOPED_TRACE(deviceResult);
        Fake().result = deviceResult;
        log.clear();
        // Differs from each result tried, so a match proves that the method wrote it.
        int32_t out = 12345;
        // The call itself succeeds even when the device fails: the device's code travels in out,
        // not in the status.
        EXPECT_TRUE(service->hwTsSnrTest(&out).isOk());
        EXPECT_EQ(out, deviceResult);
        EXPECT_EQ(log.lines(), (std::vector<LogLine>{{kInfo, kTag, "hwTsSnrTest\n"}}));
    }
    EXPECT_EQ(Fake().callsOf("tsSnrTest").size(), 3u);
}

}  // namespace
}  // namespace tptest
