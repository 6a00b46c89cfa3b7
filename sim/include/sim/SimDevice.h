/*
 * The simulated touchscreen: a device module that fills touchscreen_device_t for host builds.
 *
 * The operation table has no context argument, so the device is one process-wide instance,
 * sim::Device(), reached through the table sim::DeviceTable(). Every operation takes the
 * device's own lock or its clock's; a blocking wait holds neither.
 *
 * Modes and configuration are kept and read back by the "state" command. An argument outside
 * its range gets -EINVAL and leaves the state as it was:
 *   cover window   when on: 0 <= xStart < xEnd <= 1080 and 0 <= yStart < yEnd <= 2400 (the
 *                  panel); when off the coordinates are not looked at and the window is cleared
 *   gesture        a bit mask of wake-up gestures, 0 to 0xFFFF
 *   doze           mode 0 (off), 1 (on) or 2 (low power); both parameters 0 to 65535
 *   feature config type 0 to 31; the text at most 255 bytes
 *   Aft state      0 to 3; orientation 0 to 3 (quarter turns); config text at most 255 bytes
 *   calibration    test type 0 to 3; capacitance running test status 0 (stop) or 1 (start)
 * The ROI data can be read only while ROI is enabled and the wake-up gesture data only while
 * its reporting is enabled (-ENODATA otherwise). Array and text sizes must be those of the table.
 * The device keeps why it refused its last failed operation, in words, for TakeRefusal(): the
 * table's results are bare error codes, and a host tool can read the reason beside them.
 *
 * Events come from a scenario (sim/Scenario.h), played by the device's scenario clock
 * (sim/ScenarioClock.h, which says when each is due, what a repeated scenario skips, and how a
 * wait ends), started with Start(), once or over and over. The blocking operations
 * (zelvo_tp_get_event_data, zelvo_tp_get_callback_event on channel 0 and 1, ts_get_grip_data in
 * mode 1) each return the next event of their kind once it is due; without a scenario, or once
 * its events of that kind are used up, they wait without end. ts_get_grip_data in mode 0 returns
 * at once the latest grip frame that is due (all zero before the first).
 *
 * Signal 10 (SIGUSR1) ends a wait with -EINTR, and only that signal does; a blocking operation
 * leaves it blocked in the calling thread, so that one sent between two calls ends the next wait.
 * The process must have a handler for the signal (the service installs one).
 */
#pragma once

#include <touchscreen.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "sim/Scenario.h"
#include "sim/ScenarioClock.h"

namespace sim {

constexpr int kPanelWidth = 1080;
constexpr int kPanelHeight = 2400;
constexpr int kConfigTextMax = 255;

struct SimState {
    int onCreateCalls = 0;
    bool glove = false;
    bool cover = false;
    bool coverWindow = false;
    int coverWindowRect[4] = {0, 0, 0, 0};  // xStart, yStart, xEnd, yEnd
    bool roi = false;
    int gesture = 0;
    bool gestureReport = false;
    int dozeMode = 0;
    int dozeParam1 = 0;
    int dozeParam2 = 0;
    std::map<int, std::string> featureConfig;  // by type
    int aftState = 0;
    int aftOrientation = 0;
    std::string aftConfig;
    int capacitanceRunning = 0;
};

class SimDevice {
  public:
    SimDevice() = default;
    SimDevice(const SimDevice&) = delete;
    SimDevice& operator=(const SimDevice&) = delete;

    // Back to the state of a new device: modes cleared, no scenario. Waiting callers go on
    // waiting (there is nothing left to give them) until signalled.
    void Reset();
    // Starts scenario now, replacing any other (ScenarioClock::Start: 0, or -EINVAL).
    int Start(Scenario scenario, int64_t repeatUs = 0);
    SimState State();
    // The state as the "state" command writes it, one "key=value" a line.
    std::string StateText();
    // How many callers are now inside a blocking wait.
    int Waiting();
    // How many events of kind the blocking operations have handed out since the start.
    size_t Delivered(EventKind kind);
    // How many events of kind a repeated scenario has skipped since the start, as they came due
    // while no caller of their kind waited.
    size_t Skipped(EventKind kind);
    // Why the last operation that failed was refused, e.g. "ROI is off", and forgets it; "" when
    // none has failed since the last call (or the Reset).
    std::string TakeRefusal();

    // The operations of the table.
    int OnCreate();
    int SetGloveMode(bool status);
    int SetCoverMode(bool status);
    int SetCoverWindowSize(bool status, int xStart, int yStart, int xEnd, int yEnd);
    int SetRoiEnable(bool enable);
    int GetRoiData(int* data, int count);
    int GetChipInfo(char* text, int size);
    int SetEasyWakeupGesture(int gesture);
    int SetEasyWakeupGestureReportEnable(bool enable);
    int GetEasyWakeupGestureData(int* data, int count);
    int SetDozeMode(int mode, int param1, int param2);
    int SetFeatureConfig(int type, const char* config);
    int CapacitanceMmiTest(char* text);
    int StylusCalibrationMmiTest(char* text);
    int CapacitanceRunningTest(int status, char* text);
    int CalibrationTest(int testType, char* text);
    int SnrTest();
    int GetEventData(int* event);
    int GetCallbackEvent(int* event, int* value, char* text, int size, int channel);
    int RunCommand(const char* command, const char* parameter, char* text, int size);
    int SetAftAlgoState(int state);
    int SetAftAlgoOrientation(int orientation);
    int SetAftConfig(const char* config);
    int GetGripData(int* data, int size, int mode);

  private:
    // Keeps the reason of a refusal (printf format) and returns code.
    __attribute__((format(printf, 3, 4))) int Refuse(int code, const char* format, ...);
    // With mLock held.
    std::string StateTextLocked();

    std::mutex mLock;
    SimState mState;
    ScenarioClock mClock;
    // Its own lock: operations refuse both with mLock held and without it.
    std::mutex mRefusalLock;
    std::string mRefusal;
};

// The process-wide device; never destroyed, so that a worker still in a wait at exit is safe.
SimDevice& Device();
// Its operation table.
touchscreen_device_t* DeviceTable();

}  // namespace sim
