// The device's blocking waits as the checker calls them: each on a thread of its own, with
// poisoned outputs between guard bytes, so that a clause can bound how long it waits, send the
// thread signal 10, and see what the module wrote.
#pragma once

#include <pthread.h>
#include <touchscreen.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace modulecheck {

using Clock = std::chrono::steady_clock;

// What an output holds before a call: a value no module writes by chance.
constexpr int kPoison = 0x5a5a5a5a;
constexpr unsigned char kPoisonByte = 0x5a;
// The bytes before and after each buffer the checker hands a module.
constexpr size_t kGuardBytes = 16;
constexpr unsigned char kGuardByte = 0xa5;

// A buffer of size bytes between guard bytes, filled with fill.
class GuardedBuffer {
  public:
    GuardedBuffer(size_t size, unsigned char fill);
    unsigned char* data() { return mBytes.data() + kGuardBytes; }
    const unsigned char* data() const { return mBytes.data() + kGuardBytes; }
    size_t size() const { return mSize; }
    // "" when both guards are intact; else which were written ("2 bytes after the buffer").
    std::string Overrun() const;

  private:
    size_t mSize;
    std::vector<unsigned char> mBytes;
};

enum class WaitKind { kEvent, kPenMain, kPenSub, kGrip };

// The entry's name as touchscreen.h has it, with its arguments ("ts_get_grip_data mode 1").
const char* WaitName(WaitKind kind);

// What one call of a wait returned and wrote.
struct WaitResult {
    int result = 0;
    int error = 0;  // errno just after the call
    int event = kPoison;
    int value = kPoison;
    std::string text;       // the pen text's bytes up to its NUL, or all of them without one
    bool textEnded = true;  // a NUL within TOUCHSCREEN_PEN_TEXT_SIZE
    std::vector<int> grip;  // TOUCHSCREEN_GRIP_DATA_COUNT values
    std::string overrun;    // GuardedBuffer::Overrun of an output
    Clock::duration took{};
};

// Whether r is "nothing to deliver": event 0 of the touch or a pen wait (a grip frame is always
// something).
bool Nothing(WaitKind kind, const WaitResult& r);

// One thread that calls a wait of device on request. The thread never ends: a module may keep it
// in a wait for good, and the checker's process ends with _exit however its threads stand, so
// signalling it is always defined.
class Waiter {
  public:
    Waiter(touchscreen_device_t* device, WaitKind kind);
    Waiter(const Waiter&) = delete;
    Waiter& operator=(const Waiter&) = delete;

    // Starts one call (the previous must have returned).
    void Start();
    // Whether the call started last returned within timeout; *result is what it returned.
    bool Finish(Clock::duration timeout, WaitResult* result);
    // Sends the thread signal 10.
    void Signal();

  private:
    struct Shared;
    static void* Run(void* shared);
    std::shared_ptr<Shared> mShared;
    pthread_t mThread{};
};

// Installs the service's handler of signal 10 in this process: one that only returns, without
// SA_RESTART, so that an interrupted system call returns EINTR.
void InstallStopHandler();

}  // namespace modulecheck
