// A skeleton touchscreen device module for a real panel: copy this folder, rename the module
// touchscreen.<variant>, and replace each TODO with the panel driver's interface.
//
// Events come from four nodes under one directory (character devices of the panel's driver, or
// FIFOs on the host): touch, pen0, pen1 and grip, each read() one record (SkeletonRecords.h).
// The directory is TP_SKELETON_EVENT_DIR, given at build, or the environment variable
// TP_SKELETON_DIR read at open(). Modes are sysfs-style writes of "0"/"1" or numbers to files
// under TP_SKELETON_SYSFS_DIR (or TP_SKELETON_SYSFS at open()).
//
// The contract it keeps (touchscreen.h): every entry is set; texts come back NUL-terminated
// within their size; nothing is written past a buffer; the blocking waits end when their thread
// receives signal 10, returning 0 with errno EINTR and nothing to deliver; a wait that returns 0
// with an event writes every output; ts_get_grip_data mode 0 does not block; every entry may be
// called from several threads at once.
//
// A thread that calls a wait keeps signal 10 blocked afterwards, outside the waits: the first
// wait blocks it for good, so that a stop between two waits is not lost.
#include <android/log.h>
#include <errno.h>
#include <fcntl.h>
#include <hardware/hardware.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <touchscreen.h>
#include <unistd.h>

#include <mutex>
#include <string>

#include "SkeletonRecords.h"

#ifndef TP_SKELETON_EVENT_DIR
#define TP_SKELETON_EVENT_DIR "/dev/zelvo_tp"  // TODO: the panel driver's nodes
#endif
#ifndef TP_SKELETON_SYSFS_DIR
#define TP_SKELETON_SYSFS_DIR "/sys/touchscreen"  // TODO: the panel driver's sysfs folder
#endif

namespace {

constexpr char kTag[] = "touchscreen.skeleton";

#define SKELETON_LOGE(...) __android_log_print(ANDROID_LOG_ERROR, kTag, __VA_ARGS__)

// The event nodes, opened by open() and kept for the life of the process.
struct Nodes {
    int touch = -1;
    int pen[2] = {-1, -1};
    int grip = -1;
};
Nodes gNodes;
std::string gSysfsDir;

// The last grip frame a mode 1 wait read, for mode 0 to hand out at once.
std::mutex gGripLock;
skeleton_grip_record gLastGrip = {};

// Opens an event node for reads that do not block (each wait blocks in ppoll instead). A FIFO
// is opened for reading and writing: with no writer, a FIFO that had one reports POLLHUP for
// good, which would make every wait return at once; a writer of its own keeps it quiet.
int OpenNode(const std::string& path) {
    struct stat st;
    const bool fifo = stat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
    const int fd = open(path.c_str(), (fifo ? O_RDWR : O_RDONLY) | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        SKELETON_LOGE("cannot open %s: %s", path.c_str(), strerror(error));
        return -error;
    }
    return fd;
}

// The outcome of a wait for a record: kRecord, kStopped (signal 10), or a negative errno.
constexpr int kRecord = 0;
constexpr int kStopped = 1;

// Reads one record of size bytes from fd, blocking until there is one or the thread receives
// signal 10. The first call in a thread blocks signal 10 in it, on purpose for good (never
// restored), and each call lets it through only inside ppoll: from the thread's first wait on, a
// stop that comes between two waits stays pending and ends the next ppoll at once, instead of
// being lost in the moment before ppoll. A stop sent before the thread's first call still goes to
// the handler and is lost: the module cannot close that window alone, as the thread is the
// service's.
int WaitForRecord(int fd, void* record, size_t size) {
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGUSR1);
    sigset_t during;
    pthread_sigmask(SIG_BLOCK, &stop, &during);
    sigdelset(&during, SIGUSR1);
    for (;;) {
        const ssize_t n = read(fd, record, size);
        if (n == static_cast<ssize_t>(size)) return kRecord;
        if (n >= 0) {
            // 0: the driver went away; anything else is not one record of ours.
            return n == 0 ? -ENODEV : -EIO;
        }
        if (errno != EAGAIN && errno != EINTR) return -errno;
        struct pollfd pfd = {fd, POLLIN, 0};
        if (ppoll(&pfd, 1, nullptr, &during) < 0) {
            if (errno == EINTR) return kStopped;
            return -errno;
        }
        if ((pfd.revents & (POLLERR | POLLNVAL)) != 0) return -EIO;
    }
}

// What a stopped wait returns: 0 with errno EINTR, the service's sign that its stop ended the
// wait, set last so that nothing after it changes errno.
int Stopped() {
    errno = EINTR;
    return 0;
}

int GetEventData(int* event) {
    skeleton_touch_record record;
    const int waited = WaitForRecord(gNodes.touch, &record, sizeof(record));
    if (waited == kStopped) {
        *event = 0;  // nothing to deliver
        return Stopped();
    }
    if (waited < 0) return waited;
    *event = record.event;
    return 0;
}

