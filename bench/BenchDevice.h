// A fast device for the benchmarks. Its synchronous operations do the least a device could (a
// result, a short text, a copy of fixed values); its three blocking channels are gates that hand
// out as many items as they were granted without any system call, and otherwise wait, as a
// driver does, until granted more or until signal 10 arrives.
//
// Two sets of gates exist: the service's workers take from set 0, and the bench's own bare
// threads, which stand for the workers in the baselines, take from set 1 (UseBareGates()).
#pragma once

#include <atomic>
#include <cstdint>

#include "touchscreen.h"

namespace tpbench {

// One blocking device channel.
class Gate {
  public:
    Gate();
    ~Gate();
    Gate(const Gate&) = delete;
    Gate& operator=(const Gate&) = delete;

    // Adds n items and wakes the waiter.
    void grant(int64_t n);
    // Takes back every item not yet taken.
    void revoke() { mBudget.store(0); }
    // Takes one item, waiting for it; false when signal 10 ended the wait. Signal 10 is blocked
    // on the calling thread outside the wait, so that a signal sent while the thread is elsewhere
    // ends its next wait at once instead of being lost.
    bool take();
    // Threads now inside the wait.
    int waiters() const { return mWaiters.load(); }
    int64_t budget() const { return mBudget.load(); }

  private:
    std::atomic<int64_t> mBudget{0};
    std::atomic<int> mWaiters{0};
    int mEventFd;
};

struct GateSet {
    Gate touch;
    Gate pen[2];
    Gate grip;
};

// The set of the service's workers (0) or of the bare threads (1).
GateSet& Gates(int set);
// Makes the calling thread take from set 1.
void UseBareGates();

// The device table; its operations reach the gates of the calling thread.
touchscreen_device_t* Device();

// What the device writes into a pen event's 32-byte text (cut at 31 bytes); "stylus" at first.
void SetPenText(const char* text);

// The text that the text diagnostics and hwTsRunCommand write.
inline constexpr const char kResultText[] = "0P-1P-2P-3P-4P-5P-6P";

}  // namespace tpbench
