// Waiting in tests for what other threads bring about: polled, with a generous time-out, so that
// a slow machine or a sanitizer build only makes a test slower, never wrong.
#pragma once

#include <chrono>
#include <thread>

namespace tptest {

// True once condition() holds; false when it still does not after 30 s.
template <typename Condition>
bool Eventually(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return condition();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace tptest
