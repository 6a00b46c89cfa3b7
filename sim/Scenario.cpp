#include "sim/Scenario.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "tptext/Text.h"

namespace sim {

namespace {

// Plain char may be signed: a byte from 0x80 up is then negative and fails the first test, and
// where char is unsigned it fails the second.
bool IsPrintable(char c) {
    return c >= 0x20 && c <= 0x7e;
}

struct Token {
    std::string text;
    bool quoted = false;
    // The first byte written as it is that is not printable ASCII (in quotes, \xNN stands for
    // one), and its column: 1-based, in bytes; 0 for none.
    unsigned char unprintable = 0;
    size_t unprintableColumn = 0;

    void Add(char c, size_t column) {
        if (!IsPrintable(c) && unprintableColumn == 0) {
            unprintable = static_cast<unsigned char>(c);
            unprintableColumn = column;
        }
        text.push_back(c);
    }
};

// The carriage return counts as a space so that a line ending in CR LF, cut at its newline, leaves
// no stray character on its last token.
bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

// Splits one line into tokens; a '#' outside quotes ends the line. Returns false with a reason
// when a quoted token is malformed.
bool Tokenize(std::string_view line, std::vector<Token>* tokens, std::string* reason) {
    size_t i = 0;
    while (i < line.size()) {
        char c = line[i];
        if (IsSpace(c)) {
            ++i;
            continue;
        }
        if (c == '#') break;
        Token token;
        if (c == '"') {
            token.quoted = true;
            ++i;
            bool closed = false;
            while (i < line.size()) {
                char q = line[i++];
                if (q == '"') {
                    closed = true;
                    break;
                }
                if (q == '\\' && i < line.size() && line[i] == 'x') {
                    const int high = i + 1 < line.size() ? tptext::HexDigit(line[i + 1]) : -1;
                    const int low = i + 2 < line.size() ? tptext::HexDigit(line[i + 2]) : -1;
                    if (high < 0 || low < 0) {
                        *reason = "\\x in a quoted text needs two hex digits";
                        return false;
                    }
                    if (high == 0 && low == 0) {
                        *reason = "\\x00 cannot be in a text: a NUL byte would end it";
                        return false;
                    }
                    token.text.push_back(static_cast<char>(high * 16 + low));
                    i += 3;
                    continue;
                }
                if (q == '\\') {
                    if (i >= line.size() || (line[i] != '"' && line[i] != '\\')) {
                        *reason =
                                "only \\\", \\\\ and \\xNN may follow a backslash in a quoted "
                                "text";
                        return false;
                    }
                    q = line[i++];
                }
                token.Add(q, i);
            }
            if (!closed) {
                *reason = "a quoted text has no closing quote";
                return false;
            }
            if (i < line.size() && !IsSpace(line[i]) && line[i] != '#') {
                *reason = "a quoted text must be followed by a space";
                return false;
            }
        } else {
            while (i < line.size() && !IsSpace(line[i]) && line[i] != '#') {
                token.Add(line[i], i + 1);
                ++i;
            }
        }
        tokens->push_back(std::move(token));
    }
    return true;
}

// A token as messages show it: quoted, with what a terminal would not show escaped.
std::string Quote(const std::string& s) {
    return "'" + tptext::Printable(s) + "'";
}

// An int32 field; what names it in a reason, e.g. "touch event".
bool ParseInt(const Token& token, const std::string& what, int32_t* value, std::string* reason) {
    // A quoted number is refused even when its digits would parse, and gets the second reason
    // below. The first reason is for an integer that ParseInt32 turned down.
    if (!token.quoted && tptext::ParseInt32(token.text, value)) return true;
    if (!token.quoted && tptext::IsInteger(token.text)) {
        *reason = what + " " + Quote(token.text) + " is out of range: an int is " +
                  tptext::kInt32Range;
    } else {
        *reason = what + " " + Quote(token.text) + " is not an int";
    }
    return false;
}

// Seconds as "S", "S.", ".F" or "S.F" with up to 6 digits of F, into microseconds.
bool ParseOffset(const Token& token, int64_t* us) {
    return !token.quoted && tptext::ParseMicros(token.text, us);
}

// Parses the tokens of one non-empty line. Returns false with a reason.
bool ParseEvent(const std::vector<Token>& tokens, ScenarioEvent* event, std::string* reason) {
    if (!ParseOffset(tokens[0], &event->offsetUs)) {
        *reason = "bad time offset " + Quote(tokens[0].text) +
                  ": expected seconds such as 0.250 (at most 6 decimals)";
        return false;
    }
    if (event->offsetUs > kScenarioOffsetMaxUs) {
        *reason = "time offset " + Quote(tokens[0].text) + " is past " +
                  std::to_string(kScenarioOffsetMaxUs / 1000000) +
                  " s (a week), the latest that a scenario plays";
        return false;
    }
    if (tokens.size() < 2) {
        *reason = "missing event kind after the time offset (touch, pen or grip)";
        return false;
    }
    const std::string& kind = tokens[1].text;
    if (tokens[1].quoted) {
        *reason = "bad event kind " + Quote(kind) + ": expected touch, pen or grip";
        return false;
    }
    if (kind == "touch") {
        event->kind = EventKind::kTouch;
        if (tokens.size() < 3 || tokens.size() > 4) {
            *reason = tokens.size() < 3 ? "touch needs an event code"
                                        : "touch takes an event code and a value at most";
            return false;
        }
        if (!ParseInt(tokens[2], "touch event", &event->event, reason)) return false;
        if (tokens.size() == 4 && !ParseInt(tokens[3], "touch value", &event->value, reason)) {
            return false;
        }
        if (event->event == 0) {
            *reason = "touch event 0 means no event";
            return false;
        }
        return true;
    }
    if (kind == "pen") {
        if (tokens.size() < 3) {
            *reason = "pen needs a channel (main, sub or unknown)";
            return false;
        }
        const std::string& channel = tokens[2].text;
        if (tokens[2].quoted || (channel != "main" && channel != "sub" && channel != "unknown")) {
            *reason = "bad pen channel " + Quote(channel) + ": expected main, sub or unknown";
            return false;
        }
        // Not known: played on the main channel, as the one that every device has.
        event->kind = channel == "sub" ? EventKind::kSubPen : EventKind::kMainPen;
        event->channelKnown = channel != "unknown";
        if (tokens.size() != 6) {
            *reason = tokens.size() < 6 ? "pen needs an event code, a value and a text"
                                        : "pen takes a channel, an event code, a value and a text";
            return false;
        }
        if (!ParseInt(tokens[3], "pen event", &event->event, reason)) return false;
        if (event->event == 0) {
            *reason = "pen event 0 means no event";
            return false;
        }
        if (!ParseInt(tokens[4], "pen value", &event->value, reason)) return false;
        event->text = tokens[5].text;
        if (event->text.size() > static_cast<size_t>(TOUCHSCREEN_PEN_TEXT_SIZE)) {
            *reason = "pen text is " + std::to_string(event->text.size()) + " bytes, at most " +
                      std::to_string(TOUCHSCREEN_PEN_TEXT_SIZE) + " fit";
            return false;
        }
        if (tokens[5].unprintableColumn != 0) {
            char byte[8];
            snprintf(byte, sizeof(byte), "%02x", tokens[5].unprintable);
            *reason = std::string("pen text holds the byte 0x") + byte + " at column " +
                      std::to_string(tokens[5].unprintableColumn) +
                      ", which is not printable ASCII (in quotes, \\x" + byte + " writes it)";
            return false;
        }
        return true;
    }
    if (kind == "grip") {
        event->kind = EventKind::kGrip;
        size_t count = tokens.size() - 2;
        if (count == 0) {
            *reason = "grip needs 1 to " + std::to_string(TOUCHSCREEN_GRIP_DATA_COUNT) + " values";
            return false;
        }
        if (count > static_cast<size_t>(TOUCHSCREEN_GRIP_DATA_COUNT)) {
            *reason = "grip has " + std::to_string(count) + " values, at most " +
                      std::to_string(TOUCHSCREEN_GRIP_DATA_COUNT) + " fit";
            return false;
        }
        for (size_t i = 0; i < count; ++i) {
            if (!ParseInt(tokens[i + 2], "grip value " + std::to_string(i + 1), &event->grip[i],
                          reason)) {
                return false;
            }
        }
        event->gripCount = static_cast<int>(count);
        return true;
    }
    *reason = "unknown event kind " + Quote(kind) + ": expected touch, pen or grip";
    return false;
}

}  // namespace

const char* KindName(EventKind kind) {
    switch (kind) {
        case EventKind::kTouch:
            return "touch";
        case EventKind::kMainPen:
            return "pen main";
        case EventKind::kSubPen:
            return "pen sub";
        case EventKind::kGrip:
            return "grip";
    }
    return "?";
}

size_t Scenario::CountOf(EventKind kind) const {
    size_t n = 0;
    for (const ScenarioEvent& e : events) n += e.kind == kind ? 1 : 0;
    return n;
}

// Takes the last event's offset as the length, which is right for a parsed scenario because
// LineParser refuses an offset earlier than the one before it.
int64_t Scenario::LengthUs() const {
    return events.empty() ? 0 : events.back().offsetUs;
}

bool FormatScenarioEvent(const ScenarioEvent& event, std::string* line, std::string* reason) {
    if (event.offsetUs < 0) {
        *reason = "a negative time offset";
        return false;
    }
    if (event.offsetUs > kScenarioOffsetMaxUs) {
        *reason = "a time offset past " + std::to_string(kScenarioOffsetMaxUs / 1000000) +
                  " s (a week), the latest that a scenario plays";
        return false;
    }
    if (event.kind != EventKind::kGrip && event.event == 0) {
        *reason = "event code 0, which means no event";
        return false;
    }
    char number[48];
    snprintf(number, sizeof(number), "%lld.%06lld",
             static_cast<long long>(event.offsetUs / 1000000),
             static_cast<long long>(event.offsetUs % 1000000));
    std::string text = number;
    switch (event.kind) {
        case EventKind::kTouch:
            text += " touch " + std::to_string(event.event) + " " + std::to_string(event.value);
            break;
        case EventKind::kMainPen:
        case EventKind::kSubPen: {
            if (event.text.size() > static_cast<size_t>(TOUCHSCREEN_PEN_TEXT_SIZE)) {
                *reason = "a pen text of " + std::to_string(event.text.size()) +
                          " bytes; a scenario holds at most " +
                          std::to_string(TOUCHSCREEN_PEN_TEXT_SIZE);
                return false;
            }
            if (event.text.find('\0') != std::string::npos) {
                *reason = "a pen text with a NUL byte, which would end it in a scenario";
                return false;
            }
            const char* channel = !event.channelKnown                 ? "unknown"
                                  : event.kind == EventKind::kMainPen ? "main"
                                                                      : "sub";
            text += std::string(" pen ") + channel + " " + std::to_string(event.event) + " " +
                    std::to_string(event.value) + " \"";
            for (char c : event.text) {
                if (c == '"' || c == '\\') {
                    text.push_back('\\');
                    text.push_back(c);
                } else if (IsPrintable(c)) {
                    text.push_back(c);
                } else {
                    snprintf(number, sizeof(number), "\\x%02x", static_cast<unsigned char>(c));
                    text += number;
                }
            }
            text.push_back('"');
            break;
        }
        case EventKind::kGrip: {
            // The format gives at least one value; the ones left out are zero.
            int shown = TOUCHSCREEN_GRIP_DATA_COUNT;
            while (shown > 1 && event.grip[shown - 1] == 0) --shown;
            text += " grip";
            for (int i = 0; i < shown; ++i) text += " " + std::to_string(event.grip[i]);
            break;
        }
    }
    *line = std::move(text);
    return true;
}

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// Takes a scenario one line at a time, so that a file is parsed as it is read and a bad line
// ends the reading.
class LineParser {
  public:
    // The next line, without its newline. False with *error set when the line is rejected.
    bool Add(std::string_view line, ScenarioError* error) {
        // Counted before any check, and for blank and comment lines too, so that the number
        // matches the one an editor shows.
        ++mLineNumber;
        // An editor's byte order mark is not a part of the first line.
        if (mLineNumber == 1 && line.substr(0, kUtf8Bom.size()) == kUtf8Bom) {
            line.remove_prefix(kUtf8Bom.size());
        }
        if (line.size() > kScenarioLineMax) return TooLong(mLineNumber, error);
        std::vector<Token> tokens;
        std::string reason;
        ScenarioEvent event;
        event.line = mLineNumber;
        bool ok = Tokenize(line, &tokens, &reason);
        if (ok && tokens.empty()) return true;
        if (ok) ok = ParseEvent(tokens, &event, &reason);
        // Equal offsets pass: two events may be due at the same time, and they keep the order of
        // their lines. LengthUs and the playback count on offsets that do not decrease.
        if (ok && !mScenario.events.empty() && event.offsetUs < mScenario.events.back().offsetUs) {
            ok = false;
            reason = "time offset " + Quote(tokens[0].text) + " is earlier than the line before";
        }
        if (ok && mScenario.events.size() >= kScenarioEventsMax) {
            ok = false;
            reason = "more than " + std::to_string(kScenarioEventsMax) +
                     " events; a scenario holds at most that many";
        }
        if (!ok) {
            error->line = mLineNumber;
            error->reason = reason;
            return false;
        }
        mScenario.events.push_back(std::move(event));
        return true;
    }

