#include "sim/SimDevice.h"

#include <errno.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace sim {

namespace {

const char* OnOff(bool on) {
    return on ? "on" : "off";
}

// snprintf into a text buffer of size bytes; the text is cut to fit.
__attribute__((format(printf, 3, 4))) void WriteText(char* text, int size, const char* format,
                                                     ...) {
    if (text == nullptr || size <= 0) return;
    va_list args;
    va_start(args, format);
    vsnprintf(text, static_cast<size_t>(size), format, args);
    va_end(args);
}

// Appends to text[0..size) at *used, cutting at the end; returns false once full.
__attribute__((format(printf, 4, 5))) bool AppendText(char* text, int size, int* used,
                                                      const char* format, ...) {
    if (*used >= size - 1) return false;
    va_list args;
    va_start(args, format);
    // vsnprintf returns the length the whole text would have had, not what fitted: with size 10,
    // *used 7 and a text of 5 bytes it writes 2 and returns 5, so *used is capped at 9 and the
    // result is false.
    int n = vsnprintf(text + *used, static_cast<size_t>(size - *used), format, args);
    va_end(args);
    if (n < 0) return false;
    *used = std::min(size - 1, *used + n);
    return *used < size - 1;
}

bool ValidConfigText(const char* config) {
    return config != nullptr && strnlen(config, kConfigTextMax + 1) <= kConfigTextMax;
}

}  // namespace

std::string SimDevice::TakeRefusal() {
    std::lock_guard<std::mutex> lock(mRefusalLock);
    std::string reason = std::move(mRefusal);
    mRefusal.clear();
    return reason;
}

// Keeps the latest reason, cut to 299 bytes, and returns code so that a caller can refuse in one
// statement. It may be called with mLock held, since it takes mRefusalLock alone; nothing here
// takes the two in the opposite order.
int SimDevice::Refuse(int code, const char* format, ...) {
    char text[300];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    std::lock_guard<std::mutex> lock(mRefusalLock);
    mRefusal = text;
    return code;
}

void SimDevice::Reset() {
    TakeRefusal();
    {
        std::lock_guard<std::mutex> lock(mLock);
        mState = SimState();
    }
    mClock.Clear();
}

int SimDevice::Start(Scenario scenario, int64_t repeatUs) {
    return mClock.Start(std::move(scenario), repeatUs);
}

SimState SimDevice::State() {
    std::lock_guard<std::mutex> lock(mLock);
    return mState;
}

std::string SimDevice::StateText() {
    std::lock_guard<std::mutex> lock(mLock);
    return StateTextLocked();
}

int SimDevice::Waiting() {
    return mClock.Waiting();
}

size_t SimDevice::Delivered(EventKind kind) {
    return mClock.Delivered(kind);
}

size_t SimDevice::Skipped(EventKind kind) {
    return mClock.Skipped(kind);
}

std::string SimDevice::StateTextLocked() {
    const SimState& s = mState;
    char line[400];
    std::string text;
    auto add = [&](int n) {
        if (n > 0) text.append(line, std::min<size_t>(static_cast<size_t>(n), sizeof(line) - 1));
    };
    add(snprintf(line, sizeof(line), "glove=%s\ncover=%s\n", OnOff(s.glove), OnOff(s.cover)));
    add(snprintf(line, sizeof(line), "cover_window=%s %d %d %d %d\n", OnOff(s.coverWindow),
                 s.coverWindowRect[0], s.coverWindowRect[1], s.coverWindowRect[2],
                 s.coverWindowRect[3]));
    add(snprintf(line, sizeof(line), "roi=%s\ngesture=0x%x\ngesture_report=%s\n", OnOff(s.roi),
                 static_cast<unsigned>(s.gesture), OnOff(s.gestureReport)));
    add(snprintf(line, sizeof(line), "doze=%d %d %d\n", s.dozeMode, s.dozeParam1, s.dozeParam2));
    for (const auto& [type, config] : s.featureConfig) {
        add(snprintf(line, sizeof(line), "feature_config.%d=%s\n", type, config.c_str()));
    }
    add(snprintf(line, sizeof(line), "aft_state=%d\naft_orientation=%d\naft_config=%s\n",
                 s.aftState, s.aftOrientation, s.aftConfig.c_str()));
    return text + mClock.StateText();
}

int SimDevice::OnCreate() {
    std::lock_guard<std::mutex> lock(mLock);
    ++mState.onCreateCalls;
    return 0;
}

