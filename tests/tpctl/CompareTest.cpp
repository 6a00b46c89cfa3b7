// tpctl compare: the verdict of a capture against its replay, the differences it names, and the
// input it refuses.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Compare.h"
#include "TpctlFilesTest.h"
#include "sim/Scenario.h"

namespace {

using namespace tpctltest;

using CompareTest = TpctlFilesTest;

// A capture made over Android's own binder (data/README.md), replayed on the host and recorded:
// the recording holds the same events.
TEST_F(CompareTest, ACaptureMatchesTheRecordingOfItsReplay) {
    // TPCTL_DATA_DIR has to expand to a string literal, since it is joined to the file name by
    // literal concatenation.
    const std::string capture = TPCTL_DATA_DIR "/builtin-over-android-binder.txt";
    const std::string replay = Path("replay.txt");
    Ran ran = Tpctl({"listen", "--scenario", capture, "--until-done", "--record", replay});
    ASSERT_EQ(ran.status, 0) << ran.out << ran.err;

    // No --time-tolerance is given, so the replay's own timing cannot make the two differ. The
    // counts add up by kind: 11 touch + 12 pen + 11 grip = 34.
    ran = Tpctl({"compare", capture, replay});
    EXPECT_EQ(ran.status, 0) << ran.out << ran.err;
    EXPECT_EQ(ran.out, "compare: " + capture + " and " + replay +
                               " match: 34 events (touch 11, pen 12, grip 11)\n");
    EXPECT_EQ(ran.err, "") << "both sides say pen unknown, touch value 0: nothing to note";

    // The files are swapped here: a match has to hold both ways. With no differences to write, the
    // verdict is the sole JSON record, hence exactly one line.
    ran = Tpctl({"--json", "compare", replay, capture});
    EXPECT_EQ(ran.status, 0) << ran.out << ran.err;
    std::vector<Json> lines = ParseJsonLines(ran.out);
    ASSERT_EQ(lines.size(), 1u) << ran.out;
    EXPECT_EQ(lines[0]["type"].str(), "compare");
    // The value is taken from the variant as a bool, so an "ok" written as a string or a number
    // throws here instead of passing.
    EXPECT_EQ(std::get<bool>(lines[0]["ok"].v), true);
    EXPECT_EQ(lines[0]["a_events"].num(), 34);
    EXPECT_EQ(lines[0]["b_events"].num(), 34);
    EXPECT_EQ(lines[0]["differences"].num(), 0);

    // A scenario that knows its pen channels, against a recording of it, played faster.
    const std::string builtin = File("builtin.txt", sim::BuiltinScenarioText());
    const std::string fast = Path("fast.txt");
    ran = Tpctl(
            {"listen", "--scenario", builtin, "--until-done", "--speed", "4", "--record", fast});
    ASSERT_EQ(ran.status, 0) << ran.out << ran.err;
    // Played at four times the speed, the recording need not keep the scenario's times. It still
    // matches because times are left out of the comparison unless a tolerance is given.
    ran = Tpctl({"compare", builtin, fast});
    EXPECT_EQ(ran.status, 0) << ran.out << ran.err;
    EXPECT_EQ(ran.out, "compare: " + builtin + " and " + fast +
                               " match: 14 events (touch 4, pen 6, grip 4)\n");
    // One side names the pen channels and the recording does not, so compare says on stderr that
    // such pen events match either channel. It is a note: the status stays 0.
    EXPECT_NE(ran.err.find("match either channel"), std::string::npos) << ran.err;
}

// Each case writes its two texts to files, runs the command and checks the exit status, the whole
// of stdout and the note on stderr. Together the cases fix what makes two events the same, which
// events may trade places and how times count.
TEST_F(CompareTest, NamesEachDifferenceWithItsLines) {
    struct Case {
        const char* what;
        std::string a;
        std::string b;
        std::vector<std::string> options;
        // 0 for a match and 1 for differences; 2, for refused input, has a test of its own below.
        int status;
        std::vector<std::string> out;  // every line, the verdict last but for its start
        const char* note;              // on stderr, "" for none
    };
    // Order counts within a kind and not between kinds, so this matches the same three events
    // given as pen, grip, touch. Pen events of unknown channel may also swap when recorded close
    // together: 0.100020 and 0.101900 are 1.88 ms apart and may, 0.1 and 0.11 are 10 ms apart and
    // may not.
    const std::string kinds = "0.1 touch 1\n0.2 pen main 2 3 x\n0.3 grip 1 2\n";
    // A touch is known by its code: touch 1 against touch 9 is one missing and one extra, not a
    // change. A drift is B's time less A's and the offset, reported when it exceeds the tolerance:
    // 0.35 - 0.2 = 0.15 drifts at 0.1 and passes at 0.15. With --align-start the pair 0.1 and 0.6
    // sets the offset to 0.5, which leaves 0.705 - 0.2 - 0.5 = 0.005, within 0.01.
    const Case cases[] = {
            {"kinds interleaved otherwise, as workers deliver them",
             kinds,
             "0.1 pen main 2 3 x\n0.1 grip 1 2\n0.1 touch 1\n",
             {},
             0,
             {"compare: A and B match: 3 events (touch 1, pen 1, grip 1)"},
             ""},
            {"missing and extra",
             "0.1 touch 1\n0.2 touch 2\n0.3 touch 3\n",
             "0.1 touch 1\n0.3 touch 3\n0.4 touch 4\n",
             {},
             1,
             {"missing: A line 2: 0.200000 touch 2 0", "extra: B line 3: 0.400000 touch 4 0",
              "compare: A and B differ: 2 differences (1 missing, 1 extra, 0 changed, 0 drift) "
              "in 3 and 3 events"},
             ""},
            {"changed: value, text, frame; another code or channel is missing and extra",
             "0.1 touch 1\n0.2 pen main 2 3 x\n0.3 grip 1 2\n0.4 pen sub 5 6 y\n",
             "0.1 touch 9\n0.2 pen main 2 4 z\n0.3 grip 1 2 3\n0.4 pen main 5 6 y\n",
             {},
             1,
             {"missing: A line 1: 0.100000 touch 1 0", "extra: B line 1: 0.100000 touch 9 0",
              "changed (value, text): A line 2: 0.200000 pen main 2 3 \"x\"; B line 2: "
              "0.200000 pen main 2 4 \"z\"",
              "changed (frame): A line 3: 0.300000 grip 1 2; B line 3: 0.300000 grip 1 2 3",
              "missing: A line 4: 0.400000 pen sub 5 6 \"y\"",
              "extra: B line 4: 0.400000 pen main 5 6 \"y\"",
              "compare: A and B differ: 6 differences (2 missing, 2 extra, 2 changed, 0 drift) "
              "in 4 and 4 events"},
             ""},
            {"a recording's pen of no channel matches either, in the order its workers gave",
             "0.1 pen main 2 3 x\n0.101 pen sub 4 5 y\n0.2 pen main 6 0 z\n",
             "0.1 pen unknown 4 5 y\n0.1 pen unknown 2 3 x\n0.2 pen unknown 6 0 z\n",
             {},
             0,
             {"compare: A and B match: 3 events (touch 0, pen 3, grip 0)"},
             "match either channel"},
            {"and differs where its content does",
             "0.1 pen main 2 3 x\n0.101 pen sub 4 5 y\n0.2 pen main 6 0 z\n",
             "0.1 pen unknown 4 5 y\n0.1 pen unknown 2 3 w\n0.2 pen unknown 6 0 z\n",
             {},
             1,
             {"changed (text): A line 1: 0.100000 pen main 2 3 \"x\"; B line 2: 0.100000 pen "
              "unknown 2 3 \"w\"",
              "compare: A and B differ: 1 difference (0 missing, 0 extra, 1 changed, 0 drift) "
              "in 3 and 3 events"},
             "match either channel"},
            {"two recordings of one delivery: pen events due together, in either order",
             "0.100010 pen unknown 2 3 x\n0.100060 pen unknown 4 5 y\n0.2 pen unknown 6 0 z\n",
             "0.100020 pen unknown 4 5 y\n0.101900 pen unknown 2 3 x\n0.2 pen unknown 6 0 z\n",
             {},
             0,
             {"compare: A and B match: 3 events (touch 0, pen 3, grip 0)"},
             ""},
            {"but not when they were recorded apart",
             "0.1 pen unknown 2 3 x\n0.11 pen unknown 4 5 y\n",
             "0.1 pen unknown 4 5 y\n0.11 pen unknown 2 3 x\n",
             {},
             1,
             {"missing: A line 1: 0.100000 pen unknown 2 3 \"x\"",
              "extra: B line 2: 0.110000 pen unknown 2 3 \"x\"",
              "compare: A and B differ: 2 differences (1 missing, 1 extra, 0 changed, 0 drift) "
              "in 2 and 2 events"},
             ""},
            {"a touch value the service cannot deliver",
             "0.1 touch 5 9\n",
             "0.1 touch 5 0\n",
             {},
             0,
             {"compare: A and B match: 1 event (touch 1, pen 0, grip 0)"},
             "a touch value of 0 matches any value"},
            {"touch values that both sides have",
             "0.1 touch 5 9\n",
             "0.1 touch 5 3\n",
             {},
             1,
             {"changed (value): A line 1: 0.100000 touch 5 9; B line 1: 0.100000 touch 5 3",
              "compare: A and B differ: 1 difference (0 missing, 0 extra, 1 changed, 0 drift) "
              "in 1 and 1 event"},
             ""},
            {"times are not compared unless asked",
             "0.1 touch 1\n",
             "0.35 touch 1\n",
             {},
             0,
             {"compare: A and B match: 1 event (touch 1, pen 0, grip 0)"},
             ""},
            {"a drift past the tolerance",
             "0.1 touch 1\n0.2 touch 2\n",
             "0.1 touch 1\n0.35 touch 2\n",
             {"--time-tolerance", "0.1"},
             1,
             {"drift +0.150000 s: A line 2: 0.200000 touch 2 0; B line 2: 0.350000 touch 2 0",
              "compare: A and B differ: 1 difference (0 missing, 0 extra, 0 changed, 1 drift) "
              "in 2 and 2 events"},
             ""},
            {"a drift within it",
             "0.1 touch 1\n0.2 touch 2\n",
             "0.1 touch 1\n0.35 touch 2\n",
             {"--time-tolerance=0.15"},
             0,
             {"compare: A and B match: 2 events (touch 2, pen 0, grip 0), times within "
              "0.150000 s"},
             ""},
            {"a whole-file offset, found from the first matched events",
             "0.1 touch 1\n0.2 touch 2\n0.3 touch 3\n",
             "0.55 touch 9\n0.6 touch 1\n0.705 touch 2\n0.8 touch 3\n",
             {"--time-tolerance", "0.01", "--align-start"},
             1,
             {"extra: B line 1: 0.550000 touch 9 0",
              "compare: A and B differ: 1 difference (0 missing, 1 extra, 0 changed, 0 drift) in "
              "3 and 4 events, offset +0.500000 s from A to B (the first matched events "
              "aligned)"},
             ""},
            {"or given",
             "0.1 touch 1\n0.2 touch 2\n",
             "0.6 touch 1\n0.705 touch 2\n",
             {"--offset", "0.45", "--time-tolerance", "0.06"},
             0,
             {"compare: A and B match: 2 events (touch 2, pen 0, grip 0), times within 0.060000 "
              "s, offset +0.450000 s from A to B"},
             ""},
            {"a drift after the offset",
             "0.6 touch 1\n0.705 touch 2\n",
             "0.1 touch 1\n0.2 touch 2\n",
             {"--offset=-0.45", "--time-tolerance", "0.05"},
             1,
             {"drift -0.055000 s: A line 2: 0.705000 touch 2 0; B line 2: 0.200000 touch 2 0",
              "compare: A and B differ: 1 difference (0 missing, 0 extra, 0 changed, 1 drift) "
              "in 2 and 2 events, offset -0.450000 s from A to B"},
             ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args = {"compare", File("A", c.a), File("B", c.b)};
        args.insert(args.end(), c.options.begin(), c.options.end());
        Ran ran = Tpctl(args);
        EXPECT_EQ(ran.status, c.status) << ran.out << ran.err;
        std::string out = ran.out;
        // The files by their short names, as the table writes them.
        for (const char* name : {"A", "B"}) {
            const std::string path = mDir + "/" + name;
            // The search restarts from the beginning after a replacement and still ends, because
            // the one-letter name put in does not contain the path. The directory is known at run
            // time, so the expected lines could not be constants without this.
            for (size_t at; (at = out.find(path)) != std::string::npos;) {
                out.replace(at, path.size(), name);
            }
        }
        // Whole vectors are compared, so an additional, absent or reordered line fails the case as
        // much as a wrong one.
        EXPECT_EQ(Lines(out), c.out);
        // With no note expected, stderr must be completely empty. Otherwise the note is found by a
        // fragment and has to be the one line there, even when several events of a file give rise
        // to it.
        if (*c.note == '\0') {
            EXPECT_EQ(ran.err, "");
        } else {
            EXPECT_NE(ran.err.find(c.note), std::string::npos) << ran.err;
            EXPECT_EQ(Lines(ran.err).size(), 1u) << "said once: " << ran.err;
        }
    }
}

TEST_F(CompareTest, TextShowsTheFirstDifferencesAndJsonEveryOne) {
    std::string a;
    std::string b;
    // Both sides have the same codes, with values 1 and 2. As neither value is 0, which would
    // match whatever the other side has, these are 30 changed touches; the pen line added to A
    // after the loop is the 31st difference.
    for (int i = 1; i <= 30; ++i) {
        a += std::to_string(i) + " touch " + std::to_string(i) + " 1\n";
        b += std::to_string(i) + " touch " + std::to_string(i) + " 2\n";
    }
    a += "31 pen sub 1 2 x\n";
    const std::string pathA = File("a.txt", a);
    const std::string pathB = File("b.txt", b);

    Ran ran = Tpctl({"compare", pathA, pathB});
    EXPECT_EQ(ran.status, 1) << ran.out << ran.err;
    std::vector<std::string> lines = Lines(ran.out);
    // 20 differences and the verdict. ASSERT, since back() on an empty vector is undefined.
    ASSERT_EQ(lines.size(), 21u) << ran.out;
    EXPECT_EQ(lines.back(), "compare: " + pathA + " and " + pathB +
                                    " differ: 31 differences (1 missing, 0 extra, 30 changed, 0 "
                                    "drift) in 31 and 30 events; the first 20 above (--max N "
                                    "or --all for more)");

    // More of them as text, or every one.
    for (const auto& [option, lines] : std::vector<std::pair<std::vector<std::string>, size_t>>{
                 {{"--max", "3"}, 4}, {{"--max=0"}, 1}, {{"--all"}, 32}, {{"--max", "40"}, 32}}) {
        // A limit of N gives N lines and the verdict: --max 3 gives 4 and --max=0 gives 1. A limit
        // above the 31 differences, as 40, gives 32 lines, the same as --all. The name lines is
        // this loop's own binding here and hides the vector above.
        std::vector<std::string> args = {"compare", pathA, pathB};
        args.insert(args.end(), option.begin(), option.end());
        ran = Tpctl(args);
        EXPECT_EQ(ran.status, 1) << ran.out << ran.err;
        ASSERT_EQ(Lines(ran.out).size(), lines) << option[0] << "\n" << ran.out;
        // The hint about the first ones shown must be there exactly when something was held back:
        // absent at 32 lines, still present for --max=0.
        EXPECT_EQ(Lines(ran.out).back().find("the first") == std::string::npos, lines == 32)
                << ran.out;
    }

    // With the files swapped the pen event turns from missing to extra, and side a shows value 2.
    // The times are equal in both files, so even a tolerance of 0 adds no drift. --max 2 limits
    // text output and must not cut the JSON records.
    ran = Tpctl({"--json", "compare", pathB, pathA, "--time-tolerance", "0", "--max", "2"});
    EXPECT_EQ(ran.status, 1) << ran.out << ran.err;
    std::vector<Json> json = ParseJsonLines(ran.out);
    ASSERT_EQ(json.size(), 32u) << "every difference, then the outcome: " << ran.out;
    const Json& first = json[0];
    EXPECT_EQ(first["type"].str(), "difference");
    EXPECT_EQ(first["difference"].str(), "changed");
    EXPECT_EQ(first["kind"].str(), "touch");
    ASSERT_EQ(first["fields"].arr().size(), 1u);
    EXPECT_EQ(first["fields"].arr()[0].str(), "value");
    EXPECT_EQ(first["a_line"].num(), 1);
    // The time is a number of seconds in a_t, while the event's text below spells it with six
    // decimals.
    EXPECT_EQ(first["a_t"].num(), 1);
    EXPECT_EQ(first["a"].str(), "1.000000 touch 1 2");
    EXPECT_EQ(first["b"].str(), "1.000000 touch 1 1");
    const Json& verdict = json.back();
    EXPECT_EQ(verdict["type"].str(), "compare");
    EXPECT_EQ(std::get<bool>(verdict["ok"].v), false);
    EXPECT_EQ(verdict["a"].str(), pathB);
    EXPECT_EQ(verdict["differences"].num(), 31);
    EXPECT_EQ(verdict["changed"].num(), 30);
    EXPECT_EQ(verdict["extra"].num(), 1);
    EXPECT_EQ(verdict["shown"].num(), 31);
    EXPECT_EQ(json[30]["difference"].str(), "extra") << "the last of them too";
    EXPECT_EQ(json[30]["kind"].str(), "pen");
    EXPECT_EQ(verdict["time_tolerance"].num(), 0);

    // An event's record holds it as a scenario line: escaped, so ASCII whatever its text.
    ran = Tpctl({"--json", "compare", File("none.txt", ""),
                 File("pen.txt", "31 pen sub 1 2 \"\\xff\"\n")});
    // An empty file is a valid scenario of no events, so this ends with 1 for a difference and not
    // 2 for bad input.
    EXPECT_EQ(ran.status, 1) << ran.out << ran.err;
    json = ParseJsonLines(ran.out);
    ASSERT_EQ(json.size(), 2u) << ran.out;
    EXPECT_EQ(json[0]["difference"].str(), "extra");
    EXPECT_EQ(json[0]["kind"].str(), "pen");
    // An extra event has no counterpart in A, so its record leaves the key out instead of giving a
    // line of 0.
    EXPECT_FALSE(json[0].has("a_line"));
    EXPECT_EQ(json[0]["b_line"].num(), 1);
    EXPECT_EQ(json[0]["b"].str(), "31.000000 pen sub 1 2 \"\\xff\"");
}

// Refusals of arguments, files and option values share one table. Each must end with status 2,
// apart from the 1 that means differing files, and print nothing on stdout, where a script would
// look for the verdict.
TEST_F(CompareTest, BadInputIsRefusedWithStatusTwo) {
    const std::string good = File("good.txt", "0.1 touch 1\n");
    const std::string bad = File("bad.txt", "0.1 touch 1\n0.2 pen left 1 2 x\n");
    struct Case {
        std::vector<std::string> args;
        // The start of the message after "tpctl: ". It may stop short of the end, so a case needs
        // as much text as tells its refusal from the others.
        std::string said;
    };
    // The limits are tried one step past the end: times go in steps of a microsecond and a week is
    // 7 * 24 * 3600 = 604800 seconds, so 604800.000001 is the smallest value too large. --offset
    // takes negative values too, hence its lower limit of -604800. Where an option is under test
    // both files are the good one, so that the files cannot be what is refused.
    const Case cases[] = {
            {{"compare"}, "compare: it needs two files, A and B"},
            {{"compare", good}, "compare: it needs two files, A and B"},
            {{"compare", good, good, good}, "compare: unexpected argument '" + good + "'"},
            {{"compare", good, mDir + "/none.txt"}, "compare: cannot open " + mDir + "/none.txt"},
            {{"compare", good, bad}, "compare: " + bad + " line 2: bad pen channel 'left'"},
            {{"compare", good, good, "--time-tolerance", "x"},
             "compare: --time-tolerance must be a number of seconds"},
            {{"compare", good, good, "--time-tolerance"},
             "compare: --time-tolerance needs seconds"},
            {{"compare", good, good, "--time-tolerance=1", "--time-tolerance=2"},
             "compare: --time-tolerance is given twice"},
            {{"compare", good, good, "--tolerance"}, "compare: unknown option '--tolerance'"},
            {{"compare", good, good, "--mx=3"},
             "compare: unknown option '--mx=3'; did you mean --max?"},
            // The limit is named: past it the message's own rule refuses it.
            {{"compare", good, good, "--time-tolerance", "1000000000"},
             "compare: --time-tolerance must be a number of seconds from 0 to 604800 (a week, "
             "the latest time of a scenario), with at most 6 decimals, not '1000000000'"},
            {{"compare", good, good, "--time-tolerance", "604800.000001"},
             "compare: --time-tolerance must be a number of seconds from 0 to 604800"},
            {{"compare", good, good, "--time-tolerance", "1", "--offset", "-604800.000001"},
             "compare: --offset must be a number of seconds from -604800 to 604800"},
            {{"compare", good, good, "--max", "x"}, "compare: --max must be a number"},
            {{"compare", good, good, "--max", "-1"}, "compare: --max must be a number"},
            {{"compare", good, good, "--max"}, "compare: --max needs a number"},
            {{"compare", good, good, "--max", "2", "--all"}, "compare: give --max or --all once"},
            {{"compare", good, good, "--offset", "1", "--time-tolerance", "0", "--align-start"},
             "compare: give one offset"},
            {{"compare", good, good, "--offset", "1e3", "--time-tolerance", "0"},
             "compare: --offset must be a number of seconds"},
            {{"compare", good, good, "--align-start"},
             "compare: --align-start needs --time-tolerance"},
            {{"compare", "-", "-"}, "compare: standard input can be one of the two, not both"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.said);
        Ran ran = Tpctl(c.args);
        EXPECT_EQ(ran.status, 2) << ran.out << ran.err;
        EXPECT_EQ(ran.out, "");
        // rfind with position 0 looks at the start of the string alone, so this is a starts-with
        // test and not a search.
        EXPECT_EQ(ran.err.rfind("tpctl: " + c.said, 0), 0u) << ran.err;
    }

    // Standard input is one of them.
    Streams in;
    // The good file is fed to standard input and named as the other side too. The verdict then
    // says "standard input" where it would give the path.
    in.inFile = good;
    Ran ran = Tpctl({"compare", "-", good}, in);
    EXPECT_EQ(ran.status, 0) << ran.out << ran.err;
    EXPECT_EQ(ran.out.rfind("compare: standard input and " + good + " match", 0), 0u) << ran.out;
}

}  // namespace

namespace {

// A chain runs its subcommands in order: compare reads the recording that the listen before it
// in the same run made, not what the file held when the line was parsed (or its absence).
TEST_F(CompareTest, InAChainComparesTheRecordingThatTheListenBeforeItMade) {
    // A touch of code 7, which the older recording used further down does not hold, so a match
    // proves that the new recording was read.
    const std::string scenario = File("s.txt", "0.05 touch 7\n");
    // Path gives a name without making the file. The first run therefore checks that compare's
    // file may be absent when the line is checked.
    const std::string replay = Path("replay.txt");
    // Not there yet: the listen makes it.
    Ran ran = Tpctl({"listen", "--scenario", scenario, "--until-done", "--record", replay, "--",
                     "compare", scenario, replay});
    EXPECT_EQ(ran.status, 0) << ran.out << ran.err;
    EXPECT_NE(ran.out.find("match: 1 event"), std::string::npos) << ran.out << ran.err;

    // A recording of another scenario already there: the listen replaces it before compare.
    File("replay.txt", "0.05 touch 1\n0.06 touch 2\n");
    // Reading the old content would set touch 1 and touch 2 against touch 7: one missing, two
    // extra and status 1 instead of one matched event.
    ran = Tpctl({"listen", "--scenario", scenario, "--until-done", "--record", replay, "--",
                 "compare", scenario, replay});
    EXPECT_EQ(ran.status, 0) << ran.out << ran.err;
    EXPECT_NE(ran.out.find("match: 1 event"), std::string::npos) << ran.out << ran.err;
}

// The recording under another name, or on standard input, is the same file: read once the
// listen has made it, not as it was (or was not) before the run.
TEST_F(CompareTest, InAChainTheRecordingUnderAnyNameOrOnStandardInputIsReadOnceMade) {
    const std::string scenario = File("s.txt", "0.05 touch 7\n");
    const std::string stale = "0.05 touch 1\n0.06 touch 2\n";
    struct Case {
        const char* what;
        std::string record;   // as the listen names it
        std::string compare;  // as compare names it
        bool exists;          // whether the recording is there, stale, before the run
        bool onStdin;         // compare reads it as -, from standard input
    };
    const std::string replay = Path("replay.txt");
    // The stale case's spelling goes up from the test's directory and back in through its last
    // component, so the text differs from replay while the file is the same; comparing paths as
    // text would miss it. mDir must not end in a slash, or that component would be empty.
    const Case cases[] = {
            {"another spelling, not there yet", replay, mDir + "/./replay.txt", false, false},
            {"another spelling, stale",
             mDir + "/../" + mDir.substr(mDir.rfind('/') + 1) + "/replay.txt", replay, true, false},
            {"standard input, stale", replay, "-", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes what the case before recorded, so that a case marked as not there yet starts
        // without the file. With nothing to remove the call just fails, which is ignored.
        unlink(replay.c_str());
        if (c.exists) File("replay.txt", stale);
        Streams in;
        // The same file is the listen's output and the run's standard input, so compare has to
        // take what was written during the run, not the two stale events it held at the start.
        if (c.onStdin) in.inFile = replay;
        Ran ran = Tpctl({"listen", "--scenario", scenario, "--until-done", "--record", c.record,
                         "--", "compare", scenario, c.compare},
                        in);
        EXPECT_EQ(ran.status, 0) << ran.out << ran.err;
        EXPECT_NE(ran.out.find("match: 1 event"), std::string::npos) << ran.out << ran.err;
    }

    // A listen cannot play what an earlier listen of the run records, named or on standard
    // input: it is read when the line is checked, before that listen ran.
    File("replay.txt", stale);
    Streams in;
    in.inFile = replay;
    // The second listen asks for standard input, which is the file that the first one records to.
    // The line is refused as a whole before anything plays, as status 2 and the empty stdout show.
    // The durations keep the run short if the refusal does not come.
    Ran ran = Tpctl({"listen", "--scenario", scenario, "--record", replay, "--duration", "0.1",
                     "--", "listen", "--scenario", "-", "--duration", "0.1"},
                    in);
    EXPECT_EQ(ran.status, 2) << ran.out << ran.err;
    EXPECT_EQ(ran.out, "");
    EXPECT_EQ(ran.err.rfind("tpctl: listen: --scenario - (standard input, " + replay +
                                    ") is what an earlier listen of this run records: play it "
                                    "in a run of its own\n",
                            0),
              0u)
            << ran.err;
}

}  // namespace

namespace {

using sim::EventKind;
using sim::ScenarioEvent;

// EXPECT and not ASSERT, since ASSERT returns without a value and does not compile in a function
// that returns one. After a parse error the caller goes on with whatever s holds, in a test
// already marked as failed.
sim::Scenario Parse(const std::string& text) {
    sim::Scenario s;
    sim::ScenarioError error;
    EXPECT_EQ(sim::ParseScenario(text, &s, &error), 0) << error.line << ": " << error.reason;
    return s;
}

// Whether compare may match the two: the rule it states, written here on its own.
bool SameEvent(const ScenarioEvent& a, const ScenarioEvent& b) {
    // A touch value of 0 is a wildcard on either side: 5 9 matches 5 0 but not 5 3. The relation
    // is not transitive, as 9 matches 0 and 0 matches 3, so it cannot be replaced by giving equal
    // events a common id.
    if (a.kind == EventKind::kTouch) {
        return a.event == b.event && (a.value == b.value || a.value == 0 || b.value == 0);
    }
    if (a.kind == EventKind::kGrip) return a.grip == b.grip;
    // The kind of a pen event is its channel, and it counts just where both sides know it; code,
    // value and text must be equal in any case.
    return a.event == b.event && a.value == b.value && a.text == b.text &&
           (!a.channelKnown || !b.channelKnown || a.kind == b.kind);
}

// The longest common subsequence of each kind, summed, by the plain O(N·M) table: the most
// events a minimal alignment can match. Each pen channel is a kind of its own, as compare takes
// them where both files know them; "pen unknown" is read as the main channel.
size_t CommonEvents(const sim::Scenario& a, const sim::Scenario& b) {
    size_t common = 0;
    // Aligning the kinds apart and adding the lengths is right because order between kinds does
    // not count. The split requires that a and b both know their pen channels or both do not: with
    // one side unknown, its sub events would be held against main ones. The callers below keep to
    // this.
    for (EventKind kind :
         {EventKind::kTouch, EventKind::kMainPen, EventKind::kSubPen, EventKind::kGrip}) {
        std::vector<const ScenarioEvent*> x;
        std::vector<const ScenarioEvent*> y;
        for (const ScenarioEvent& e : a.events) {
            if (e.kind == kind) x.push_back(&e);
        }
        for (const ScenarioEvent& e : b.events) {
            if (e.kind == kind) y.push_back(&e);
        }
        // One row and one column more than there are events. Index 0 stands for an empty prefix
        // and stays 0, so a kind absent from one side adds nothing to the sum.
        std::vector<std::vector<size_t>> table(x.size() + 1, std::vector<size_t>(y.size() + 1));
        for (size_t i = 1; i <= x.size(); ++i) {
            for (size_t j = 1; j <= y.size(); ++j) {
                // If the last two can match, pairing them cannot be worse: were one of them paired
                // elsewhere, the other would have to stay alone, as pairs may not cross. This
                // needs no transitivity. For touches 1 6 5 6 against 5 6 the last cell is 2.
                table[i][j] = SameEvent(*x[i - 1], *y[j - 1])
                                      ? table[i - 1][j - 1] + 1
                                      : std::max(table[i - 1][j], table[i][j - 1]);
            }
        }
        common += table[x.size()][y.size()];
    }
    return common;
}

// No value is written, which reads as 0, so these touches match on the code alone. Codes 5 and 6
// become "0.010000 touch 5" and "0.020000 touch 6", as to_string gives a double six decimals.
std::string Touches(const std::vector<int>& codes) {
    std::string text;
    for (size_t i = 0; i < codes.size(); ++i) {
        text += std::to_string(0.01 * static_cast<double>(i + 1)) + " touch " +
                std::to_string(codes[i]) + "\n";
    }
    return text;
}

// Events one a line, 10 ms apart.
std::string EventLines(const std::vector<std::string>& events) {
    std::string text;
    for (size_t i = 0; i < events.size(); ++i) {
        // The event follows the time directly, so a string passed in has to begin with its own
        // space, as those of the pen lambda below do.
        text += std::to_string(0.01 * static_cast<double>(i + 1)) + events[i] + "\n";
    }
    return text;
}

std::string ReadFile(const std::string& path) {
    // A file that cannot be opened is not reported here: the stream yields nothing and the result
    // is an empty string.
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Edits of a capture and of runs of few distinct codes, as a panel reports them: a pure
// insertion or removal is as many extra or missing events and nothing else, whatever its length.
TEST_F(CompareTest, AlignsAsDiffDoesWithTheFewestMissingAndExtra) {
    const std::string capture = ReadFile(TPCTL_DATA_DIR "/builtin-over-android-binder.txt");
    std::string ghosts = capture;
    // The ghosts go in front of an event of the same code and value, so which of the four is extra
    // is open and the case checks counts alone. The text searched for must be in the capture:
    // otherwise find gives npos and insert throws std::out_of_range.
    ghosts.insert(ghosts.find("2.051438 touch 5 0"),
                  "2.000000 touch 5 0\n2.000000 touch 5 0\n2.000000 touch 5 0\n");

    std::vector<int> fourCodes;  // 120 touches of 1 to 4, in no cycle
    uint32_t seed = 7;
    for (int i = 0; i < 120; ++i) {
        // Unsigned arithmetic wraps by definition, so the fixed seed gives the same codes on each
        // run. The code is taken from the upper half because the lowest bits of such a generator
        // repeat after a few steps. The first step gives 3429651764, shifted 52332, remainder 0
        // and so code 1.
        seed = seed * 1103515245u + 12345u;
        fourCodes.push_back(1 + static_cast<int>((seed >> 16) % 4));
    }
    std::vector<int> dropped = fourCodes;
    // Takes out indexes 50 to 59, as the end of the range is exclusive, and leaves 110 codes.
    dropped.erase(dropped.begin() + 50, dropped.begin() + 60);

    // 100 pen events, and the same with 40 of them delivered again after their first delivery.
    auto pen = [](int i) {
        // The code has period 3 and the value period 2, so the lines repeat after 6: pen(4) and
        // pen(10) are both " pen unknown 2 0 tip". With six distinct lines among 100 there are
        // many ways to pair them that are not minimal.
        return " pen unknown " + std::to_string(1 + i % 3) + " " + std::to_string(i % 2 * 60) +
               " tip";
    };
    std::vector<std::string> once;
    std::vector<std::string> twice;
    for (int i = 0; i < 100; ++i) {
        once.push_back(pen(i));
        twice.push_back(pen(i));
        // After event 69 the events 30 to 69 come once more, then 70 goes on. The second list has
        // 140 events, 40 of them extra.
        if (i == 69) {
            for (int j = 30; j < 70; ++j) twice.push_back(pen(j));
        }
    }
    // 50 touches of four codes, and the same with a storm of 100 ghost touches: of another code,
    // and of the same four.
    std::vector<int> real;
    std::vector<int> storm;
    std::vector<int> sameCodes;
    for (int i = 0; i < 50; ++i) {
        real.push_back(fourCodes[i]);
        storm.push_back(fourCodes[i]);
        sameCodes.push_back(fourCodes[i]);
        // Runs 100 times after the twentieth touch and not at all after the others. 119 - j goes
        // from 119 down to 20, so it stays within the 120 codes.
        for (int j = 0; j < (i == 19 ? 100 : 0); ++j) {
            storm.push_back(5);
            sameCodes.push_back(fourCodes[119 - j]);
        }
    }

    // The counts are those of the command's verdict. missingLines is compared only when it is not
    // empty: where equal events repeat, several alignments can be minimal and the lines are then
    // not determined.
    struct Case {
        const char* what;
        std::string a;
        std::string b;
        size_t missing;
        size_t extra;
        size_t changed;
        std::vector<int> missingLines;  // where they are known
    };
    const Case cases[] = {
            {"3 ghost touches in a capture", capture, ghosts, 0, 3, 0, {}},
            {"touches 1 6 5 6 against their last two",
             Touches({1, 6, 5, 6}),
             Touches({5, 6}),
             2,
             0,
             0,
             {1, 2}},
            {"10 consecutive of 120 touches of four codes dropped",
             Touches(fourCodes),
             Touches(dropped),
             10,
             0,
             0,
             {}},
            {"40 of 100 pen events delivered twice",
             EventLines(once),
             EventLines(twice),
             0,
             40,
             0,
             {}},
            {"a storm of 100 ghost touches", Touches(real), Touches(storm), 0, 100, 0, {}},
            {"a storm of 100 ghost touches of the same codes",
             Touches(real),
             Touches(sameCodes),
             0,
             100,
             0,
             {}},
            {"a changed value among removals",
             "0.1 touch 1 4\n0.2 touch 2 4\n0.3 touch 3 4\n0.4 touch 4 4\n",
             "0.1 touch 1 4\n0.35 touch 3 5\n",
             2,
             0,
             1,
             {2, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const sim::Scenario a = Parse(c.a);
        const sim::Scenario b = Parse(c.b);
        const size_t common = CommonEvents(a, b);
        // An event of a outside the common subsequence is either missing or one half of a change,
        // so the two add up to the rest: in the last case 2 + 1 = 4 - 1. This checks the expected
        // numbers themselves before the command runs.
        EXPECT_EQ(c.missing + c.changed, a.events.size() - common) << "the table's own count";
        EXPECT_EQ(c.extra + c.changed, b.events.size() - common) << "the table's own count";

        Ran ran = Tpctl({"--json", "compare", File("a.txt", c.a), File("b.txt", c.b)});
        EXPECT_EQ(ran.status, 1) << ran.out << ran.err;
        const std::vector<Json> json = ParseJsonLines(ran.out);
        ASSERT_FALSE(json.empty()) << ran.out << ran.err;
        const Json& verdict = json.back();
        EXPECT_EQ(verdict["missing"].num(), static_cast<double>(c.missing)) << ran.out;
        EXPECT_EQ(verdict["extra"].num(), static_cast<double>(c.extra)) << ran.out;
        EXPECT_EQ(verdict["changed"].num(), static_cast<double>(c.changed)) << ran.out;
        if (c.missingLines.empty()) continue;
        std::vector<int> lines;
        for (const Json& d : json) {
            // The list ends with the verdict, which is no difference; testing the type first keeps
            // it out.
            if (d["type"].str() == "difference" && d["difference"].str() == "missing") {
                lines.push_back(static_cast<int>(d["a_line"].num()));
            }
        }
        EXPECT_EQ(lines, c.missingLines);
    }
}

// A recording, where no pen event has a channel, against a scenario that knows them: the
// recording's events are taken on the channel that holds them, even where one channel's first
// events never came.
TEST_F(CompareTest, ARecordingsPenEventsFindTheirChannelPastMissingOnes) {
    std::string known;
    std::string recorded;
    // Main events have code 1 and values 0 to 99, sub events code 2 and values that repeat after
    // 7. The recording lacks main events 0 to 39 and so opens with 40 sub events. An aligner that
    // took unknown events for main ones would find no equal for them there.
    for (int i = 0; i < 100; ++i) {
        const std::string t = std::to_string(0.01 * (i + 1));
        const std::string main = " 1 " + std::to_string(i) + " m\n";
        const std::string sub = " 2 " + std::to_string(i % 7) + " s\n";
        known += t + " pen main" + main + t + " pen sub" + sub;
        if (i >= 40) recorded += t + " pen unknown" + main;
        recorded += t + " pen unknown" + sub;
    }
    Ran ran = Tpctl({"--json", "compare", File("a.txt", known), File("b.txt", recorded)});
    EXPECT_EQ(ran.status, 1) << ran.out << ran.err;
    const std::vector<Json> json = ParseJsonLines(ran.out);
    ASSERT_FALSE(json.empty()) << ran.out << ran.err;
    // 200 known events against 160 recorded leave exactly the 40 that were dropped. An event taken
    // on the wrong channel would raise these counts.
    EXPECT_EQ(json.back()["missing"].num(), 40) << ran.out;
    EXPECT_EQ(json.back()["extra"].num(), 0) << ran.out;
    EXPECT_EQ(json.back()["changed"].num(), 0) << ran.out;
}

// Pairs of files of few codes, values, texts and frames, edited at random: the counts are those
// of a minimal alignment, whatever the edits.
TEST_F(CompareTest, CountsAgreeWithTheLongestCommonSubsequence) {
    uint32_t seed = 12345;
    // Gives 0 to below - 1 and advances the seed, which it holds by reference. below is a divisor
    // and must not be 0.
    auto next = [&](uint32_t below) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % below;
    };
    auto event = [&](int64_t us) {
        // Adding 1000000 and cutting off the first digit pads the fraction to six places: 10000 us
        // gives 1010000, then "010000", so the line starts with 0.010000. Unpadded it would read
        // 0.10000, ten times as late.
        std::string line = std::to_string(us / 1000000) + "." +
                           std::to_string(1000000 + us % 1000000).substr(1) + " ";
        // The ranges are small so that equal events are frequent and alignments ambiguous. A touch
        // value is 0, 1 or 2, with 0 in about half the draws, which brings in the match of 0 with
        // other values.
        switch (next(4)) {
            case 0:
                return line + "touch " + std::to_string(1 + next(3)) + " " +
                       std::to_string(next(2) * (1 + next(2)));
            case 1:
                return line + "pen main " + std::to_string(1 + next(2)) + " " +
                       std::to_string(next(2)) + " t" + std::to_string(next(2));
            case 2:
                return line + "pen sub " + std::to_string(1 + next(2)) + " 0 t";
            default:
                return line + "grip " + std::to_string(next(3));
        }
    };
    for (int round = 0; round < 200; ++round) {
        std::vector<std::string> a;
        // 10 ms apart: no two pen events recorded together, which may match in either order.
        for (int i = 0, n = static_cast<int>(next(150)); i < n; ++i) a.push_back(event(i * 10000));
        std::vector<std::string> b;
        for (size_t i = 0; i < a.size(); ++i) {
            // 0 drops the event, 1 puts a ghost before it, 2 replaces it and the other seven draws
            // keep it. A ghost or a replacement may happen to equal the original, so the expected
            // counts come from the table and not from the number of edits.
            const uint32_t edit = next(10);
            if (edit == 0) continue;  // dropped
            const int64_t us = static_cast<int64_t>(i) * 10000;
            if (edit == 1) b.push_back(event(us));  // a ghost
            b.push_back(edit == 2 ? event(us) : a[i]);
        }
        std::string textA;
        std::string textB;
        for (const std::string& line : a) textA += line + "\n";
        for (const std::string& line : b) textB += line + "\n";
        // And recordings of both, where no pen event has a channel.
        for (bool recorded : {false, true}) {
            std::string x = textA;
            std::string y = textB;
            if (recorded) {
                for (std::string* text : {&x, &y}) {
                    for (const char* channel : {"pen main", "pen sub"}) {
                        // Ends because "pen unknown" contains neither name searched for. Both
                        // texts are rewritten, as CommonEvents needs the channels known on both
                        // sides or on neither.
                        for (size_t at; (at = text->find(channel)) != std::string::npos;) {
                            text->replace(at, strlen(channel), "pen unknown");
                        }
                    }
                }
            }
            SCOPED_TRACE(x + "--- against ---\n" + y);
            const sim::Scenario sa = Parse(x);
            const sim::Scenario sb = Parse(y);
            const size_t common = CommonEvents(sa, sb);
            // Called within the process instead of running the command, as there are 400
            // comparisons: 200 rounds, with channels and without.
            const tpctl::CompareCounts counts = tpctl::CountDifferences(sa, sb);
            // The common subsequence fixes the sum alone; how it splits into missing and changed
            // is not checked here.
            EXPECT_EQ(counts.missing + counts.changed, sa.events.size() - common);
            EXPECT_EQ(counts.extra + counts.changed, sb.events.size() - common);
        }
    }
}

}  // namespace

namespace {

// The headers of captures made on another build or chip (another firmware): said once, and not
// counted as a difference.
TEST_F(CompareTest, NotesCapturesOfAnotherBuildOrChip) {
    // Builds a recording with a given build and chip in its header and one touch of value 0, so
    // two of them differ in the header lines alone and a note cannot come from the events.
    auto capture = [](const std::string& build, const std::string& chip) {
        return "# Recorded by tpctl 1.2 (listen --record) on x, 2027-01-01 00:00:00 UTC.\n"
               "# Build: " +
               build +
               "\n# Service: vendor.zelvo.hardware.tp.ITouchscreen/default\n# Chip: " + chip +
               "\n0.1 touch 1 0\n";
    };
    const std::string a = File("a.txt", capture("zelvo/z1/z1:15/AP1/1:user", "zt,ZT7650,fw=1.2"));
    struct Case {
        std::string b;
        const char* note;  // "" for none
    };
    // The chip text is compared as a whole, so fw=1.2 against fw=1.3 is enough for a note. Where
    // build and chip both differ they share a single note, which quotes both sides.
    const Case cases[] = {
            {capture("zelvo/z1/z1:15/AP1/1:user", "zt,ZT7650,fw=1.2"), ""},
            {capture("zelvo/z1/z1:15/AP1/1:user", "zt,ZT7650,fw=1.3"),
             "were recorded on another chip (not a difference of events): Chip \"zt,ZT7650,"
             "fw=1.2\" and \"zt,ZT7650,fw=1.3\""},
            {capture("zelvo/z1/z1:15/AP2/7:user", "zt,ZT7650,fw=1.3"),
             "were recorded on another build and chip (not a difference of events): Build "
             "\"zelvo/z1/z1:15/AP1/1:user\" and \"zelvo/z1/z1:15/AP2/7:user\"; Chip"},
            {"0.1 touch 1\n", ""},  // a scenario, which has no header
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.b);
        const std::string b = File("b.txt", c.b);
        Ran ran = Tpctl({"compare", a, b});
        EXPECT_EQ(ran.status, 0) << ran.out << ran.err;
        EXPECT_NE(ran.out.find(" match: 1 event"), std::string::npos) << ran.out;
        if (*c.note == '\0') {
            EXPECT_EQ(ran.err, "");
            continue;
        }
        ASSERT_EQ(Lines(ran.err).size(), 1u) << "said once: " << ran.err;
        EXPECT_NE(ran.err.find(c.note), std::string::npos) << ran.err;
        ran = Tpctl({"--json", "compare", a, b});
        EXPECT_EQ(ran.status, 0) << ran.out << ran.err;
        const std::vector<Json> json = ParseJsonLines(ran.out);
        ASSERT_EQ(json.size(), 1u) << ran.out;
        // In JSON the headers have a field of their own beside a difference count of 0, so a
        // reader can tell another build or chip from differing events.
        EXPECT_EQ(json[0]["differences"].num(), 0);
        EXPECT_FALSE(json[0]["headers_differ"].arr().empty()) << ran.out;
    }
}

}  // namespace

namespace {

// What plot marks: every difference, with the events it names in the scenarios compared, and the
// verdict line that compare prints.
TEST_F(CompareTest, ScenariosCompareInMemoryAsTheCommandComparesThem) {
    std::string textA;
    // 30 touches of one code at 0.10 to 0.39, of which B has one: 29 are missing, whichever of
    // them is matched.
    for (int i = 0; i < 30; ++i) textA += "0." + std::to_string(10 + i) + " touch 1\n";
    textA += "0.50 pen main 3 10 tip\n0.60 grip 1 2\n";
    // The pen value goes from 10 to 11, a change, and the grip from 0.60 to 0.61, which is 10 ms
    // and past the 5 ms tolerance set below. The three kinds thus give three types of difference.
    const std::string textB = "0.10 touch 1\n0.50 pen main 3 11 tip\n0.61 grip 1 2\n";
    const sim::Scenario a = Parse(textA);
    const sim::Scenario b = Parse(textB);
    tpctl::CompareSettings settings;
    settings.toleranceUs = 5000;
    // The scenarios are already parsed, so the two names serve the verdict's text; no files of
    // these names have been written yet.
    const tpctl::CompareResult result = tpctl::CompareScenarios(a, b, "a.txt", "b.txt", settings);

    ASSERT_EQ(result.differences.size(), 31u) << "all of them, not the first 20";
    EXPECT_EQ(result.counts.missing, 29u);
    EXPECT_EQ(result.counts.changed, 1u);
    EXPECT_EQ(result.counts.drift, 1u);
    // The differences come as touch, pen, grip: 29 missing at 0 to 28, the change at 29, the drift
    // at 30. The pen event follows 30 touches in A and one in B, hence events 30 and 1.
    const tpctl::CompareDifference& changed = result.differences[29];
    EXPECT_EQ(changed.type, tpctl::CompareDifference::kChanged);
    // Addresses are compared, not contents: the result is usable only while a and b live and their
    // event vectors stay unchanged.
    EXPECT_EQ(changed.a, &a.events[30]) << "it points into the scenarios";
    EXPECT_EQ(changed.b, &b.events[1]);
    EXPECT_EQ(changed.fields, std::vector<std::string>{"value"});
    const tpctl::CompareDifference& drift = result.differences[30];
    EXPECT_EQ(std::string(tpctl::CompareTypeName(drift.type)), "drift");
    EXPECT_EQ(drift.a, &a.events[31]);
    EXPECT_EQ(drift.b, &b.events[2]);
    EXPECT_TRUE(drift.fields.empty());
    for (size_t i = 0; i < 29; ++i) {
        EXPECT_EQ(result.differences[i].type, tpctl::CompareDifference::kMissing);
        // A missing event has no counterpart, so b has to be checked before it is followed.
        EXPECT_EQ(result.differences[i].b, nullptr);
    }

    // The command's last line is the verdict, and what it adds of the differences it printed.
    const std::string fileA = File("a.txt", textA);
    const std::string fileB = File("b.txt", textB);
    // 0.005 s is the 5000 us of settings, so the command and the direct call work with the same
    // tolerance.
    Ran ran = Tpctl({"compare", fileA, fileB, "--time-tolerance", "0.005"});
    EXPECT_EQ(ran.status, 1) << ran.err;
    const std::vector<std::string> lines = Lines(ran.out);
    ASSERT_EQ(lines.size(), 21u) << ran.out;
    // Compared again with the file paths as names, because the verdict's text includes them. The
    // command's last line is then that text followed by its hint about the first 20.
    const tpctl::CompareResult named = tpctl::CompareScenarios(a, b, fileA, fileB, settings);
    EXPECT_EQ(lines.back(), named.verdict + "; the first 20 above (--max N or --all for more)");
}

}  // namespace