int GetCallbackEvent(int* event, int* value, char* text, int size, int channel) {
    if (channel < 0 || channel > 1 || size <= 0) return -EINVAL;
    skeleton_pen_record record;
    const int waited = WaitForRecord(gNodes.pen[channel], &record, sizeof(record));
    if (waited == kStopped) {
        *event = 0;
        *value = 0;
        text[0] = '\0';
        return Stopped();
    }
    if (waited < 0) return waited;
    *event = record.event;
    *value = record.value;
    // The record's text may fill its bytes: bounded and terminated within size.
    const size_t length = strnlen(record.text, sizeof(record.text));
    const size_t kept = length < static_cast<size_t>(size) ? length : static_cast<size_t>(size) - 1;
    memcpy(text, record.text, kept);
    text[kept] = '\0';
    return 0;
}

int GetGripData(int* data, int size, int mode) {
    if (size != TOUCHSCREEN_GRIP_DATA_BYTES) return -EINVAL;
    if (mode == 0) {
        // Now: the last frame, without waiting.
        std::lock_guard<std::mutex> lock(gGripLock);
        memcpy(data, gLastGrip.values, TOUCHSCREEN_GRIP_DATA_BYTES);
        return 0;
    }
    skeleton_grip_record record;
    const int waited = WaitForRecord(gNodes.grip, &record, sizeof(record));
    // A stopped wait writes no frame: the service takes none from it.
    if (waited == kStopped) return Stopped();
    if (waited < 0) return waited;
    {
        std::lock_guard<std::mutex> lock(gGripLock);
        gLastGrip = record;
    }
    memcpy(data, record.values, TOUCHSCREEN_GRIP_DATA_BYTES);
    return 0;
}

// Writes text to the sysfs file name, as a panel driver takes its modes. 0 or a negative errno.
int WriteSysfs(const char* name, const char* text) {
    const std::string path = gSysfsDir + "/" + name;
    const int fd = open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) return -errno;
    const size_t length = strlen(text);
    const ssize_t written = write(fd, text, length);
    const int error = errno;
    close(fd);
    if (written < 0) return -error;
    return written == static_cast<ssize_t>(length) ? 0 : -EIO;
}

int WriteSysfsInts(const char* name, std::initializer_list<int> values) {
    char text[96];
    size_t used = 0;
    for (int v : values) {
        used += snprintf(text + used, sizeof(text) - used, used == 0 ? "%d" : " %d", v);
        if (used >= sizeof(text)) return -EINVAL;
    }
    return WriteSysfs(name, text);
}

// Reads the sysfs file name into text, NUL-terminated within size. 0 or a negative errno.
int ReadSysfs(const char* name, char* text, int size) {
    if (size <= 0) return -EINVAL;
    const std::string path = gSysfsDir + "/" + name;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -errno;
    const ssize_t n = read(fd, text, static_cast<size_t>(size) - 1);
    const int error = errno;
    close(fd);
    if (n < 0) return -error;
    text[n] = '\0';
    // A sysfs text ends in a newline.
    if (n > 0 && text[n - 1] == '\n') text[n - 1] = '\0';
    return 0;
}

// A test the panel does not run (TODO: the driver's test interface): a bounded text that says so.
int NoTest(char* text, int size) {
    snprintf(text, static_cast<size_t>(size), "not supported by this module");
    return -ENOSYS;
}

int OnCreate() {
    return 0;
}
int SetGloveMode(bool on) {
    return WriteSysfs("glove_mode", on ? "1" : "0");
}
int SetCoverMode(bool on) {
    return WriteSysfs("cover_mode", on ? "1" : "0");
}
int SetCoverWindowSize(bool on, int x0, int y0, int x1, int y1) {
    return WriteSysfsInts("cover_window", {on ? 1 : 0, x0, y0, x1, y1});
}
int SetRoiEnable(bool on) {
    return WriteSysfs("roi_enable", on ? "1" : "0");
}
// Snapshot reads the skeleton does not have (TODO): the buffer stays as the service zeroed it.
int GetRoiData(int*, int) {
    return -ENOSYS;
}
int GetChipInfo(char* text, int size) {
    return ReadSysfs("chip_info", text, size);
}
int SetEasyWakeupGesture(int gesture) {
    return WriteSysfsInts("easy_wakeup_gesture", {gesture});
}
int SetEasyWakeupGestureReportEnable(bool on) {
    return WriteSysfs("easy_wakeup_report", on ? "1" : "0");
}
int GetEasyWakeupGestureData(int*, int) {
    return -ENOSYS;
}
int SetDozeMode(int mode, int param1, int param2) {
    return WriteSysfsInts("doze_mode", {mode, param1, param2});
}
int SetFeatureConfig(int type, const char* config) {
    char text[TOUCHSCREEN_COMMAND_TEXT_SIZE];
    snprintf(text, sizeof(text), "%d %s", type, config != nullptr ? config : "");
    return WriteSysfs("feature_config", text);
}
int CapacitanceMmiTest(char* text) {
    return NoTest(text, TOUCHSCREEN_TEST_TEXT_SIZE);
}
int StylusCalibrationMmiTest(char* text) {
    return NoTest(text, TOUCHSCREEN_TEST_TEXT_SIZE);
}
int CapacitanceRunningTest(int, char* text) {
    return NoTest(text, TOUCHSCREEN_TEST_TEXT_SIZE);
}
int CalibrationTest(int, char* text) {
    return NoTest(text, TOUCHSCREEN_TEST_TEXT_SIZE);
}
int SnrTest() {
    return -ENOSYS;
}
int RunCommand(const char*, const char*, char* text, int size) {
    return NoTest(text, size);
}
int SetAftAlgoState(int state) {
    return WriteSysfsInts("aft_state", {state});
}
int SetAftAlgoOrientation(int orientation) {
    return WriteSysfsInts("aft_orientation", {orientation});
}
int SetAftConfig(const char* config) {
    return WriteSysfs("aft_config", config != nullptr ? config : "");
}

