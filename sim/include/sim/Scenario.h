/*
 * Scenarios of the simulated touchscreen: the events it produces, each at a time offset from the
 * moment the scenario is started. tpctl listen --record writes what a client receives in the same
 * format, so that a capture from a device replays on the simulated device.
 *
 * The text format has one event per line:
 *
 *   # a comment; blank lines are ignored, and '#' starts a comment anywhere outside quotes
 *   0.050 touch 5                      touch event 5 (delivered through onEvent)
 *   0.100 touch 7 0                    touch event 7 with value 0, as onEvent received it
 *   0.150 pen main 3 120 "tip"         main pen (channel 0): event 3, value 120, text "tip"
 *   0.200 pen sub 4 80 eraser          sub pen (channel 1): a bare word is a text as well
 *   0.250 pen unknown 5 0 "up"         a pen event whose channel is not known, as recorded
 *                                      from onPenFrepEvent, which carries none: played on the
 *                                      main channel
 *   0.300 grip 1 2 3 4                 a grip frame: 1 to 53 ints, the rest are zero
 *
 * The offset is in seconds, a decimal with at most 6 digits after the point, at most
 * kScenarioOffsetMaxUs (604800 s, a week, tpctl's longest --duration), and the offsets never
 * decrease from one line to the next. Touch and pen event codes are non-zero ints (0 means
 * "nothing to deliver" to the service). A touch value is what the client's onEvent received, 0
 * when left out; the device's table reports a touch event without a value and the service
 * delivers every one with value 0, so the simulated device plays the event code only. A pen text
 * is at most 32 bytes, the device's text buffer (one of 32 fills it, without a NUL, as a device
 * may). A bare word holds printable ASCII only; in quotes a text may hold spaces, \" and \\
 * stand for a quote and a backslash, and \xNN (two hex digits) for any byte but NUL, which
 * would end the text. Values are ints within int32, in decimal or 0x hex, as tpctl's arguments.
 * A UTF-8 byte order mark at the start is skipped. A line holds at most kScenarioLineMax bytes
 * and a scenario kScenarioEventsMax events, so that a file that is not a scenario is rejected
 * before it fills the memory.
 */
#pragma once

#include <touchscreen.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

constexpr size_t kScenarioLineMax = 4096;      // bytes, without the newline
constexpr size_t kScenarioEventsMax = 100000;  // about 30 MB of events
// The latest offset, and the longest period of a repeated scenario: a week, in microseconds.
constexpr int64_t kScenarioOffsetMaxUs = int64_t{604800} * 1000000;

enum class EventKind { kTouch, kMainPen, kSubPen, kGrip };

// "touch", "pen main", "pen sub" or "grip".
const char* KindName(EventKind kind);

struct ScenarioEvent {
    int64_t offsetUs = 0;  // from the start of the scenario
    EventKind kind = EventKind::kTouch;
    int32_t event = 0;         // touch and pen
    int32_t value = 0;         // touch and pen
    std::string text;          // pen
    bool channelKnown = true;  // pen: false for "pen unknown" (kMainPen)
    std::array<int32_t, TOUCHSCREEN_GRIP_DATA_COUNT> grip{};  // grip
    int gripCount = 0;                                        // how many grip values the line gave
    int line = 0;  // where it came from; 0 when built in code
};

struct Scenario {
    std::vector<ScenarioEvent> events;  // in order of offset

    size_t CountOf(EventKind kind) const;
    // The offset of the last event, 0 for an empty scenario.
    int64_t LengthUs() const;
};

// Why a scenario was rejected: the 1-based line (0: the file itself) and a reason.
struct ScenarioError {
    int line = 0;
    std::string reason;
};

// Parses a whole scenario text. Returns 0, or -EINVAL with *error naming the first bad line;
// *out is only written on success.
int ParseScenario(std::string_view text, Scenario* out, ScenarioError* error);

// One line of the format, without its newline, that ParseScenario reads back as event (its line
// number aside): the offset with 6 decimals, a touch with its value, a pen text quoted and
// escaped, a grip frame without its trailing zeros. False with *reason, and *line untouched, when
// the format cannot hold the event: an offset below 0 or past kScenarioOffsetMaxUs, a pen text
// longer than TOUCHSCREEN_PEN_TEXT_SIZE bytes or with a NUL, or an event code 0.
bool FormatScenarioEvent(const ScenarioEvent& event, std::string* line, std::string* reason);

// Reads and parses a file. Returns 0, -errno when it cannot be read (error->line is 0), or
// -EINVAL for a bad line; reading stops at the first bad line. A FIFO that has nothing to read
// yet is waited for until a writer writes (or closes it); waiting, when not null, is called
// once before that wait, so that the caller can say what it waits for.
int LoadScenarioFile(const std::string& path, Scenario* out, ScenarioError* error,
                     void (*waiting)(const std::string& path) = nullptr);
// The same from an open descriptor, read to its end (or the first bad line); name is what
// messages call it. The descriptor stays open.
int LoadScenarioFd(int fd, const std::string& name, Scenario* out, ScenarioError* error);

// The built-in scenario: about two seconds with every kind of event.
const char* BuiltinScenarioText();
Scenario BuiltinScenario();

}  // namespace sim