int SimDevice::SetGloveMode(bool status) {
    std::lock_guard<std::mutex> lock(mLock);
    mState.glove = status;
    return 0;
}

int SimDevice::SetCoverMode(bool status) {
    std::lock_guard<std::mutex> lock(mLock);
    mState.cover = status;
    return 0;
}

int SimDevice::SetCoverWindowSize(bool status, int xStart, int yStart, int xEnd, int yEnd) {
    std::lock_guard<std::mutex> lock(mLock);
    if (!status) {
        mState.coverWindow = false;
        std::fill(std::begin(mState.coverWindowRect), std::end(mState.coverWindowRect), 0);
        return 0;
    }
    // The end may equal the panel size, so 0 0 kPanelWidth kPanelHeight is the whole panel. A
    // refused window leaves the earlier one in force.
    if (xStart < 0 || yStart < 0 || xStart >= xEnd || yStart >= yEnd || xEnd > kPanelWidth ||
        yEnd > kPanelHeight) {
        return Refuse(-EINVAL,
                      "window %d %d %d %d is not inside the %d x %d panel (0 <= X0 < X1 <= %d, "
                      "0 <= Y0 < Y1 <= %d)",
                      xStart, yStart, xEnd, yEnd, kPanelWidth, kPanelHeight, kPanelWidth,
                      kPanelHeight);
    }
    mState.coverWindow = true;
    mState.coverWindowRect[0] = xStart;
    mState.coverWindowRect[1] = yStart;
    mState.coverWindowRect[2] = xEnd;
    mState.coverWindowRect[3] = yEnd;
    return 0;
}

int SimDevice::SetRoiEnable(bool enable) {
    std::lock_guard<std::mutex> lock(mLock);
    mState.roi = enable;
    return 0;
}

int SimDevice::GetRoiData(int* data, int count) {
    if (data == nullptr || count != TOUCHSCREEN_ROI_DATA_COUNT) {
        return Refuse(-EINVAL, "ROI data needs a buffer of %d values, not %d",
                      TOUCHSCREEN_ROI_DATA_COUNT, count);
    }
    std::lock_guard<std::mutex> lock(mLock);
    if (!mState.roi) return Refuse(-ENODATA, "ROI is off: there is ROI data only while it is on");
    // A 7 x 7 patch of mutual capacitance deltas around a finger at its centre.
    for (int y = 0; y < 7; ++y) {
        for (int x = 0; x < 7; ++x) {
            int d2 = (x - 3) * (x - 3) + (y - 3) * (y - 3);
            data[y * 7 + x] = static_cast<int>(std::lround(900.0 * std::exp(-d2 / 3.0)));
        }
    }
    return 0;
}

int SimDevice::GetChipInfo(char* text, int size) {
    if (text == nullptr || size <= 0) return Refuse(-EINVAL, "no buffer for the chip information");
    WriteText(text, size, "zelvo-sim,ZT-SIM7650,fw=1.4.2,cfg=0x2a,panel=%dx%d,channels=36x16",
              kPanelWidth, kPanelHeight);
    return 0;
}

int SimDevice::SetEasyWakeupGesture(int gesture) {
    if (gesture < 0 || gesture > 0xFFFF) {
        return Refuse(-EINVAL, "gesture mask %d is outside 0 to 0xFFFF", gesture);
    }
    std::lock_guard<std::mutex> lock(mLock);
    mState.gesture = gesture;
    return 0;
}

int SimDevice::SetEasyWakeupGestureReportEnable(bool enable) {
    std::lock_guard<std::mutex> lock(mLock);
    mState.gestureReport = enable;
    return 0;
}

int SimDevice::GetEasyWakeupGestureData(int* data, int count) {
    if (data == nullptr || count != TOUCHSCREEN_GESTURE_DATA_COUNT) {
        return Refuse(-EINVAL, "gesture data needs a buffer of %d values, not %d",
                      TOUCHSCREEN_GESTURE_DATA_COUNT, count);
    }
    std::lock_guard<std::mutex> lock(mLock);
    if (!mState.gestureReport) {
        return Refuse(-ENODATA,
                      "gesture reporting is off: there is gesture data only while it is on");
    }
    // The last wake-up gesture: the lowest enabled gesture bit, its stroke and how many so far.
    int code = 0;
    for (int bit = 0; bit < 16; ++bit) {
        if ((mState.gesture & (1 << bit)) != 0) {
            code = bit + 1;
            break;
        }
    }
    const int values[TOUCHSCREEN_GESTURE_DATA_COUNT] = {code, 540, 1800,
                                                        540,  600, code != 0 ? 1 : 0};
    std::copy(std::begin(values), std::end(values), data);
    return 0;
}

