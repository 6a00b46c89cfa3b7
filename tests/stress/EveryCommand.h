// Calls every ITouchscreen method except the two registrations, with arguments from a source,
// and checks that each answer has the shape the interface promises: the OK binder status, texts
// no longer than the device's buffer, snapshots of their full length on success and empty on
// failure.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ZvTouchscreen.h"

namespace tptest {

inline constexpr int kCommandCount = 21;

struct CommandOutcome {
    int calls = 0;
    int notOk = 0;     // binder status other than OK
    int badShape = 0;  // a text or snapshot of the wrong size
};

// Args must offer i32(), flag() and text().
template <typename Args>
CommandOutcome CallEveryCommand(::aidl::vendor::zelvo::hardware::tp::ZvTouchscreen& service,
                                Args& args) {
    using ::aidl::vendor::zelvo::hardware::tp::ITPIntString;
    CommandOutcome outcome;
    auto status = [&](const ::ndk::ScopedAStatus& s) {
        ++outcome.calls;
        if (!s.isOk()) ++outcome.notOk;
    };
    auto text = [&](const ::ndk::ScopedAStatus& s, const ITPIntString& out, size_t size) {
        status(s);
        if (out.strValue.size() > size) ++outcome.badShape;
    };
    // Takes the status first: the outputs are read only once the call has returned.
    auto snapshot = [&](const ::ndk::ScopedAStatus& s, const std::vector<int32_t>& data,
                        const bool& out, size_t count) {
        status(s);
        if (data.size() != (out ? count : 0)) ++outcome.badShape;
    };
    int32_t i = 0;
    bool b = false;
    ITPIntString is;
    std::vector<int32_t> data;

    status(service.hwSetFeatureConfig(args.i32(), args.text(), &i));
    text(service.hwTsCalibrationTest(args.i32(), &is), is, TOUCHSCREEN_TEST_TEXT_SIZE);
    text(service.hwTsCapacitanceMmiTest(&is), is, TOUCHSCREEN_TEST_TEXT_SIZE);
    text(service.hwTsCapacitanceRunningTest(args.i32(), &is), is, TOUCHSCREEN_TEST_TEXT_SIZE);
    text(service.hwTsGetChipInfo(&is), is, TOUCHSCREEN_CHIP_INFO_SIZE);
    data.assign(3, 7);
    snapshot(service.hwTsGetEasyWakeupGestureData(&data, &b), data, b,
             TOUCHSCREEN_GESTURE_DATA_COUNT);
    data.assign(3, 7);
    snapshot(service.hwTsGetGripData(&data, &b), data, b, TOUCHSCREEN_GRIP_DATA_COUNT);
    data.assign(3, 7);
    snapshot(service.hwTsGetRoiData(&data, &b), data, b, TOUCHSCREEN_ROI_DATA_COUNT);
    const std::string command = args.text();
    text(service.hwTsRunCommand(command, args.text(), &is), is, TOUCHSCREEN_COMMAND_TEXT_SIZE);
    status(service.hwTsSetAftAlgoOrientation(args.i32(), &i));
    status(service.hwTsSetAftAlgoState(args.i32(), &i));
    status(service.hwTsSetAftConfig(args.text(), &i));
    status(service.hwTsSetCoverMode(args.flag(), &b));
    const bool window = args.flag();
    const int32_t x0 = args.i32(), y0 = args.i32(), x1 = args.i32(), y1 = args.i32();
    status(service.hwTsSetCoverWindowSize(window, x0, y0, x1, y1, &b));
    const int32_t mode = args.i32(), p1 = args.i32(), p2 = args.i32();
    status(service.hwTsSetDozeMode(mode, p1, p2, &b));
    status(service.hwTsSetEasyWakeupGesture(args.i32(), &b));
    status(service.hwTsSetEasyWakeupGestureReportEnable(args.flag(), &b));
    status(service.hwTsSetGloveMode(args.flag(), &b));
    status(service.hwTsSetRoiEnable(args.flag(), &b));
    status(service.hwTsSnrTest(&i));
    text(service.hwTsStylusCalibrationMmiTest(&is), is, TOUCHSCREEN_TEST_TEXT_SIZE);
    return outcome;
}

// Plain arguments, for tests that only need every command to be answered.
struct PlainArgs {
    int32_t i32() { return 1; }
    bool flag() { return true; }
    std::string text() { return "x"; }
};

}  // namespace tptest
