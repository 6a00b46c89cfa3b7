// listen --record: what reaches the client, written as a scenario that the host build of tpctl
// replays on the simulated device (listen --scenario).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "sim/Scenario.h"

namespace tpctl {

// Where and what a recording was made of, for its header.
struct RecordingOrigin {
    std::string instance;  // the service, as the backend names it
    int32_t version = 0;   // its interface version, 0 when it did not say
    std::string hash;      // its interface hash, "" when it did not say
    std::string kinds;     // what the listen listened to, e.g. "touch pen grip"
    std::string scenario;  // what the simulated device played; "" on a device
    std::string build;     // the build tpctl ran on (Backend::build)
    std::string chip;      // the chip information that the service gave (hwTsGetChipInfo)
};

// One recording file. Every line is written whole and at once, so that a recording cut short
// (Ctrl-C, the death of the service, a crash) is still a scenario; a write that fails part way
// (a full disk, a file size limit) is cut back to the last whole line. Not thread-safe: the sink
// calls it under its lock, which also keeps the offsets in order.
class Recording {
  public:
    Recording() = default;
    ~Recording();
    Recording(const Recording&) = delete;
    Recording& operator=(const Recording&) = delete;

    // path, or "-" for standard output. An error message, or "".
    std::string Open(const std::string& path);
    // The header comment; false when it could not be written (said on stderr).
    bool Start(const RecordingOrigin& origin);
    // Append one event as the client received it, at offsetUs from the start of the listen.
    // False once the recording has stopped: it could not be written, the event is one that a
    // scenario cannot hold, or the scenario limit is reached. The first false says why on
    // stderr; nothing is written after it.
    bool AddTouch(int64_t offsetUs, int32_t event, int32_t value);
    bool AddPen(int64_t offsetUs, int32_t event, int32_t value, const std::string& text);
    bool AddGrip(int64_t offsetUs, const std::vector<int32_t>& data);
    const std::string& name() const { return mName; }

  private:
    bool Add(const sim::ScenarioEvent& event);
    bool WriteLine(const std::string& line);
    // After a write that failed part way: cuts the file back to its last whole line. What to
    // add to the reason of the stop.
    std::string CutPartialLine();
    bool Stop(const std::string& why);

    int mFd = -1;
    bool mOwnsFd = false;
    // Where the last whole line ends, in a regular file; -1 where the output cannot be cut back
    // (a pipe, a terminal), which takes a line of a recording in one write or none.
    off_t mWholeEnd = -1;
    std::string mName;
    size_t mEvents = 0;
    bool mStopped = false;
};

}  // namespace tpctl