int SimDevice::SetDozeMode(int mode, int param1, int param2) {
    // Mode and parameters are all checked before the first is stored, so a refused call changes
    // none of them.
    if (mode < 0 || mode > 2) return Refuse(-EINVAL, "doze mode %d is outside 0 to 2", mode);
    if (param1 < 0 || param1 > 65535 || param2 < 0 || param2 > 65535) {
        return Refuse(-EINVAL, "doze parameters %d %d: each must be 0 to 65535", param1, param2);
    }
    std::lock_guard<std::mutex> lock(mLock);
    mState.dozeMode = mode;
    mState.dozeParam1 = param1;
    mState.dozeParam2 = param2;
    return 0;
}

int SimDevice::SetFeatureConfig(int type, const char* config) {
    if (type < 0 || type > 31) {
        return Refuse(-EINVAL, "feature type %d is outside 0 to 31", type);
    }
    if (!ValidConfigText(config)) {
        return Refuse(-EINVAL, "the feature text is longer than %d bytes", kConfigTextMax);
    }
    std::lock_guard<std::mutex> lock(mLock);
    mState.featureConfig[type] = config;
    return 0;
}

int SimDevice::CapacitanceMmiTest(char* text) {
    if (text == nullptr) return -EINVAL;
    WriteText(text, TOUCHSCREEN_TEST_TEXT_SIZE,
              "0P-1P-2P-3P-4P;raw 1832..2104 pass;noise max 12 pass;open 0 short 0 pass");
    return 0;
}

int SimDevice::StylusCalibrationMmiTest(char* text) {
    if (text == nullptr) return -EINVAL;
    WriteText(text, TOUCHSCREEN_TEST_TEXT_SIZE,
              "stylus calibration pass;offset x=+3 y=-2;pressure gain 1.02");
    return 0;
}

int SimDevice::CapacitanceRunningTest(int status, char* text) {
    if (text == nullptr) return -EINVAL;
    if (status != 0 && status != 1) {
        WriteText(text, TOUCHSCREEN_TEST_TEXT_SIZE,
                  "invalid running test status %d (0 stop, 1 start)", status);
        return Refuse(-EINVAL, "invalid running test status %d (0 stop, 1 start)", status);
    }
    std::lock_guard<std::mutex> lock(mLock);
    mState.capacitanceRunning = status;
    WriteText(text, TOUCHSCREEN_TEST_TEXT_SIZE,
              status == 1 ? "running test started;baseline ok"
                          : "running test stopped;no fault seen");
    return 0;
}

int SimDevice::CalibrationTest(int testType, char* text) {
    if (text == nullptr) return -EINVAL;
    static const char* const kResults[] = {
            "calibration type 0 (mutual) pass;max delta 18",
            "calibration type 1 (self) pass;max delta 9",
            "calibration type 2 (stylus) pass;max delta 4",
            "calibration type 3 (factory) pass;written to flash",
    };
    if (testType < 0 || testType > 3) {
        WriteText(text, TOUCHSCREEN_TEST_TEXT_SIZE, "invalid calibration test type %d (0 to 3)",
                  testType);
        return Refuse(-EINVAL, "invalid calibration test type %d (0 to 3)", testType);
    }
    WriteText(text, TOUCHSCREEN_TEST_TEXT_SIZE, "%s", kResults[testType]);
    return 0;
}

int SimDevice::SnrTest() {
    return 0;
}

int SimDevice::GetEventData(int* event) {
    if (event == nullptr) return -EINVAL;
    ScenarioEvent next;
    int result = mClock.Next(EventKind::kTouch, &next);
    if (result != 0) return result;
    *event = next.event;
    return 0;
}

