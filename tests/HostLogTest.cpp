// The host's liblog offers Android 15's logger API over Debian's library: every message reaches
// the installed logger with its fields, and loggers are replaced safely while other threads log.
#include <android/log.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tptest {
namespace {

// Logs through the public liblog calls and looks at what the installed logger function receives.
// The first test stores a copy of each message and compares it field by field; the second has four
// threads log while the main thread keeps switching between two counting loggers, then checks the
// sum. The logger and the minimum priority are process-wide, so each test sets both before it
// logs.
struct Seen {
    size_t structSize;
    int32_t bufferId;
    int32_t priority;
    std::string tag;
    bool hasFile;
    std::string message;
};

std::mutex gSeenLock;
std::vector<Seen> gSeen;

// Strings are copied because the test looks at them after the logging call has returned. A null
// tag or message is kept as an empty string.
void Keep(const struct __android_log_message* m) {
    std::lock_guard<std::mutex> lock(gSeenLock);
    gSeen.push_back({m->struct_size, m->buffer_id, m->priority, m->tag != nullptr ? m->tag : "",
                     m->file != nullptr, m->message != nullptr ? m->message : ""});
}

TEST(HostLogTest, LoggerGetsEveryFieldOfTheMessage) {
    __android_log_set_minimum_priority(ANDROID_LOG_INFO);
    __android_log_set_logger(Keep);
    __android_log_write(ANDROID_LOG_INFO, "tagA", "written");
    __android_log_buf_write(LOG_ID_SYSTEM, ANDROID_LOG_WARN, "tagB", "to the system buffer");
    __android_log_print(ANDROID_LOG_ERROR, "tagC", "printed %d", 7);
    // DEBUG lies below the INFO minimum set above, so this message must not reach the logger: four
    // calls, three entries.
    __android_log_write(ANDROID_LOG_DEBUG, "tagD", "below the minimum priority");

    // Keep takes this same lock, so nothing from here to the end of the test may log on this
    // thread, or it would deadlock.
    std::lock_guard<std::mutex> lock(gSeenLock);
    const struct {
        int32_t bufferId;
        int32_t priority;
        const char* tag;
        const char* message;
    } kWanted[] = {
            {LOG_ID_MAIN, ANDROID_LOG_INFO, "tagA", "written"},
            {LOG_ID_SYSTEM, ANDROID_LOG_WARN, "tagB", "to the system buffer"},
            {LOG_ID_MAIN, ANDROID_LOG_ERROR, "tagC", "printed 7"},
    };
    // Has to stop the test on a mismatch, since the loop below indexes kWanted by the size of
    // gSeen.
    ASSERT_EQ(gSeen.size(), std::size(kWanted));
    for (size_t i = 0; i < gSeen.size(); ++i) {
        SCOPED_TRACE(kWanted[i].message);
        EXPECT_EQ(gSeen[i].structSize, sizeof(struct __android_log_message));
        EXPECT_EQ(gSeen[i].bufferId, kWanted[i].bufferId);
        EXPECT_EQ(gSeen[i].priority, kWanted[i].priority);
        EXPECT_EQ(gSeen[i].tag, kWanted[i].tag);
        EXPECT_FALSE(gSeen[i].hasFile);
        EXPECT_EQ(gSeen[i].message, kWanted[i].message);
    }
}

std::atomic<int> gFirstCount{0};
std::atomic<int> gSecondCount{0};
// Each logger checks one half of the message, CountFirst the tag and CountSecond the text, and
// both count mismatches here.
std::atomic<int> gWrongMessages{0};

void CountFirst(const struct __android_log_message* m) {
    if (m->tag == nullptr || strcmp(m->tag, "race") != 0) gWrongMessages.fetch_add(1);
    gFirstCount.fetch_add(1);
}

void CountSecond(const struct __android_log_message* m) {
    if (m->message == nullptr || strcmp(m->message, "line") != 0) gWrongMessages.fetch_add(1);
    gSecondCount.fetch_add(1);
}

// Under ThreadSanitizer this is the check that matters: the logger is read by every logging
// thread while it is being replaced.
TEST(HostLogTest, ReplacingTheLoggerWhileThreadsLogLosesNoMessage) {
    constexpr int kThreads = 4;
    constexpr int kLinesEach = 2000;
    __android_log_set_minimum_priority(ANDROID_LOG_INFO);
    __android_log_set_logger(CountFirst);
    // Set to the full count before any thread starts; counting up as they start could let the loop
    // below see 0 and end too early.
    std::atomic<int> running{kThreads};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kLinesEach; ++i) {
                __android_log_write(ANDROID_LOG_INFO, "race", "line");
            }
            running.fetch_sub(1);
        });
    }
    for (int round = 0; running.load() > 0; ++round) {
        // Round 0 installs CountSecond because CountFirst is already in place, so the first switch
        // is a real one.
        __android_log_set_logger(round % 2 == 0 ? CountSecond : CountFirst);
        std::this_thread::yield();
    }
    for (std::thread& thread : threads) thread.join();

    // How the lines split between the loggers depends on timing, but each must be counted exactly
    // once: 4 * 2000 = 8000.
    EXPECT_EQ(gFirstCount.load() + gSecondCount.load(), kThreads * kLinesEach);
    EXPECT_EQ(gWrongMessages.load(), 0);
}

}  // namespace
}  // namespace tptest
