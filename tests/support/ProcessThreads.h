// For the end of a test that destroyed services: the process must not exit while the library's
// threads are still ending (hostthreads/LibraryThreads.h says why).
#pragma once

#include <gtest/gtest.h>
#include <hostthreads/LibraryThreads.h>

#include <chrono>

namespace tptest {

// Waits, generously, until the library's threads have ended; a failure names those left.
inline void ExpectLibraryThreadsEnded() {
    EXPECT_TRUE(hostthreads::AwaitLibraryThreadsEnded(std::chrono::seconds(30)))
            << "threads of the service still running: "
            << ::testing::PrintToString(hostthreads::LibraryThreads());
}

}  // namespace tptest