touchscreen_device_t gDevice = {
        .common = {},
        .tsOnCreate = OnCreate,
        .tsSetGloveMode = SetGloveMode,
        .tsSetCoverMode = SetCoverMode,
        .tsSetCoverWindowSize = SetCoverWindowSize,
        .tsSetRoiEnable = SetRoiEnable,
        .unused5 = nullptr,
        .tsGetRoiData = GetRoiData,
        .tsGetChipInfo = GetChipInfo,
        .tsSetEasyWakeupGesture = SetEasyWakeupGesture,
        .tsSetEasyWakeupGestureReportEnable = SetEasyWakeupGestureReportEnable,
        .tsGetEasyWakeupGestureData = GetEasyWakeupGestureData,
        .tsSetDozeMode = SetDozeMode,
        .unused12 = nullptr,
        .tsSetFeatureConfig = SetFeatureConfig,
        .tsCapacitanceMmiTest = CapacitanceMmiTest,
        .tsStylusCalibrationMmiTest = StylusCalibrationMmiTest,
        .tsCapacitanceRunningTest = CapacitanceRunningTest,
        .tsCalibrationTest = CalibrationTest,
        .tsSnrTest = SnrTest,
        .zelvo_tp_get_event_data = GetEventData,
        .zelvo_tp_get_callback_event = GetCallbackEvent,
        .tsRunCommand = RunCommand,
        .tsSetAftAlgoState = SetAftAlgoState,
        .tsSetAftAlgoOrientation = SetAftAlgoOrientation,
        .tsSetAftConfig = SetAftConfig,
        .ts_get_grip_data = GetGripData,
};

// The device stays open for the life of the process (touchscreen.h): close() keeps the nodes.
int CloseDevice(hw_device_t*) {
    return 0;
}

std::string FromEnvironment(const char* name, const char* built) {
    const char* value = getenv(name);
    return value != nullptr && value[0] != '\0' ? value : built;
}

// Opens every node and fills the device's header once; a second open() hands out the same device.
int OpenNodes(const hw_module_t* module) {
    static std::mutex lock;
    std::lock_guard<std::mutex> guard(lock);
    if (gNodes.touch >= 0) return 0;
    const std::string dir = FromEnvironment("TP_SKELETON_DIR", TP_SKELETON_EVENT_DIR);
    gSysfsDir = FromEnvironment("TP_SKELETON_SYSFS", TP_SKELETON_SYSFS_DIR);
    Nodes nodes;
    int* const fds[] = {&nodes.touch, &nodes.pen[0], &nodes.pen[1], &nodes.grip};
    const char* const names[] = {"touch", "pen0", "pen1", "grip"};
    for (size_t i = 0; i < 4; i++) {
        const int fd = OpenNode(dir + "/" + names[i]);
        if (fd < 0) {
            for (size_t j = 0; j < i; j++) close(*fds[j]);
            return fd;
        }
        *fds[i] = fd;
    }
    gNodes = nodes;
    gDevice.common.tag = HARDWARE_DEVICE_TAG;
    gDevice.common.version = TOUCHSCREEN_DEVICE_API_VERSION_1_0;
    gDevice.common.module = const_cast<hw_module_t*>(module);
    gDevice.common.close = CloseDevice;
    return 0;
}

int OpenDevice(const hw_module_t* module, const char* id, hw_device_t** device) {
    if (id == nullptr || device == nullptr || strcmp(id, TOUCHSCREEN_HARDWARE_MODULE_ID) != 0) {
        return -EINVAL;
    }
    const int opened = OpenNodes(module);
    if (opened != 0) return opened;
    *device = &gDevice.common;
    return 0;
}

hw_module_methods_t gMethods = {
        .open = OpenDevice,
};

}  // namespace

extern "C" {
__attribute__((visibility("default"))) hw_module_t HAL_MODULE_INFO_SYM = {
        .tag = HARDWARE_MODULE_TAG,
        .module_api_version = HARDWARE_MODULE_API_VERSION(1, 0),
        .hal_api_version = HARDWARE_HAL_API_VERSION,
        .id = TOUCHSCREEN_HARDWARE_MODULE_ID,
        .name = "Touchscreen skeleton",  // TODO: the panel's name
        .author = "Zelvo",
        .methods = &gMethods,
        .dso = nullptr,
        .reserved = {},
};
}
