// What the tests of the blocking reads share: a thread that makes calls one at a time, a wait
// for a condition, and the handler of the signal that ends a wait.
#pragma once

#include <pthread.h>
#include <signal.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace simtest {

using namespace std::chrono_literals;

inline constexpr auto kGenerous = 30s;

inline void NoOp(int) {}

inline void InstallHandler(int signal) {
    struct sigaction action = {};
    action.sa_handler = NoOp;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART, as the service installs it
    sigaction(signal, &action, nullptr);
}

// Waits for pred, checking it each time something of note may have happened; gives up after
// kGenerous.
inline bool Eventually(const std::function<bool()>& pred) {
    const auto deadline = std::chrono::steady_clock::now() + kGenerous;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// A thread that runs calls one after another, each when told, and reports each result.
class Caller {
  public:
    Caller() : mThread([this] { Loop(); }) {}
    ~Caller() {
        {
            std::lock_guard<std::mutex> lock(mLock);
            mQuit = true;
        }
        mChanged.notify_all();
        // A call still in a wait is ended the way the service ends one.
        while (!Finished()) {
            pthread_kill(mThread.native_handle(), SIGUSR1);
            std::this_thread::sleep_for(5ms);
        }
        mThread.join();
    }

    void Call(std::function<int()> call) {
        std::lock_guard<std::mutex> lock(mLock);
        mCall = std::move(call);
        mHasResult = false;
        mChanged.notify_all();
    }

    // The result of the last call; false if it has not returned in kGenerous.
    bool Result(int* result) {
        std::unique_lock<std::mutex> lock(mLock);
        if (!mChanged.wait_for(lock, kGenerous, [&] { return mHasResult; })) return false;
        *result = mResult;
        return true;
    }

    void Signal(int signal) { pthread_kill(mThread.native_handle(), signal); }

  private:
    bool Finished() {
        std::lock_guard<std::mutex> lock(mLock);
        return mFinished;
    }

    void Loop() {
        std::unique_lock<std::mutex> lock(mLock);
        for (;;) {
            mChanged.wait(lock, [&] { return mQuit || mCall != nullptr; });
            if (mQuit) break;
            std::function<int()> call = std::move(mCall);
            mCall = nullptr;
            lock.unlock();
            int result = call();
            lock.lock();
            mResult = result;
            mHasResult = true;
            mChanged.notify_all();
        }
        mFinished = true;
    }

    std::mutex mLock;
    std::condition_variable mChanged;
    std::function<int()> mCall;
    bool mHasResult = false;
    int mResult = 0;
    bool mQuit = false;
    bool mFinished = false;
    std::thread mThread;  // last: starts once the rest is built
};

}  // namespace simtest