int SimDevice::GetCallbackEvent(int* event, int* value, char* text, int size, int channel) {
    if (event == nullptr || value == nullptr || text == nullptr || size <= 0) return -EINVAL;
    if (channel != 0 && channel != 1) return -EINVAL;
    ScenarioEvent next;
    int result = mClock.Next(channel == 0 ? EventKind::kMainPen : EventKind::kSubPen, &next);
    if (result != 0) return result;
    *event = next.event;
    *value = next.value;
    // A text as long as the buffer fills it without a NUL, as a device may write it.
    memset(text, 0, static_cast<size_t>(size));
    memcpy(text, next.text.data(), std::min(next.text.size(), static_cast<size_t>(size)));
    return 0;
}

int SimDevice::RunCommand(const char* command, const char* parameter, char* text, int size) {
    if (command == nullptr || text == nullptr || size <= 0) return -EINVAL;
    if (parameter == nullptr) parameter = "";
    std::string name(command);
    if (name == "help") {
        WriteText(text, size,
                  "commands:\n"
                  "  help         this list\n"
                  "  state        the modes and configuration set so far, and the scenario\n"
                  "  echo TEXT    TEXT back\n"
                  "  raw          a raw capacitance frame of 36 x 16 channels\n");
        return 0;
    }
    if (name == "state") {
        std::lock_guard<std::mutex> lock(mLock);
        WriteText(text, size, "%s", StateTextLocked().c_str());
        return 0;
    }
    if (name == "echo") {
        WriteText(text, size, "%s", parameter);
        return 0;
    }
    if (name == "raw") {
        int used = 0;
        text[0] = '\0';
        for (int row = 0; row < 16; ++row) {
            for (int column = 0; column < 36; ++column) {
                // Made from the position alone, so each frame is the same: row 1, column 2 gives
                // 1900 + 59 - 48 = 1911, and the values stay within 1852 to 1948.
                int value = 1900 + ((row * 37 + column * 11) % 97) - 48;
                if (!AppendText(text, size, &used, column == 0 ? "%d" : " %d", value)) return 0;
            }
            if (!AppendText(text, size, &used, "\n")) return 0;
        }
        return 0;
    }
    WriteText(text, size, "unknown command '%s' (try 'help')", command);
    return Refuse(-EINVAL, "unknown command '%s' (try 'help')", command);
}

int SimDevice::SetAftAlgoState(int state) {
    if (state < 0 || state > 3) return Refuse(-EINVAL, "Aft state %d is outside 0 to 3", state);
    std::lock_guard<std::mutex> lock(mLock);
    mState.aftState = state;
    return 0;
}

int SimDevice::SetAftAlgoOrientation(int orientation) {
    if (orientation < 0 || orientation > 3) {
        return Refuse(-EINVAL, "Aft orientation %d is outside 0 to 3 (quarter turns)", orientation);
    }
    std::lock_guard<std::mutex> lock(mLock);
    mState.aftOrientation = orientation;
    return 0;
}

int SimDevice::SetAftConfig(const char* config) {
    if (!ValidConfigText(config)) {
        return Refuse(-EINVAL, "the Aft configuration is longer than %d bytes", kConfigTextMax);
    }
    std::lock_guard<std::mutex> lock(mLock);
    mState.aftConfig = config;
    return 0;
}

int SimDevice::GetGripData(int* data, int size, int mode) {
    if (data == nullptr || size != TOUCHSCREEN_GRIP_DATA_BYTES || (mode != 0 && mode != 1))
        return -EINVAL;
    if (mode == 1) {
        ScenarioEvent next;
        int result = mClock.Next(EventKind::kGrip, &next);
        if (result != 0) return result;
        std::copy(next.grip.begin(), next.grip.end(), data);
        return 0;
    }
    ScenarioEvent latest;
    if (mClock.LatestDue(EventKind::kGrip, &latest)) {
        std::copy(latest.grip.begin(), latest.grip.end(), data);
    } else {
        std::fill(data, data + TOUCHSCREEN_GRIP_DATA_COUNT, 0);
    }
    return 0;
}

// Created on first use and not deleted, so that a thread still inside NextEvent while the process
// exits does not lose its mutex.
SimDevice& Device() {
    static SimDevice* device = new SimDevice();
    return *device;
}

