/*
 * Routes the log library's output into whichever LogCapture is current. The constructor publishes
 * its object through a global pointer and then installs a process-wide logger function, which
 * hands each message to LogCaptureRecord to be appended and announced to waiters. Recording takes
 * the global lock first and the capture's own lock second, while queries take the capture's lock
 * alone. The destructor clears the pointer but leaves the logger installed, so later messages are
 * dropped.
 */
#include "support/LogCapture.h"

#include <android/log.h>

#include <algorithm>
#include <chrono>

namespace tptest {

namespace {
LogCapture* gActive = nullptr;
std::mutex gActiveLock;
}  // namespace

void LogCaptureRecord(int priority, const char* tag, const char* text) {
    // Held until the line is stored, so the destructor, which needs this lock too, cannot finish
    // while a message is being appended.
    std::lock_guard<std::mutex> active(gActiveLock);
    if (gActive == nullptr) return;
    std::lock_guard<std::mutex> lock(gActive->mLock);
    // A null tag or text becomes an empty string, since building a std::string from null is
    // undefined.
    gActive->mLines.push_back({priority, tag != nullptr ? tag : "", text != nullptr ? text : ""});
    gActive->mChanged.notify_all();
}

namespace {
void Logger(const struct __android_log_message* message) {
    LogCaptureRecord(message->priority, message->tag, message->message);
}
}  // namespace

LogCapture::LogCapture() {
    {
        std::lock_guard<std::mutex> active(gActiveLock);
        gActive = this;
    }
    __android_log_set_minimum_priority(ANDROID_LOG_VERBOSE);
    __android_log_set_logger(Logger);
}

LogCapture::~LogCapture() {
    std::lock_guard<std::mutex> active(gActiveLock);
    gActive = nullptr;
}

std::vector<LogLine> LogCapture::lines() const {
    std::lock_guard<std::mutex> lock(mLock);
    return mLines;
}

std::vector<std::string> LogCapture::texts() const {
    std::lock_guard<std::mutex> lock(mLock);
    std::vector<std::string> texts;
    for (const LogLine& line : mLines) texts.push_back(line.text);
    return texts;
}

size_t LogCapture::count(const std::string& text) const {
    std::lock_guard<std::mutex> lock(mLock);
    return std::count_if(mLines.begin(), mLines.end(),
                         [&](const LogLine& line) { return line.text == text; });
}

void LogCapture::clear() {
    std::lock_guard<std::mutex> lock(mLock);
    mLines.clear();
}

bool LogCapture::waitFor(const std::string& text, size_t wanted) const {
    std::unique_lock<std::mutex> lock(mLock);
    // Lines written before the call count too, and each wake recounts them all, so a clear()
    // during the wait starts the count again. The result is false if 30 s pass without enough
    // matches.
    return mChanged.wait_for(lock, std::chrono::seconds(30), [&] {
        return static_cast<size_t>(
                       std::count_if(mLines.begin(), mLines.end(),
                                     [&](const LogLine& l) { return l.text == text; })) >= wanted;
    });
}

std::vector<std::string> Describe(const std::vector<LogLine>& lines) {
    std::vector<std::string> out;
    for (const LogLine& line : lines) {
        out.push_back(std::to_string(line.priority) + " " + line.text);
    }
    return out;
}

}  // namespace tptest
