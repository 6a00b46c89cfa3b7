// libFuzzer target: one service per input, driven by a sequence of operations read from the
// input. Operations call every interface method with fuzzed arguments, register and unregister
// both callbacks, let clients die, and hand events and frames to the workers; the device answers
// with fuzzed results, texts (also texts that fill their buffer with no NUL) and arrays, and the
// callbacks answer with fuzzed statuses. Checks beyond the sanitizers': the service passes the
// device the buffer sizes of the table and zeroed text buffers; what reaches a client is no
// longer than the device's buffer; destruction leaves no live worker.
//
// Nothing blocks for long: at most kMaxOps operations per input, a device wait ends on signal 10
// or when an event is handed to it, and an event operation waits at most a second to be taken.
#include <android/binder_interface_utils.h>
#include <android/log.h>
#include <errno.h>
#include <fuzzer/FuzzedDataProvider.h>
#include <hostbinder/HostBinder.h>
#include <hostthreads/LibraryThreads.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <aidl/vendor/zelvo/hardware/tp/BnTPCallback.h>
#include <aidl/vendor/zelvo/hardware/tp/BnTPGripCallback.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ZvTouchscreen.h"
#include "service/LiveWorkers.h"

namespace {

using ::aidl::vendor::zelvo::hardware::tp::BnTPCallback;
using ::aidl::vendor::zelvo::hardware::tp::BnTPGripCallback;
using ::aidl::vendor::zelvo::hardware::tp::ITPIntString;
using ::aidl::vendor::zelvo::hardware::tp::LiveWorkers;
using ::aidl::vendor::zelvo::hardware::tp::WorkerKind;
using ::aidl::vendor::zelvo::hardware::tp::ZvTouchscreen;

constexpr int kMaxOps = 64;
constexpr size_t kClients = 3;

// Stops the input with a crash the fuzzer reports.
#define FUZZ_CHECK(condition)                                                                   \
    do {                                                                                        \
        if (!(condition)) {                                                                     \
            fprintf(stderr, "fuzz check failed: %s (%s:%d)\n", #condition, __FILE__, __LINE__); \
            __builtin_trap();                                                                   \
        }                                                                                       \
    } while (0)

// ---- The device ------------------------------------------------------------------------------

// How the device answers the synchronous operations; set by the input before each command.
struct Script {
    int result = 0;
    enum { kNoText, kBytes, kFill } textMode = kNoText;
    std::string bytes;  // kBytes: written as far as the buffer goes
    char fill = 'f';    // kFill: the whole buffer, no NUL
    std::vector<int> values;
};

struct Item {
    int result = 0;
    bool write = true;
    int event = 0;
    int value = 0;
    std::string text;
    std::vector<int> values;
};

// A queue that a device wait takes from. The wait ends on signal 10, which stays blocked on the
// waiting thread outside the wait so that it is never lost.
class Queue {
  public:
    Queue() : mFd(eventfd(0, EFD_NONBLOCK | EFD_SEMAPHORE | EFD_CLOEXEC)) {}
    ~Queue() { close(mFd); }
    void push(Item item) {
        {
            std::lock_guard<std::mutex> lock(mLock);
            mItems.push_back(std::move(item));
            ++mPushed;
        }
        uint64_t one = 1;
        (void)!write(mFd, &one, sizeof(one));
    }
    bool wait(Item* item) {
        thread_local bool blocked = false;
        if (!blocked) {
            sigset_t set;
            sigemptyset(&set);
            sigaddset(&set, SIGUSR1);
            pthread_sigmask(SIG_BLOCK, &set, nullptr);
            blocked = true;
        }
        for (;;) {
            uint64_t count;
            if (read(mFd, &count, sizeof(count)) == sizeof(count)) break;
            sigset_t mask;
            pthread_sigmask(SIG_SETMASK, nullptr, &mask);
            sigdelset(&mask, SIGUSR1);
            struct pollfd fd = {mFd, POLLIN, 0};
            if (ppoll(&fd, 1, nullptr, &mask) < 0 && errno == EINTR) return false;
        }
        std::lock_guard<std::mutex> lock(mLock);
        *item = std::move(mItems.front());
        mItems.pop_front();
        ++mTaken;
        return true;
    }
    bool allTaken() {
        std::lock_guard<std::mutex> lock(mLock);
        return mTaken == mPushed;
    }

  private:
    int mFd;
    std::mutex mLock;
    std::deque<Item> mItems;
    size_t mPushed = 0;
    size_t mTaken = 0;
};

enum Channel { kTouch, kPen0, kPen1, kGrip, kChannels };
constexpr WorkerKind kKinds[kChannels] = {WorkerKind::kPoll, WorkerKind::kMainPenFrep,
                                          WorkerKind::kSubPenFrep, WorkerKind::kGrip};

struct Device {
    std::mutex lock;  // guards script: commands may also run inside callbacks, on workers
    Script script;
    Queue queues[kChannels];
    std::atomic<int> interruptedResult{-EINTR};
    touchscreen_device_t table{};
};
Device* gDevice = nullptr;

int Result() {
    std::lock_guard<std::mutex> lock(gDevice->lock);
    return gDevice->script.result;
}

// The caller hands a zeroed buffer of the table's size; the device writes at most size bytes.
void WriteText(char* text, size_t size) {
    for (size_t i = 0; i < size; ++i) FUZZ_CHECK(text[i] == '\0');
    std::lock_guard<std::mutex> lock(gDevice->lock);
    const Script& s = gDevice->script;
    if (s.textMode == Script::kBytes) {
        memcpy(text, s.bytes.data(), std::min(size, s.bytes.size()));
    } else if (s.textMode == Script::kFill) {
        memset(text, s.fill, size);
    }
}

void WriteInts(int* data, size_t count) {
    std::lock_guard<std::mutex> lock(gDevice->lock);
    const std::vector<int>& v = gDevice->script.values;
    for (size_t i = 0; i < count && i < v.size(); ++i) data[i] = v[i];
}

int DevVoid() {
    return Result();
}
int DevBool(bool) {
    return Result();
}
int DevInt(int) {
    return Result();
}
int DevWindow(bool, int, int, int, int) {
    return Result();
}
int DevDoze(int, int, int) {
    return Result();
}
int DevRoi(int* data, int count) {
    FUZZ_CHECK(count == TOUCHSCREEN_ROI_DATA_COUNT);
    WriteInts(data, TOUCHSCREEN_ROI_DATA_COUNT);
    return Result();
}
int DevGesture(int* data, int count) {
    FUZZ_CHECK(count == TOUCHSCREEN_GESTURE_DATA_COUNT);
    WriteInts(data, TOUCHSCREEN_GESTURE_DATA_COUNT);
    return Result();
}
int DevChipInfo(char* text, int size) {
    FUZZ_CHECK(size == TOUCHSCREEN_CHIP_INFO_SIZE);
    WriteText(text, TOUCHSCREEN_CHIP_INFO_SIZE);
    return Result();
}
int DevFeature(int, const char* config) {
    FUZZ_CHECK(config != nullptr);
    (void)strlen(config);
    return Result();
}
int DevConfig(const char* config) {
    FUZZ_CHECK(config != nullptr);
    (void)strlen(config);
    return Result();
}
int DevText201(char* text) {
    WriteText(text, TOUCHSCREEN_TEST_TEXT_SIZE);
    return Result();
}
int DevIntText201(int, char* text) {
    WriteText(text, TOUCHSCREEN_TEST_TEXT_SIZE);
    return Result();
}
int DevRunCommand(const char* command, const char* parameter, char* text, int size) {
    FUZZ_CHECK(command != nullptr && parameter != nullptr && size == TOUCHSCREEN_COMMAND_TEXT_SIZE);
    (void)strlen(command);
    (void)strlen(parameter);
    WriteText(text, TOUCHSCREEN_COMMAND_TEXT_SIZE);
    return Result();
}

int DevTouch(int* event) {
    Item item;
    if (!gDevice->queues[kTouch].wait(&item)) return gDevice->interruptedResult;
    if (item.write) *event = item.event;
    return item.result;
}

int DevPen(int* event, int* value, char* text, int size, int channel) {
    FUZZ_CHECK(size == TOUCHSCREEN_PEN_TEXT_SIZE && (channel == 0 || channel == 1));
    Item item;
    if (!gDevice->queues[kPen0 + channel].wait(&item)) return gDevice->interruptedResult;
    if (item.write) {
        *event = item.event;
        *value = item.value;
        // Up to the whole buffer, with no NUL when the text is that long.
        memset(text, 0, TOUCHSCREEN_PEN_TEXT_SIZE);
        memcpy(text, item.text.data(),
               std::min<size_t>(TOUCHSCREEN_PEN_TEXT_SIZE, item.text.size()));
    }
    return item.result;
}

int DevGrip(int* data, int size, int mode) {
    FUZZ_CHECK(size == TOUCHSCREEN_GRIP_DATA_BYTES && (mode == 0 || mode == 1));
    if (mode == 0) {
        WriteInts(data, TOUCHSCREEN_GRIP_DATA_COUNT);
        return Result();
    }
    Item item;
    if (!gDevice->queues[kGrip].wait(&item)) return gDevice->interruptedResult;
    for (size_t i = 0; i < TOUCHSCREEN_GRIP_DATA_COUNT && i < item.values.size(); ++i)
        data[i] = item.values[i];
    return item.result;
}

int DevOnCreate() {
    return Result();
}

void FillTable(touchscreen_device_t& t) {
    t.tsOnCreate = DevOnCreate;
    t.tsSetGloveMode = DevBool;
    t.tsSetCoverMode = DevBool;
    t.tsSetCoverWindowSize = DevWindow;
    t.tsSetRoiEnable = DevBool;
    t.unused5 = DevVoid;
    t.tsGetRoiData = DevRoi;
    t.tsGetChipInfo = DevChipInfo;
    t.tsSetEasyWakeupGesture = DevInt;
    t.tsSetEasyWakeupGestureReportEnable = DevBool;
    t.tsGetEasyWakeupGestureData = DevGesture;
    t.tsSetDozeMode = DevDoze;
    t.unused12 = DevVoid;
    t.tsSetFeatureConfig = DevFeature;
    t.tsCapacitanceMmiTest = DevText201;
    t.tsStylusCalibrationMmiTest = DevText201;
    t.tsCapacitanceRunningTest = DevIntText201;
    t.tsCalibrationTest = DevIntText201;
    t.tsSnrTest = DevVoid;
    t.zelvo_tp_get_event_data = DevTouch;
    t.zelvo_tp_get_callback_event = DevPen;
    t.tsRunCommand = DevRunCommand;
    t.tsSetAftAlgoState = DevInt;
    t.tsSetAftAlgoOrientation = DevInt;
    t.tsSetAftConfig = DevConfig;
    t.ts_get_grip_data = DevGrip;
}

// ---- Clients ---------------------------------------------------------------------------------

// What a callback does on each call, in turn.
struct Reply {
    binder_status_t status = STATUS_OK;  // STATUS_OK, STATUS_DEAD_OBJECT or another
    bool reenter = false;  // calls the registration of its kind from inside, which is refused
    bool command = false;  // calls a command from inside
};

class Replies {
  public:
    explicit Replies(std::vector<Reply> replies) : mReplies(std::move(replies)) {}
    Reply next() {
        if (mReplies.empty()) return {};
        return mReplies[mNext++ % mReplies.size()];
    }

  private:
    std::vector<Reply> mReplies;
    std::atomic<size_t> mNext{0};
};

::ndk::ScopedAStatus Answer(binder_status_t status) {
    return status == STATUS_OK ? ::ndk::ScopedAStatus::ok()
                               : ::ndk::ScopedAStatus::fromStatus(status);
}

class FuzzCallback : public BnTPCallback {
  public:
    FuzzCallback(ZvTouchscreen* service, std::vector<Reply> replies)
        : mService(service), mReplies(std::move(replies)) {}
    ::ndk::ScopedAStatus onEvent(int32_t event, int32_t) override {
        FUZZ_CHECK(event != 0);
        return reply();
    }
    ::ndk::ScopedAStatus onPenFrepEvent(int32_t event, int32_t, const std::string& text) override {
        FUZZ_CHECK(event != 0);
        FUZZ_CHECK(text.size() <= TOUCHSCREEN_PEN_TEXT_SIZE &&
                   text.find('\0') == std::string::npos);
        return reply();
    }

  private:
    ::ndk::ScopedAStatus reply() {
        Reply r = mReplies.next();
        if (r.reenter) {
            int32_t out = 0;
            mService->hwTsSetCallback(nullptr, &out);
            FUZZ_CHECK(out == 1);
        }
        if (r.command) {
            int32_t out;
            mService->hwTsSnrTest(&out);
        }
        return Answer(r.status);
    }
    ZvTouchscreen* mService;
    Replies mReplies;
};

class FuzzGripCallback : public BnTPGripCallback {
  public:
    FuzzGripCallback(ZvTouchscreen* service, std::vector<Reply> replies)
        : mService(service), mReplies(std::move(replies)) {}
    ::ndk::ScopedAStatus onGripData(const std::vector<int32_t>& data) override {
        FUZZ_CHECK(data.size() == TOUCHSCREEN_GRIP_DATA_COUNT);
        Reply r = mReplies.next();
        if (r.reenter) {
            int32_t out = 0;
            mService->hwTsSetGripCallback(nullptr, &out);
            FUZZ_CHECK(out == 1);
        }
        if (r.command) {
            std::vector<int32_t> snapshot;
            bool out;
            mService->hwTsGetGripData(&snapshot, &out);
        }
        return Answer(r.status);
    }

  private:
    ZvTouchscreen* mService;
    Replies mReplies;
};

// ---- Reading the input -----------------------------------------------------------------------

int32_t Int(FuzzedDataProvider& in) {
    static const int32_t kExtremes[] = {
            0, 1, -1, INT32_MIN, INT32_MAX, INT32_MIN + 1, INT32_MAX - 1};
    if (in.ConsumeBool()) return in.PickValueInArray(kExtremes);
    return in.ConsumeIntegral<int32_t>();
}

std::string String(FuzzedDataProvider& in) {
    switch (in.ConsumeIntegralInRange<int>(0, 4)) {
        case 0:
            return "";
        case 1: {
            // Long: up to 128 KiB of one byte, perhaps NUL.
            size_t n = in.ConsumeIntegralInRange<size_t>(1, 128 * 1024);
            return std::string(n, static_cast<char>(in.ConsumeIntegral<uint8_t>()));
        }
        case 2: {
            std::string s = in.ConsumeRandomLengthString(64);
            s.insert(s.size() / 2, 1, '\0');
            return s;
        }
        default:
            return in.ConsumeRandomLengthString(256);
    }
}

void ReadScript(FuzzedDataProvider& in) {
    Script s;
    s.result = Int(in);
    switch (in.ConsumeIntegralInRange<int>(0, 2)) {
        case 0:
            s.textMode = Script::kNoText;
            break;
        case 1:
            s.textMode = Script::kBytes;
            s.bytes = in.ConsumeRandomLengthString(300);
            if (in.ConsumeBool()) s.bytes.resize(TOUCHSCREEN_COMMAND_TEXT_SIZE + 16, 'w');
            break;
        default:
            s.textMode = Script::kFill;
            s.fill = static_cast<char>(in.ConsumeIntegralInRange<int>(1, 255));
    }
    size_t n = in.ConsumeIntegralInRange<size_t>(0, 60);
    for (size_t i = 0; i < n; ++i) s.values.push_back(Int(in));
    std::lock_guard<std::mutex> lock(gDevice->lock);
    gDevice->script = std::move(s);
}

std::vector<Reply> ReadReplies(FuzzedDataProvider& in) {
    static const binder_status_t kStatuses[] = {STATUS_OK,
                                                STATUS_OK,
                                                STATUS_DEAD_OBJECT,
                                                STATUS_FAILED_TRANSACTION,
                                                STATUS_UNKNOWN_ERROR,
                                                STATUS_BAD_VALUE};
    std::vector<Reply> replies(in.ConsumeIntegralInRange<size_t>(0, 4));
    for (Reply& r : replies) {
        r.status = in.PickValueInArray(kStatuses);
        uint8_t flags = in.ConsumeIntegral<uint8_t>();
        r.reenter = (flags & 0x7) == 1;
        r.command = (flags & 0x7) == 2;
    }
    return replies;
}

// Every command, with fuzzed arguments; checks what comes back has its promised shape.
void CallCommand(ZvTouchscreen& s, FuzzedDataProvider& in) {
    int32_t i = 0;
    bool b = false;
    ITPIntString t;
    std::vector<int32_t> data(in.ConsumeIntegralInRange<size_t>(0, 80), 9);
    auto text = [&](size_t size) { FUZZ_CHECK(t.strValue.size() <= size); };
    auto snapshot = [&](size_t count) { FUZZ_CHECK(data.size() == (b ? count : 0)); };
    ::ndk::ScopedAStatus status;
    switch (in.ConsumeIntegralInRange<int>(0, 20)) {
        case 0: {
            int32_t type = Int(in);
            status = s.hwSetFeatureConfig(type, String(in), &i);
            break;
        }
        case 1:
            status = s.hwTsCalibrationTest(Int(in), &t);
            text(TOUCHSCREEN_TEST_TEXT_SIZE);
            break;
        case 2:
            status = s.hwTsCapacitanceMmiTest(&t);
            text(TOUCHSCREEN_TEST_TEXT_SIZE);
            break;
        case 3:
            status = s.hwTsCapacitanceRunningTest(Int(in), &t);
            text(TOUCHSCREEN_TEST_TEXT_SIZE);
            break;
        case 4:
            status = s.hwTsGetChipInfo(&t);
            text(TOUCHSCREEN_CHIP_INFO_SIZE);
            break;
        case 5:
            status = s.hwTsGetEasyWakeupGestureData(&data, &b);
            snapshot(TOUCHSCREEN_GESTURE_DATA_COUNT);
            break;
        case 6:
            status = s.hwTsGetGripData(&data, &b);
            snapshot(TOUCHSCREEN_GRIP_DATA_COUNT);
            break;
        case 7:
            status = s.hwTsGetRoiData(&data, &b);
            snapshot(TOUCHSCREEN_ROI_DATA_COUNT);
            break;
        case 8: {
            std::string command = String(in);
            status = s.hwTsRunCommand(command, String(in), &t);
            text(TOUCHSCREEN_COMMAND_TEXT_SIZE);
            break;
        }
        case 9:
            status = s.hwTsSetAftAlgoOrientation(Int(in), &i);
            break;
        case 10:
            status = s.hwTsSetAftAlgoState(Int(in), &i);
            break;
        case 11:
            status = s.hwTsSetAftConfig(String(in), &i);
            break;
        case 12:
            status = s.hwTsSetCoverMode(in.ConsumeBool(), &b);
            break;
        case 13: {
            bool on = in.ConsumeBool();
            int32_t x0 = Int(in), y0 = Int(in), x1 = Int(in), y1 = Int(in);
            status = s.hwTsSetCoverWindowSize(on, x0, y0, x1, y1, &b);
            break;
        }
        case 14: {
            int32_t mode = Int(in), p1 = Int(in), p2 = Int(in);
            status = s.hwTsSetDozeMode(mode, p1, p2, &b);
            break;
        }
        case 15:
            status = s.hwTsSetEasyWakeupGesture(Int(in), &b);
            break;
        case 16:
            status = s.hwTsSetEasyWakeupGestureReportEnable(in.ConsumeBool(), &b);
            break;
        case 17:
            status = s.hwTsSetGloveMode(in.ConsumeBool(), &b);
            break;
        case 18:
            status = s.hwTsSetRoiEnable(in.ConsumeBool(), &b);
            break;
        case 19:
            status = s.hwTsSnrTest(&i);
            break;
        default:
            status = s.hwTsStylusCalibrationMmiTest(&t);
            text(TOUCHSCREEN_TEST_TEXT_SIZE);
            break;
    }
    FUZZ_CHECK(status.isOk());
}

// Hands an item to a channel and waits, boundedly, until a worker took it or none is left.
void HandOut(ZvTouchscreen& s, Channel channel, Item item) {
    gDevice->queues[channel].push(std::move(item));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (!gDevice->queues[channel].allTaken() &&
           !LiveWorkers::OthersOfKind(&s, kKinds[channel], 0).empty() &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::microseconds(20));
    }
}

Item ReadItem(FuzzedDataProvider& in, bool grip) {
    Item item;
    item.result = in.ConsumeIntegralInRange<int>(0, 7) == 0 ? Int(in) : 0;
    item.write = in.ConsumeIntegralInRange<int>(0, 7) != 0;
    item.event = Int(in);
    item.value = Int(in);
    if (grip) {
        size_t n = in.ConsumeIntegralInRange<size_t>(0, 60);
        for (size_t i = 0; i < n; ++i) item.values.push_back(Int(in));
    } else {
        item.text = in.ConsumeRandomLengthString(40);
    }
    return item;
}

void Discard(const struct __android_log_message*) {}

void Once() {
    // libFuzzer takes signal 10 for itself; the service needs it to end device waits.
    struct sigaction stop = {};
    stop.sa_handler = [](int) {};
    sigemptyset(&stop.sa_mask);
    stop.sa_flags = 0;
    sigaction(SIGUSR1, &stop, nullptr);
    __android_log_set_logger(Discard);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool once = (Once(), true);
    (void)once;
    FuzzedDataProvider in(data, size);
    Device device;
    gDevice = &device;
    FillTable(device.table);
    ReadScript(in);

    auto service = ::ndk::SharedRefBase::make<ZvTouchscreen>(&device.table);
    const void* owner = service.get();
    std::shared_ptr<FuzzCallback> clients[kClients];
    std::shared_ptr<FuzzGripCallback> gripClients[kClients];
    int32_t out = 0;

    for (int op = 0; op < kMaxOps && in.remaining_bytes() > 0; ++op) {
        switch (in.ConsumeIntegralInRange<int>(0, 11)) {
            case 0:
                ReadScript(in);
                break;
            case 1:
            case 2:
                CallCommand(*service, in);
                break;
            case 3: {
                size_t i = in.ConsumeIntegralInRange<size_t>(0, kClients - 1);
                if (clients[i] == nullptr || in.ConsumeBool()) {
                    clients[i] = ::ndk::SharedRefBase::make<FuzzCallback>(service.get(),
                                                                          ReadReplies(in));
                }
                hostbinder::ScopedIncomingCall call(static_cast<pid_t>(100 + i));
                service->hwTsSetCallback(clients[i], &out);
                FUZZ_CHECK(out == 0 || out == 1);
                break;
            }
            case 4: {
                size_t i = in.ConsumeIntegralInRange<size_t>(0, kClients - 1);
                if (gripClients[i] == nullptr || in.ConsumeBool()) {
                    gripClients[i] = ::ndk::SharedRefBase::make<FuzzGripCallback>(service.get(),
                                                                                  ReadReplies(in));
                }
                service->hwTsSetGripCallback(gripClients[i], &out);
                FUZZ_CHECK(out == 0 || out == 1);
                break;
            }
            case 5:
                service->hwTsSetCallback(nullptr, &out);
                break;
            case 6:
                service->hwTsSetGripCallback(nullptr, &out);
                break;
            case 7: {
                size_t i = in.ConsumeIntegralInRange<size_t>(0, 2 * kClients - 1);
                ::ndk::SpAIBinder binder;
                if (i < kClients && clients[i] != nullptr) binder = clients[i]->asBinder();
                if (i >= kClients && gripClients[i - kClients] != nullptr) {
                    binder = gripClients[i - kClients]->asBinder();
                }
                if (binder.get() != nullptr) hostbinder::die(binder.get());
                break;
            }
            case 8:
                HandOut(*service, kTouch, ReadItem(in, false));
                break;
            case 9:
                HandOut(*service, in.ConsumeBool() ? kPen1 : kPen0, ReadItem(in, false));
                break;
            case 10:
                HandOut(*service, kGrip, ReadItem(in, true));
                break;
            default:
                device.interruptedResult = in.ConsumeBool() ? -EINTR : 0;
                break;
        }
    }

    service.reset();
    FUZZ_CHECK(LiveWorkers::CountOf(owner) == 0);
    for (auto& c : clients) {
        if (c != nullptr) FUZZ_CHECK(hostbinder::linkCount(c->asBinder().get()) == 0);
    }
    for (auto& c : gripClients) {
        if (c != nullptr) FUZZ_CHECK(hostbinder::linkCount(c->asBinder().get()) == 0);
    }
    gDevice = nullptr;
    // The workers have left the record, but their threads may still be ending: libFuzzer's leak
    // check after an input, or at exit, must not stop one that is taking itself apart.
    hostthreads::AwaitLibraryThreadsEnded(std::chrono::seconds(10));
    return 0;
}