    // Line number has grown past the limit (perhaps before its end was read).
    static bool TooLong(int number, ScenarioError* error) {
        error->line = number;
        error->reason = "the line is longer than " + std::to_string(kScenarioLineMax) +
                        " bytes (is this a scenario file?)";
        return false;
    }
    int LineNumber() const { return mLineNumber; }
    Scenario Take() { return std::move(mScenario); }

  private:
    int mLineNumber = 0;
    Scenario mScenario;
};

}  // namespace

int ParseScenario(std::string_view text, Scenario* out, ScenarioError* error) {
    LineParser parser;
    size_t start = 0;
    // With <= the piece after the last newline is parsed too, even when it is empty, and Add
    // accepts it as a blank line. An empty text thus gives an empty scenario and 0.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        if (!parser.Add(text.substr(start, end - start), error)) return -EINVAL;
        start = end + 1;
    }
    *out = parser.Take();
    return 0;
}

int LoadScenarioFd(int fd, const std::string& name, Scenario* out, ScenarioError* error) {
    error->line = 0;
    LineParser parser;
    std::string pending;  // the line read so far, without a newline yet
    char buffer[4096];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof(buffer));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // Saved first, since building the reason may change errno.
            int code = errno;
            error->line = 0;
            error->reason = "cannot read " + tptext::Printable(name) + ": " + std::strerror(code);
            return -code;
        }
        if (n == 0) break;
        std::string_view chunk(buffer, static_cast<size_t>(n));
        // A chunk may hold several lines or end in the middle of one: each pass takes one line off
        // the front, and pending carries an unfinished one over to the next read.
        for (;;) {
            size_t newline = chunk.find('\n');
            if (newline == std::string_view::npos) {
                pending.append(chunk);
                // The limit plus a byte order mark; Add checks the exact length.
                if (pending.size() > kScenarioLineMax + kUtf8Bom.size()) {
                    // Stops here so that input without a newline does not collect in memory until
                    // its end. Add has not counted this line yet, hence the + 1.
                    LineParser::TooLong(parser.LineNumber() + 1, error);
                    return -EINVAL;
                }
                break;
            }
            pending.append(chunk.substr(0, newline));
            if (!parser.Add(pending, error)) return -EINVAL;
            pending.clear();
            chunk.remove_prefix(newline + 1);
        }
    }
    // The last line may lack a newline. When it has one, pending is empty here and Add takes it as
    // a blank line.
    if (!parser.Add(pending, error)) return -EINVAL;
    *out = parser.Take();
    return 0;
}