namespace {

int CloseDevice(hw_device_t*) {
    return 0;
}
// The table holds plain function pointers with no argument for an object, so each entry needs a
// free function that finds the device itself.
int OnCreateOp() {
    return Device().OnCreate();
}
int GloveOp(bool status) {
    return Device().SetGloveMode(status);
}
int CoverOp(bool status) {
    return Device().SetCoverMode(status);
}
int CoverWindowOp(bool status, int xs, int ys, int xe, int ye) {
    return Device().SetCoverWindowSize(status, xs, ys, xe, ye);
}
int RoiEnableOp(bool enable) {
    return Device().SetRoiEnable(enable);
}
// Fills the two unused slots, so that a call through them gets an error instead of jumping to a
// null pointer.
int UnusedOp() {
    return -ENOSYS;
}
int RoiDataOp(int* data, int count) {
    return Device().GetRoiData(data, count);
}
int ChipInfoOp(char* text, int size) {
    return Device().GetChipInfo(text, size);
}
int GestureOp(int gesture) {
    return Device().SetEasyWakeupGesture(gesture);
}
int GestureReportOp(bool enable) {
    return Device().SetEasyWakeupGestureReportEnable(enable);
}
int GestureDataOp(int* data, int count) {
    return Device().GetEasyWakeupGestureData(data, count);
}
int DozeOp(int mode, int p1, int p2) {
    return Device().SetDozeMode(mode, p1, p2);
}
int FeatureConfigOp(int type, const char* config) {
    return Device().SetFeatureConfig(type, config);
}
int CapacitanceMmiOp(char* text) {
    return Device().CapacitanceMmiTest(text);
}
int StylusCalibrationOp(char* text) {
    return Device().StylusCalibrationMmiTest(text);
}
int CapacitanceRunningOp(int status, char* text) {
    return Device().CapacitanceRunningTest(status, text);
}
int CalibrationOp(int type, char* text) {
    return Device().CalibrationTest(type, text);
}
int SnrOp() {
    return Device().SnrTest();
}
int EventDataOp(int* event) {
    return Device().GetEventData(event);
}
int CallbackEventOp(int* event, int* value, char* text, int size, int channel) {
    return Device().GetCallbackEvent(event, value, text, size, channel);
}
int RunCommandOp(const char* command, const char* parameter, char* text, int size) {
    return Device().RunCommand(command, parameter, text, size);
}
int AftStateOp(int state) {
    return Device().SetAftAlgoState(state);
}
int AftOrientationOp(int orientation) {
    return Device().SetAftAlgoOrientation(orientation);
}
int AftConfigOp(const char* config) {
    return Device().SetAftConfig(config);
}
int GripDataOp(int* data, int size, int mode) {
    return Device().GetGripData(data, size, mode);
}

touchscreen_device_t MakeTable() {
    touchscreen_device_t table = {};
    table.common.tag = HARDWARE_DEVICE_TAG;
    table.common.version = TOUCHSCREEN_DEVICE_API_VERSION_1_0;
    table.common.close = CloseDevice;
    table.tsOnCreate = OnCreateOp;
    table.tsSetGloveMode = GloveOp;
    table.tsSetCoverMode = CoverOp;
    table.tsSetCoverWindowSize = CoverWindowOp;
    table.tsSetRoiEnable = RoiEnableOp;
    table.unused5 = UnusedOp;
    table.tsGetRoiData = RoiDataOp;
    table.tsGetChipInfo = ChipInfoOp;
    table.tsSetEasyWakeupGesture = GestureOp;
    table.tsSetEasyWakeupGestureReportEnable = GestureReportOp;
    table.tsGetEasyWakeupGestureData = GestureDataOp;
    table.tsSetDozeMode = DozeOp;
    table.unused12 = UnusedOp;
    table.tsSetFeatureConfig = FeatureConfigOp;
    table.tsCapacitanceMmiTest = CapacitanceMmiOp;
    table.tsStylusCalibrationMmiTest = StylusCalibrationOp;
    table.tsCapacitanceRunningTest = CapacitanceRunningOp;
    table.tsCalibrationTest = CalibrationOp;
    table.tsSnrTest = SnrOp;
    table.zelvo_tp_get_event_data = EventDataOp;
    table.zelvo_tp_get_callback_event = CallbackEventOp;
    table.tsRunCommand = RunCommandOp;
    table.tsSetAftAlgoState = AftStateOp;
    table.tsSetAftAlgoOrientation = AftOrientationOp;
    table.tsSetAftConfig = AftConfigOp;
    table.ts_get_grip_data = GripDataOp;
    return table;
}

}  // namespace

// Each call returns the same table, built on the first one. It has static storage, so the caller
// must not free it.
touchscreen_device_t* DeviceTable() {
    static touchscreen_device_t table = MakeTable();
    return &table;
}

}  // namespace sim
