/*
 * The touchscreen device operation table that a device module fills and the service drives.
 *
 * Every operation returns 0 on success. A "text N" argument is an N-byte buffer, zeroed by the
 * caller, that comes back NUL-terminated within N; an "ints N" argument is an array of N int32.
 *
 * zelvo_tp_get_event_data, zelvo_tp_get_callback_event and ts_get_grip_data in mode 1 block until
 * the device has data, then return 0 having written all outputs anew (event 0: nothing to
 * deliver). Their wait must end when the waiting thread receives signal 10 (SIGUSR1). Any entry
 * may be called from several threads at once, also while those waits are under way.
 *
 * The device module is a libhardware module (touchscreen.<variant>.so under /vendor/lib64/hw)
 * with the id TOUCHSCREEN_HARDWARE_MODULE_ID. The service host loads it with hw_get_module() and
 * calls its methods->open() with that same id; open() hands back the common header of the
 * module's touchscreen_device_t, which must carry the tag HARDWARE_DEVICE_TAG and the version
 * TOUCHSCREEN_DEVICE_API_VERSION_1_0, and stays valid for the life of the process. Every entry
 * must be set but unused5 and unused12, which may be NULL: the service refuses a device with any
 * other entry NULL.
 */
#pragma once

#include <hardware/hardware.h>

#include <stdbool.h>

#ifdef __cplusplus
extern "C" {
#endif

#define TOUCHSCREEN_HARDWARE_MODULE_ID "touchscreen"

// The layout of touchscreen_device_t below.
#define TOUCHSCREEN_DEVICE_API_VERSION_1_0 HARDWARE_DEVICE_API_VERSION(1, 0)

// The counts of the "ints N" and the sizes of the "text N" arguments below.
#define TOUCHSCREEN_ROI_DATA_COUNT 49        // tsGetRoiData
#define TOUCHSCREEN_GESTURE_DATA_COUNT 6     // tsGetEasyWakeupGestureData
#define TOUCHSCREEN_GRIP_DATA_COUNT 53       // ts_get_grip_data
#define TOUCHSCREEN_GRIP_DATA_BYTES 212      // ts_get_grip_data: TOUCHSCREEN_GRIP_DATA_COUNT int32s
#define TOUCHSCREEN_CHIP_INFO_SIZE 257       // tsGetChipInfo
#define TOUCHSCREEN_TEST_TEXT_SIZE 201       // the four MMI, running and calibration tests
#define TOUCHSCREEN_COMMAND_TEXT_SIZE 20481  // tsRunCommand
#define TOUCHSCREEN_PEN_TEXT_SIZE 32         // zelvo_tp_get_callback_event

typedef struct touchscreen_device {
    struct hw_device_t common;

    int (*tsOnCreate)(void);             // 0: once, at construction
    int (*tsSetGloveMode)(bool status);  // 1
    int (*tsSetCoverMode)(bool status);  // 2
    int (*tsSetCoverWindowSize)(bool status, int winXStart, int winYStart, int winXEnd,
                                int winYEnd);                 // 3
    int (*tsSetRoiEnable)(bool enable);                       // 4
    int (*unused5)(void);                                     // 5: never called; may be NULL
    int (*tsGetRoiData)(int* data, int count);                // 6: ints 49, 49
    int (*tsGetChipInfo)(char* text, int size);               // 7: text 257, 257
    int (*tsSetEasyWakeupGesture)(int gesture);               // 8
    int (*tsSetEasyWakeupGestureReportEnable)(bool enable);   // 9
    int (*tsGetEasyWakeupGestureData)(int* data, int count);  // 10: ints 6, 6
    int (*tsSetDozeMode)(int mode, int param1, int param2);   // 11
    int (*unused12)(void);                                    // 12: never called; may be NULL
    int (*tsSetFeatureConfig)(int type, const char* config);  // 13
    int (*tsCapacitanceMmiTest)(char* text);                  // 14: text 201
    int (*tsStylusCalibrationMmiTest)(char* text);            // 15: text 201
    int (*tsCapacitanceRunningTest)(int status, char* text);  // 16: text 201
    int (*tsCalibrationTest)(int testType, char* text);       // 17: text 201
    int (*tsSnrTest)(void);                                   // 18
    int (*zelvo_tp_get_event_data)(int* event);               // 19: blocks
    // 20: blocks; text 32, 32; channel 0 is the main pen, 1 the sub pen.
    int (*zelvo_tp_get_callback_event)(int* event, int* value, char* text, int size, int channel);
    int (*tsRunCommand)(const char* command, const char* parameter, char* text,
                        int size);                    // 21: text 20481, 20481
    int (*tsSetAftAlgoState)(int state);              // 22
    int (*tsSetAftAlgoOrientation)(int orientation);  // 23
    int (*tsSetAftConfig)(const char* config);        // 24
    // 25: ints 53 and their size in bytes, 212; mode 0 reads now, mode 1 blocks for a frame.
    int (*ts_get_grip_data)(int* data, int size, int mode);
} touchscreen_device_t;

#ifdef __cplusplus
}
#endif