int LoadScenarioFile(const std::string& path, Scenario* out, ScenarioError* error,
                     void (*waiting)(const std::string& path)) {
    error->line = 0;
    // Not held up by a FIFO without a writer: it is waited for below, after saying so.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        int code = errno;
        error->reason = "cannot open " + tptext::Printable(path) + ": " + std::strerror(code);
        return -code;
    }
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode)) {
        // A reader that came before any writer sees nothing until one writes or closes.
        struct pollfd pfd = {fd, POLLIN, 0};
        if (poll(&pfd, 1, 0) == 0) {
            if (waiting != nullptr) waiting(path);
            while (poll(&pfd, 1, -1) < 0 && errno == EINTR) {
            }
        }
    }
    // Blocking reads again: a writer's lines are read as it writes them, up to its close.
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    int result = LoadScenarioFd(fd, path, out, error);
    close(fd);
    return result;
}

// An edit has to follow the same rules as a file, offsets that do not go back included:
// BuiltinScenario does not look at the parse result, and a rejected line would leave it with no
// events.
const char* BuiltinScenarioText() {
    return R"(# The built-in scenario: a tap, a stroke with the main pen, an eraser pass with the
# sub pen, and grip frames as the hand settles, over about two seconds.
0.100 touch 1                  # finger down
0.250 grip 0 0 12 40 88 40 12 0 0 1
0.300 pen main 1 0 "hover"
0.400 pen main 2 180 "tip down"
0.550 touch 2                  # finger up
0.600 pen main 3 420 "tip"
0.750 pen main 4 0 "tip up"
0.800 grip 0 4 20 64 120 64 20 4 0 2
1.000 pen sub 1 60 eraser
1.150 pen sub 2 0 "eraser up"
1.300 touch 5                  # double tap
1.500 grip 0 6 30 90 160 90 30 6 0 3
1.700 touch 6                  # palm
1.900 grip 0 0 0 0 0 0 0 0 0 4
)";
}

Scenario BuiltinScenario() {
    Scenario scenario;
    ScenarioError error;
    ParseScenario(BuiltinScenarioText(), &scenario, &error);
    return scenario;
}

}  // namespace sim
