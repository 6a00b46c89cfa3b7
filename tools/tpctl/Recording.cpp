#include "Recording.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "Tpctl.h"
#include "tptext/Text.h"

namespace tpctl {

// Only a descriptor that Open created is closed. Standard output belongs to the process and is
// still flushed at the end of the run.
Recording::~Recording() {
    if (mOwnsFd) close(mFd);
}

std::string Recording::Open(const std::string& path) {
    if (path == "-") {
        mFd = STDOUT_FILENO;
        mName = "standard output";
        // Redirected to a file, it can be cut back too, from where its writes go: the end of
        // the file when it appends.
        struct stat st = {};
        if (fstat(mFd, &st) == 0 && S_ISREG(st.st_mode)) {
            const int flags = fcntl(mFd, F_GETFL);
            mWholeEnd =
                    flags >= 0 && (flags & O_APPEND) != 0 ? st.st_size : lseek(mFd, 0, SEEK_CUR);
        }
        return "";
    }
    mFd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (mFd < 0) {
        return "cannot create the recording " + tptext::Printable(path) + ": " + strerror(errno);
    }
    mOwnsFd = true;
    mName = path;
    // A FIFO or a device cannot be cut back; a file is cut back from its start.
    struct stat st = {};
    if (fstat(mFd, &st) == 0 && S_ISREG(st.st_mode)) mWholeEnd = 0;
    return "";
}

bool Recording::Start(const RecordingOrigin& origin) {
    char when[64] = "?";
    const time_t now = time(nullptr);
    struct tm utc = {};
    if (gmtime_r(&now, &utc) != nullptr)
        strftime(when, sizeof(when), "%Y-%m-%d %H:%M:%S UTC", &utc);
    struct utsname host = {};
    const std::string machine = uname(&host) == 0 ? tptext::Printable(host.nodename) : "?";

    std::string header = "# Recorded by tpctl " + std::string(kVersion) + " (listen --record) on " +
                         machine + ", " + when + ".\n";
    header += "# Build: " + tptext::Printable(origin.build) + "\n";
    header += "# Service: " + tptext::Printable(origin.instance) + "\n";
    header += "# Chip: " + tptext::Printable(origin.chip) + "\n";
    header += "# Interface: version " + std::to_string(origin.version) + ", hash " +
              (origin.hash.empty() ? "unknown" : tptext::Printable(origin.hash)) + "\n";
    if (!origin.scenario.empty()) {
        header += "# The simulated device played: " + tptext::Printable(origin.scenario) + "\n";
    }
    header += "# Listened to: " + origin.kinds + "\n";
    header +=
            "# One line per event as the client received it, at its time in seconds from the\n"
            "# start of the listen. onPenFrepEvent does not say a pen event's channel, so its\n"
            "# lines say \"pen unknown\", which a replay plays on the main channel.\n"
            "# Replay: tpctl listen --scenario FILE --until-done\n";
    // The header is comments only: a recording cut short after it is an empty scenario.
    header.pop_back();
    return WriteLine(header);
}

bool Recording::AddTouch(int64_t offsetUs, int32_t event, int32_t value) {
    sim::ScenarioEvent e;
    e.offsetUs = offsetUs;
    e.kind = sim::EventKind::kTouch;
    e.event = event;
    e.value = value;
    return Add(e);
}

bool Recording::AddPen(int64_t offsetUs, int32_t event, int32_t value, const std::string& text) {
    sim::ScenarioEvent e;
    e.offsetUs = offsetUs;
    // onPenFrepEvent carries no channel.
    e.kind = sim::EventKind::kMainPen;
    e.channelKnown = false;
    e.event = event;
    e.value = value;
    e.text = text;
    return Add(e);
}

bool Recording::AddGrip(int64_t offsetUs, const std::vector<int32_t>& data) {
    if (mStopped) return false;
    if (data.size() != static_cast<size_t>(TOUCHSCREEN_GRIP_DATA_COUNT)) {
        return Stop("a grip frame of " + std::to_string(data.size()) +
                    " values arrived; a scenario's frames have " +
                    std::to_string(TOUCHSCREEN_GRIP_DATA_COUNT));
    }
    sim::ScenarioEvent e;
    e.offsetUs = offsetUs;
    e.kind = sim::EventKind::kGrip;
    std::copy(data.begin(), data.end(), e.grip.begin());
    return Add(e);
}

bool Recording::Add(const sim::ScenarioEvent& event) {
    if (mStopped) return false;
    // The event that reaches the limit is still written; the next one stops the recording.
    if (mEvents >= sim::kScenarioEventsMax) {
        return Stop("it holds " + std::to_string(sim::kScenarioEventsMax) +
                    " events, the most that a scenario can");
    }
    std::string line;
    std::string reason;
    // An event that cannot be expressed ends the recording instead of being skipped, so the file
    // holds an unbroken run of events from the start.
    if (!sim::FormatScenarioEvent(event, &line, &reason)) {
        const char* kind = event.kind == sim::EventKind::kTouch  ? "touch"
                           : event.kind == sim::EventKind::kGrip ? "grip"
                                                                 : "pen";
        char at[48];
        snprintf(at, sizeof(at), "%.6f s", static_cast<double>(event.offsetUs) / 1e6);
        return Stop(std::string("a scenario cannot hold the ") + kind + " event at " + at + ": " +
                    reason);
    }
    if (!WriteLine(line)) return false;
    // Counted only after its whole line is written, so the number that Stop prints covers complete
    // lines.
    ++mEvents;
    return true;
}

bool Recording::WriteLine(const std::string& line) {
    const std::string whole = line + "\n";
    size_t done = 0;
    while (done < whole.size()) {
        ssize_t n = write(mFd, whole.data() + done, whole.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            std::string why = std::string("it cannot be written: ") + strerror(n < 0 ? errno : EIO);
            if (done > 0) why += CutPartialLine();
            return Stop(why);
        }
        done += static_cast<size_t>(n);
    }
    if (mWholeEnd >= 0) mWholeEnd += static_cast<off_t>(whole.size());
    return true;
}

std::string Recording::CutPartialLine() {
    // A part of a line would make the replay refuse the file, or read another event out of it
    // (touch 10 out of touch 1065).
    if (mWholeEnd < 0) return "; its last line is incomplete";
    // Cutting back never grows the file, so it works on a full disk and under a size limit.
    if (ftruncate(mFd, mWholeEnd) != 0) {
        return std::string("; its last line is incomplete (it could not be cut off: ") +
               strerror(errno) + ")";
    }
    return "";
}

// Returns false in every case, so that callers can return its result directly. Only the first
// reason is printed.
bool Recording::Stop(const std::string& why) {
    if (!mStopped) {
        mStopped = true;
        // What it holds so far stays a scenario that replays.
        fprintf(stderr, "tpctl: the recording %s stopped after %s: %s\n",
                tptext::Printable(mName).c_str(), Counted(mEvents, "event").c_str(), why.c_str());
    }
    return false;
}

}  // namespace tpctl
