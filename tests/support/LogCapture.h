// Captures every line the service writes to the Android log, with its priority and tag.
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace tptest {

struct LogLine {
    int priority;
    std::string tag;
    std::string text;

    bool operator==(const LogLine& other) const {
        return priority == other.priority && tag == other.tag && text == other.text;
    }
};

// Installs itself as the log library's logger for its lifetime; one at a time.
class LogCapture {
  public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<LogLine> lines() const;
    std::vector<std::string> texts() const;
    // How many lines have exactly this text (at any priority).
    size_t count(const std::string& text) const;
    bool contains(const std::string& text) const { return count(text) != 0; }
    void clear();
    // Waits (generously) until a line with this text has been written count times.
    bool waitFor(const std::string& text, size_t count = 1) const;

  private:
    friend void LogCaptureRecord(int priority, const char* tag, const char* text);

    mutable std::mutex mLock;
    mutable std::condition_variable mChanged;
    std::vector<LogLine> mLines;
};

// All lines of a list at one priority, in order, as "P text" strings for readable diffs.
std::vector<std::string> Describe(const std::vector<LogLine>& lines);

}  // namespace tptest
