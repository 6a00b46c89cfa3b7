// A fake touchscreen device: plain data and free functions that reach the state of the running
// test. Synchronous operations record their arguments and answer a scripted result, text and
// values. Blocking operations wait until the test hands them an item, and their wait ends on
// signal 10 as a real driver's does: interruptible, not restarted, and never losing a signal
// that arrives while the thread is outside the wait.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "touchscreen.h"

namespace tptest {

struct DeviceCall {
    std::string op;
    std::vector<long> ints;          // int and bool arguments in order (bools as 0 and 1)
    std::vector<std::string> texts;  // string arguments, as far as the device reads them
};

// Items for the blocking operations. result != 0 fails the call; outputs are written only when
// write is set (a device may return 0 without writing).
struct TouchItem {
    int result = 0;
    int event = 0;
    bool write = true;
};
struct PenItem {
    int result = 0;
    int event = 0;
    int value = 0;
    std::string text;  // raw bytes copied into the 32-byte buffer, a NUL added if it fits
    bool write = true;
};
struct GripItem {
    int result = 0;
    std::vector<int> values;  // written to the first values.size() slots of the frame
};

// A queue that a device wait takes from; the wait ends early on signal 10.
template <typename T>
class WaitQueue {
  public:
    WaitQueue();
    ~WaitQueue();
    void push(T item);
    // True with an item; false when signal 10 ended the wait.
    bool wait(T* item);
    // Waits (generously) until n threads are inside wait().
    bool awaitWaiters(int n);
    // Waits (generously) until n items have been taken in all and a thread waits here again:
    // with one thread taking from the queue, it has dealt with all of them.
    bool awaitTaken(size_t n);
    int interruptions() const { return mInterruptions.load(); }

  private:
    int mEventFd;
    std::mutex mLock;
    std::condition_variable mWaitersChanged;
    std::deque<T> mItems;
    int mWaiters = 0;
    size_t mTaken = 0;
    std::atomic<int> mInterruptions{0};
};

struct FakeDevice {
    FakeDevice();

    // Scripted answers of the synchronous operations.
    std::atomic<int> result{0};
    std::string text;         // raw bytes written to text buffers (cut at the buffer's size)
    std::vector<int> values;  // written to arrays (cut at the array's size)
    int onCreateResult = 0;

    // What an interrupted blocking wait returns; 0 leaves its outputs as they were.
    std::atomic<int> interruptedResult{0};

    WaitQueue<TouchItem> touch;
    WaitQueue<PenItem> pen[2];
    WaitQueue<GripItem> grip;

    std::vector<DeviceCall> calls() const;
    std::vector<DeviceCall> callsOf(const std::string& op) const;
    void record(DeviceCall call);
    size_t callCount() const;

    touchscreen_device_t table;

  private:
    mutable std::mutex mLock;
    std::vector<DeviceCall> mCalls;
};

// The fake of the running test: made anew by NewFakeDevice(), reached by the table's functions.
FakeDevice& Fake();
FakeDevice& NewFakeDevice();

}  // namespace tptest
