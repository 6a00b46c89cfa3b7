/*
 * Checks the text form of a scenario in both directions: text parsed into events, and events
 * formatted into lines that parse back the same. Each test builds its own Scenario and
 * ScenarioError, so none depends on another having run. A parse that succeeds returns 0 and fills
 * the scenario; one that fails returns a negative errno, and the error gives the line and the
 * reason. The loaders are held to the same results for text that comes from a path or an open
 * descriptor, and the last tests apply the parser to the scenarios that are really played.
 */
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "sim/Scenario.h"

namespace {

using sim::EventKind;

TEST(ScenarioTest, ParsesEveryKindWithCommentsQuotesAndDefaults) {
    const char* text =
            "# a scenario\n"
            "\n"
            "0 touch 5\n"
            "0.15 pen main 3 -120 \"tip \\\"x\\\" \\\\ y\"   # a comment\n"
            "0.2 pen sub 4 80 eraser\r\n"
            "   \t\n"
            "1. grip 1 -2 +3\n"
            "1.000001 touch 7#no space needed\n";
    sim::Scenario scenario;
    sim::ScenarioError error;
    ASSERT_EQ(sim::ParseScenario(text, &scenario, &error), 0) << error.line << ": " << error.reason;
    ASSERT_EQ(scenario.events.size(), 5u);

    const auto& touch = scenario.events[0];
    EXPECT_EQ(touch.kind, EventKind::kTouch);
    EXPECT_EQ(touch.offsetUs, 0);
    EXPECT_EQ(touch.event, 5);
    EXPECT_EQ(touch.line, 3);

    const auto& main = scenario.events[1];
    EXPECT_EQ(main.kind, EventKind::kMainPen);
    // Offsets are kept in whole microseconds: 0.15 s is 150000.
    EXPECT_EQ(main.offsetUs, 150000);
    EXPECT_EQ(main.event, 3);
    EXPECT_EQ(main.value, -120);
    EXPECT_EQ(main.text, "tip \"x\" \\ y");

    const auto& sub = scenario.events[2];
    EXPECT_EQ(sub.kind, EventKind::kSubPen);
    // The line ends in \r\n, and the \r must not become part of the bare word.
    EXPECT_EQ(sub.text, "eraser");

    const auto& grip = scenario.events[3];
    EXPECT_EQ(grip.kind, EventKind::kGrip);
    EXPECT_EQ(grip.offsetUs, 1000000);
    // gripCount is the number of values written on the line; the rest of the array reads as zero.
    EXPECT_EQ(grip.gripCount, 3);
    EXPECT_EQ(grip.grip[0], 1);
    EXPECT_EQ(grip.grip[1], -2);
    EXPECT_EQ(grip.grip[2], 3);
    for (int i = 3; i < TOUCHSCREEN_GRIP_DATA_COUNT; ++i) EXPECT_EQ(grip.grip[i], 0) << i;

    // Six decimals reach down to one microsecond. The # right after the 7 starts a comment and
    // doesn't spoil the number.
    EXPECT_EQ(scenario.events[4].offsetUs, 1000001);
    EXPECT_EQ(scenario.events[4].event, 7);
    // The length is the offset of the last event, not the sum of the gaps or a rounded second.
    EXPECT_EQ(scenario.LengthUs(), 1000001);
    EXPECT_EQ(scenario.CountOf(EventKind::kTouch), 2u);
}

TEST(ScenarioTest, ReadsTheFormsARecordingWrites) {
    // A touch may carry a second number, its value. Hex escapes work in quotes only, with digits
    // in either case, as \xC3 and \xa9 show.
    const char* text =
            "0.05 touch 7 0\n"
            "0.06 touch 8 -3\n"
            "0.07 pen unknown 5 1 \"\\x01\\x7f\\xC3\\xa9\\\" \\\\\"\n"
            "0.08 pen sub 6 2 a\\x41\n";  // a bare word has no escapes
    sim::Scenario scenario;
    sim::ScenarioError error;
    ASSERT_EQ(sim::ParseScenario(text, &scenario, &error), 0) << error.line << ": " << error.reason;
    ASSERT_EQ(scenario.events.size(), 4u);
    EXPECT_EQ(scenario.events[0].event, 7);
    EXPECT_EQ(scenario.events[0].value, 0);
    EXPECT_EQ(scenario.events[1].value, -3);
    const auto& unknown = scenario.events[2];
    EXPECT_EQ(unknown.kind, EventKind::kMainPen) << "played on the main channel";
    // The kind alone can't tell this event from a real main pen event; channelKnown keeps the
    // difference, so that it can be written back as "unknown".
    EXPECT_FALSE(unknown.channelKnown);
    // Seven bytes: four from hex escapes, then a quote, a space and a backslash.
    EXPECT_EQ(unknown.text, "\x01\x7f\xc3\xa9\" \\");
    EXPECT_TRUE(scenario.events[3].channelKnown);
    // Still five characters, not "aA".
    EXPECT_EQ(scenario.events[3].text, "a\\x41");
}

// What FormatScenarioEvent writes, ParseScenario reads back as the same event.
TEST(ScenarioTest, AFormattedEventParsesBackAsItself) {
    // Grip values stay at their defaults here; the grip events below fill them in afterwards.
    auto make = [](int64_t offsetUs, EventKind kind, int32_t event, int32_t value,
                   std::string text = "", bool known = true) {
        sim::ScenarioEvent e;
        e.offsetUs = offsetUs;
        e.kind = kind;
        e.event = event;
        e.value = value;
        e.text = std::move(text);
        e.channelKnown = known;
        return e;
    };
    std::string every;
    // Every byte value a text can hold. 0 is left out because the format refuses it, as checked
    // further down.
    for (int c = 1; c < 256; ++c) every.push_back(static_cast<char>(c));
    // Offsets must not go down from one event to the next, here or in what is added below, since
    // the lines are parsed as one scenario and an earlier time is rejected.
    std::vector<sim::ScenarioEvent> events = {
            make(0, EventKind::kTouch, 7, 0),
            make(1, EventKind::kTouch, INT32_MIN, INT32_MAX),
            make(50000, EventKind::kMainPen, 3, -120, "tip \"q\" \\ #x"),
            make(50000, EventKind::kSubPen, 4, 0, ""),
            make(1000001, EventKind::kMainPen, 5, 1, std::string(32, '#'), false),
    };
    // A text holds at most 32 bytes, so the 255 are cut into seven pieces of 32 and one of 31.
    for (size_t at = 0; at < every.size(); at += 32) {
        events.push_back(make(2000000, EventKind::kMainPen, 6, 0, every.substr(at, 32), false));
    }
    // The latest offset allowed, so these come after all the others; the three grip events share
    // it, which the order permits.
    sim::ScenarioEvent grip = make(sim::kScenarioOffsetMaxUs, EventKind::kGrip, 0, 0);
    events.push_back(grip);  // all zero
    // push_back stored a copy, so changing grip now leaves the all-zero event as it was.
    grip.grip[0] = -1;
    grip.grip[30] = INT32_MAX;
    events.push_back(grip);  // trailing zeros
    for (int i = 0; i < TOUCHSCREEN_GRIP_DATA_COUNT; ++i) grip.grip[i] = i + 1;
    events.push_back(grip);  // full

    std::string text;
    for (const sim::ScenarioEvent& e : events) {
        std::string line;
        std::string reason;
        ASSERT_TRUE(sim::FormatScenarioEvent(e, &line, &reason)) << reason;
        // FormatScenarioEvent gives the line without its newline.
        text += line + "\n";
    }
    sim::Scenario parsed;
    sim::ScenarioError error;
    ASSERT_EQ(sim::ParseScenario(text, &parsed, &error), 0)
            << error.line << ": " << error.reason << " in:\n"
            << text;
    ASSERT_EQ(parsed.events.size(), events.size());
    // gripCount and line are not compared: make() sets neither, and both depend on how the text
    // was laid out.
    for (size_t i = 0; i < events.size(); ++i) {
        SCOPED_TRACE("event " + std::to_string(i));
        const sim::ScenarioEvent& want = events[i];
        const sim::ScenarioEvent& got = parsed.events[i];
        EXPECT_EQ(got.offsetUs, want.offsetUs);
        EXPECT_EQ(got.kind, want.kind);
        EXPECT_EQ(got.event, want.event);
        EXPECT_EQ(got.value, want.value);
        EXPECT_EQ(got.text, want.text);
        EXPECT_EQ(got.channelKnown, want.channelKnown);
        EXPECT_EQ(got.grip, want.grip);
    }
    // The offset is written with all six decimals and the touch value even when it is 0.
    EXPECT_NE(text.find("0.000000 touch 7 0\n"), std::string::npos) << text;
    EXPECT_NE(text.find(" pen unknown 5 1 \""), std::string::npos) << text;

    // What the format cannot hold is refused, not written differently.
    std::string line = "kept";
    std::string reason;
    // One byte over the limit. Each refusal from here on must also leave line alone, which the
    // last check of the test confirms for all four.
    EXPECT_FALSE(sim::FormatScenarioEvent(make(0, EventKind::kMainPen, 1, 0, std::string(33, 'a')),
                                          &line, &reason));
    EXPECT_NE(reason.find("33 bytes"), std::string::npos) << reason;
    // The length 3 is given because a std::string made from the bare literal would stop at the NUL
    // and hold just "a".
    EXPECT_FALSE(sim::FormatScenarioEvent(make(0, EventKind::kSubPen, 1, 0, std::string("a\0b", 3)),
                                          &line, &reason));
    EXPECT_NE(reason.find("NUL"), std::string::npos) << reason;
    // Event 0 stands for no event, so it can't be written as one.
    EXPECT_FALSE(sim::FormatScenarioEvent(make(0, EventKind::kTouch, 0, 0), &line, &reason));
    EXPECT_FALSE(sim::FormatScenarioEvent(
            make(sim::kScenarioOffsetMaxUs + 1, EventKind::kTouch, 1, 0), &line, &reason));
    EXPECT_NE(reason.find("past 604800 s"), std::string::npos) << reason;
    // Still the value from before the four refused calls.
    EXPECT_EQ(line, "kept");
}

// The largest values accepted: 53 grip values, both ends of an int, a 32-byte text and an offset
// of exactly a week. The rejection cases below go one step past several of these.
TEST(ScenarioTest, AcceptsTheLimits) {
    std::string grip53 = "0 grip";
    for (int i = 1; i <= 53; ++i) grip53 += " " + std::to_string(i);
    std::string text = grip53 + "\n0 pen main -2147483648 2147483647 \"" + std::string(32, 'a') +
                       "\"\n" + "604800.000000 touch 1\n";
    sim::Scenario scenario;
    sim::ScenarioError error;
    ASSERT_EQ(sim::ParseScenario(text, &scenario, &error), 0) << error.reason;
    // The values were written as 1 to 53, so the last slot holding 53 shows that none was dropped
    // or shifted.
    EXPECT_EQ(scenario.events[0].grip[52], 53);
    EXPECT_EQ(scenario.events[1].event, INT32_MIN);
    EXPECT_EQ(scenario.events[1].value, INT32_MAX);
    EXPECT_EQ(scenario.events[1].text.size(), 32u);
    EXPECT_EQ(scenario.events[2].offsetUs, sim::kScenarioOffsetMaxUs) << "a week";
}

struct BadLine {
    const char* line;
    const char* reason;  // a part of the reason given
};

TEST(ScenarioTest, RejectsABadLineWithItsNumberAndReason) {
    // One value more than a grip line takes. This string and text33 must outlive cases and stay
    // unchanged, as the table keeps only their c_str() pointers.
    std::string grip54 = "0.5 grip";
    for (int i = 0; i < 54; ++i) grip54 += " 1";
    const std::string text33 = "0.5 pen main 1 2 \"" + std::string(33, 'a') + "\"";
    // Columns in the reasons count bytes from 1: "0.5 pen main 1 2 " is 17 bytes, so what follows
    // is at column 18. The byte order mark is rejected here because it is not at the start of the
    // text. Its literal is split in two, or C++ would read the 0 of "0.5" as more digits of \xBF.
    const BadLine cases[] = {
            {"abc touch 1", "bad time offset 'abc'"},
            {"0.1234567 touch 1", "bad time offset"},
            {"-0.5 touch 1", "bad time offset"},
            {"0.5", "missing event kind"},
            {"0.5 swipe 3", "unknown event kind 'swipe'"},
            {"0.5 \"touch\" 3", "bad event kind"},
            {"0.5 touch", "touch needs an event code"},
            {"0.5 touch x", "touch event 'x' is not an int"},
            {"0.5 touch 99999999999",
             "touch event '99999999999' is out of range: an int is -2147483648 to 2147483647"},
            {"0.5 touch +-5", "touch event '+-5' is not an int"},
            {"0.5 touch 0x-5", "is not an int"},
            {"0.5 touch 0x", "is not an int"},
            {"0.5 touch 0x100000000", "is out of range"},
            {"0.5 touch 1 x", "touch value 'x' is not an int"},
            {"0.5 touch 1 -0x80000001", "touch value '-0x80000001' is out of range"},
            {"1e3 touch 1", "bad time offset '1e3'"},
            {"0x1 touch 1", "bad time offset"},
            {". touch 1", "bad time offset"},
            {"\xEF\xBB\xBF"
             "0.5 touch 1",
             "bad time offset '\\xef\\xbb\\xbf0.5'"},
            {"0.5 swi\x01pe\xff\\ 3", "unknown event kind 'swi\\x01pe\\xff\\\\'"},
            {"0.5 touch 0", "touch event 0 means no event"},
            {"0.5 touch 1 2 3", "touch takes an event code and a value at most"},
            {"0.5 pen", "pen needs a channel"},
            {"0.5 pen left 1 2 x", "bad pen channel 'left': expected main, sub or unknown"},
            {"0.5 pen \"main\" 1 2 x", "bad pen channel"},
            {"0.5 pen main 1 2", "pen needs an event code, a value and a text"},
            {"0.5 pen main 1 2 a b", "pen takes"},
            {"0.5 pen sub 0 2 a", "pen event 0 means no event"},
            {"0.5 pen sub 1 x a", "pen value 'x' is not an int"},
            {"0.5 pen main 1 2 \"open", "no closing quote"},
            {"0.5 pen main 1 2 \"a\\n\"", "backslash"},
            {"0.5 pen main 1 2 \"a\\x4\"", "two hex digits"},
            {"0.5 pen main 1 2 \"a\\x00\"", "a NUL byte would end it"},
            {"0.5 pen main 1 2 \xc3\xa9",
             "the byte 0xc3 at column 18, which is not printable ASCII (in quotes, \\xc3 writes "
             "it)"},
            {"0.5 pen main 1 2 \"ab\"c", "followed by a space"},
            {text33.c_str(), "33 bytes, at most 32"},
            {"0.5 pen main 1 2 \"a\tb\"", "the byte 0x09 at column 20, which is not printable"},
            {"0.5 pen main 1 2 \"\\x07\x07\"", "the byte 0x07 at column 23"},
            {"0.5 grip", "grip needs 1 to 53 values"},
            {grip54.c_str(), "grip has 54 values, at most 53"},
            {"0.5 grip 1 x", "grip value 2 'x' is not an int"},
            {"0.5 grip 1 2147483648", "grip value 2 '2147483648' is out of range"},
            {"0.1 touch 1", "earlier than the line before"},
            {"604800.000001 touch 1",
             "time offset '604800.000001' is past 604800 s (a week), the latest that a scenario "
             "plays"},
            {"999999999 touch 1", "time offset '999999999' is past 604800 s"},
    };
    // The case "0.1 touch 1" needs the 0.2 line ahead of it to be out of order.
    for (const BadLine& c : cases) {
        // Two good lines before it, so that the number is the line's own.
        std::string text = std::string("# header\n0.2 touch 9\n") + c.line + "\n0.9 touch 1\n";
        sim::Scenario scenario;
        // One event put in beforehand as a marker: it would be gone if the parser cleared the
        // scenario, and joined by touch 9 if it stored lines as it read them.
        scenario.events.resize(1);
        sim::ScenarioError error;
        EXPECT_EQ(sim::ParseScenario(text, &scenario, &error), -EINVAL) << c.line;
        EXPECT_EQ(error.line, 3) << c.line;
        // A search, not a comparison: a table entry may quote just the part of the reason that
        // matters.
        EXPECT_NE(error.reason.find(c.reason), std::string::npos)
                << c.line << " gave: " << error.reason;
        EXPECT_EQ(scenario.events.size(), 1u) << "a rejected scenario is not stored: " << c.line;
    }
}

TEST(ScenarioTest, TakesHexCodesShortOffsetsAndAByteOrderMark) {
    sim::Scenario scenario;
    sim::ScenarioError error;
    // Digits may be missing on one side of the point: .5 is 500000 microseconds and 5. is 5000000.
    // The sign goes before the 0x, whose x may be a capital, and -0x80000000 is the lowest int
    // exactly.
    ASSERT_EQ(sim::ParseScenario("\xEF\xBB\xBF.5 touch 0x1F\n5. grip -0x80000000 +7 0X7fffffff\n",
                                 &scenario, &error),
              0)
            << error.line << ": " << error.reason;
    ASSERT_EQ(scenario.events.size(), 2u);
    EXPECT_EQ(scenario.events[0].offsetUs, 500000);
    EXPECT_EQ(scenario.events[0].event, 0x1F);
    EXPECT_EQ(scenario.events[1].offsetUs, 5000000);
    EXPECT_EQ(scenario.events[1].grip[0], INT32_MIN);
    EXPECT_EQ(scenario.events[1].grip[1], 7);
    EXPECT_EQ(scenario.events[1].grip[2], INT32_MAX);
}

TEST(ScenarioTest, ReasonsShowUnprintableBytesEscaped) {
    // A NUL must not cut the reason short, nor any byte reach the terminal as it is.
    const char raw[] = "0.5 a\0b\x1b[2J 3\n";
    // The size is passed so that the text goes on past the NUL inside it; the 1 taken off is the
    // literal's own terminator.
    const std::string text(raw, sizeof(raw) - 1);
    sim::Scenario scenario;
    sim::ScenarioError error;
    ASSERT_EQ(sim::ParseScenario(text, &scenario, &error), -EINVAL);
    EXPECT_NE(error.reason.find("'a\\x00b\\x1b[2J'"), std::string::npos) << error.reason;
    // Where char is signed, bytes from 0x80 up are negative and fail the first comparison, so this
    // accepts printable ASCII and nothing else.
    for (char c : error.reason) EXPECT_TRUE(c >= 0x20 && c < 0x7f) << error.reason;
}

TEST(ScenarioTest, BoundsTheLengthOfALineAndTheNumberOfEvents) {
    sim::Scenario scenario;
    sim::ScenarioError error;
    // The second line is 9 bytes and 4096 spaces, 4105 in all. Spaces alone would be harmless, so
    // only its length can be what is refused.
    std::string text = "0 touch 1\n0 touch 2" + std::string(sim::kScenarioLineMax, ' ') + "\n";
    EXPECT_EQ(sim::ParseScenario(text, &scenario, &error), -EINVAL);
    EXPECT_EQ(error.line, 2);
    EXPECT_NE(error.reason.find("longer than 4096 bytes"), std::string::npos) << error.reason;

    std::string many;
    // The <= makes one event too many, 100001, and the error must name the line of that last one.
    for (size_t i = 0; i <= sim::kScenarioEventsMax; ++i) many += "0 touch 1\n";
    EXPECT_EQ(sim::ParseScenario(many, &scenario, &error), -EINVAL);
    EXPECT_EQ(error.line, static_cast<int>(sim::kScenarioEventsMax) + 1);
    EXPECT_NE(error.reason.find("more than 100000 events"), std::string::npos) << error.reason;
    // Each line is 10 bytes, so this takes off exactly one and leaves the 100000 that are allowed.
    many.resize(many.size() - 10);
    EXPECT_EQ(sim::ParseScenario(many, &scenario, &error), 0) << error.reason;

    // An endless line is rejected once it passes the limit, not read to its end.
    int zero = open("/dev/zero", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(zero, 0);
    // /dev/zero gives neither a newline nor an end of file: a loader that read all its input
    // before checking would never return.
    EXPECT_EQ(sim::LoadScenarioFd(zero, "/dev/zero", &scenario, &error), -EINVAL);
    close(zero);
    EXPECT_EQ(error.line, 1);
    EXPECT_NE(error.reason.find("longer than"), std::string::npos) << error.reason;
}

TEST(ScenarioTest, LoadsAFileOrSaysWhyNot) {
    // An array and not a pointer to the literal, because mkstemp writes the name it picked over
    // the X's.
    char path[] = "/tmp/tp_scenario_XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    const std::string text = "0.1 touch 3\n0.2 grip 4 5\n";
    ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(fd);

    sim::Scenario scenario;
    sim::ScenarioError error;
    EXPECT_EQ(sim::LoadScenarioFile(path, &scenario, &error), 0) << error.reason;
    EXPECT_EQ(scenario.events.size(), 2u);
    // With the file gone, the same path serves for the failure case below.
    unlink(path);

    EXPECT_EQ(sim::LoadScenarioFile(path, &scenario, &error), -ENOENT);
    EXPECT_EQ(error.line, 0);
    EXPECT_NE(error.reason.find(path), std::string::npos) << error.reason;
}

// Uses EXPECT and not ASSERT, so one run names every kind that is missing.
void ExpectEveryKind(const sim::Scenario& scenario) {
    for (EventKind kind :
         {EventKind::kTouch, EventKind::kMainPen, EventKind::kSubPen, EventKind::kGrip}) {
        EXPECT_GT(scenario.CountOf(kind), 0u) << sim::KindName(kind);
    }
}

TEST(ScenarioTest, BuiltinScenarioHasEveryKind) {
    sim::Scenario scenario;
    sim::ScenarioError error;
    // Text built into the program gets no check from the compiler, so a mistake in it shows up
    // here, with its line.
    ASSERT_EQ(sim::ParseScenario(sim::BuiltinScenarioText(), &scenario, &error), 0)
            << error.line << ": " << error.reason;
    ExpectEveryKind(scenario);
    // Only the number of events is compared between the ready-made scenario and the text parsed
    // here.
    EXPECT_EQ(sim::BuiltinScenario().events.size(), scenario.events.size());
}

// The file that the bring-up build installs in /vendor/etc/touchscreen/ and plays on the phone.
TEST(ScenarioTest, TheBringUpScenarioParsesWithEveryKind) {
    // An edit to that file which breaks a line, or removes the last event of some kind, fails here
    // before it gets to a phone.
    sim::Scenario scenario;
    sim::ScenarioError error;
    ASSERT_EQ(sim::LoadScenarioFile(TP_BRINGUP_SCENARIO, &scenario, &error), 0)
            << TP_BRINGUP_SCENARIO << " line " << error.line << ": " << error.reason;
    ExpectEveryKind(scenario);
}

}  // namespace
