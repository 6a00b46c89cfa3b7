// tpctl as a user runs it: a subprocess, its output, and its exit status.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "TpctlFilesTest.h"
#include "sim/Scenario.h"

namespace {

using namespace tpctltest;

// Runs the tpctl binary as a subprocess and checks its stdout, stderr and exit status as a user or
// a script would see them. The scenario files that the tests write are what the simulated device
// plays, so the events to expect are known beforehand. Short runs go through Tpctl, which returns
// after the exit; a test that signals the run or closes its output holds a Process instead, and
// first waits for a line that proves how far the run has got. Text output is matched line by line,
// JSON is parsed back, and recordings are read with the simulated device's own parser. The
// statuses expected are 0 for success, 1 for a run that failed and 2 for refused input.
class TpctlTest : public TpctlFilesTest {
  protected:
    std::string Scenario(const std::string& name, const std::string& text) {
        return File(name, text);
    }

    // Events spread over a short time, with main and sub pen events told apart by their codes.
    std::string ShortScenario() {
        // Nine events: 3 touch, 4 pen and 2 grip. Several tests count on these numbers in their
        // summaries and in their totals of JSON lines, so a change here must be carried into them.
        // The first pen text, once unescaped, holds quotes and a backslash, which tests the
        // escaping on the way out.
        return Scenario("short.txt",
                        "# a short scenario\n"
                        "0.00 touch 7\n"
                        "0.02 pen main 11 120 \"tip \\\"q\\\" \\\\\"\n"
                        "0.04 grip 1 2 3\n"
                        "0.06 pen sub 21 80 eraser\n"
                        "0.08 touch 8\n"
                        "0.10 pen main 12 0 up\n"
                        "0.12 grip 4 5\n"
                        "0.14 touch 9\n"
                        "0.16 pen sub 22 0 \"sub up\"\n");
    }
};

TEST_F(TpctlTest, DemoStreamsEveryEventThenRunsTheDiagnosticsAndSnapshots) {
    Ran ran = Tpctl({"demo", "--speed", "4"});
    ASSERT_EQ(ran.status, 0) << ran.out << ran.err;
    EXPECT_EQ(ran.err, "");

    // Its sections, in order.
    std::vector<std::string> sections = Matching(ran.out, "^== ");
    // The title with the scenario comes first and the five fixed headings follow, hence the i + 1
    // below.
    ASSERT_EQ(sections.size(), 6u) << ran.out;
    EXPECT_NE(sections[0].find("built-in scenario, 14 events"), std::string::npos);
    const char* order[] = {"== modes", "== events", "== diagnostics", "== snapshots",
                           "== demo done"};
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(sections[i + 1], order[i]);

    // The time in seconds, padded with spaces inside the brackets and with three decimals. The
    // touch, pen and grip counts that follow it, 4, 6 and 4, add up to the 14 events of the title.
    const std::string stamp = R"(^\[ *[0-9]+\.[0-9]{3}\] )";
    EXPECT_EQ(Matching(ran.out, stamp + "touch  event=-?[0-9]+ value=0$").size(), 4u) << ran.out;
    EXPECT_EQ(Matching(ran.out, stamp + "pen    event=-?[0-9]+ value=-?[0-9]+ text=\".*\"$").size(),
              6u)
            << ran.out;
    EXPECT_EQ(Matching(ran.out, stamp + R"(grip   \[53\])").size(), 4u) << ran.out;
    EXPECT_EQ(
            Matching(ran.out, "^summary: touch 4/4, pen 6/6, grip 4/4 in .* s \\(stopped: done\\)$")
                    .size(),
            1u)
            << ran.out;

    for (const char* line :
         {"^glove on: ok$", "^register event callback: ok$", "^register grip callback: ok$",
          "^unregister event callback: ok$", "^unregister grip callback: ok$",
          "^chip-info: ok \"zelvo-sim,", "^capacitance-mmi-test: ok \"", "^snr-test: ok$",
          R"(^roi-data: ok \[49\]( -?[0-9]+){49}$)", R"(^grip-data: ok \[53\]( -?[0-9]+){53}$)",
          R"(^gesture-data: ok \[6\]( -?[0-9]+){6}$)", "^  glove=on$"}) {
        // One match and no more: a step that is left out fails, and so does one that runs twice.
        // Patterns such as \[49\] followed by 49 numbers also tie the length printed to the values
        // printed.
        EXPECT_EQ(Matching(ran.out, line).size(), 1u) << line << " in:\n" << ran.out;
    }
}

TEST_F(TpctlTest, ListenReceivesExactlyTheScenarioInOrder) {
    Ran ran = Tpctl({"listen", "--scenario", ShortScenario(), "--until-done"});
    ASSERT_EQ(ran.status, 0) << ran.out << ran.err;
    EXPECT_EQ(ran.err, "");

    // One worker delivers each kind, so each kind keeps its order; between kinds the order is
    // up to the scheduler.
    auto values = [&](const std::string& pattern) {
        // Gives the first group of each matching line, in the order of the output. Comparing whole
        // lists checks the order and the number of events at once.
        std::vector<std::string> got;
        const std::regex re(pattern);
        for (const std::string& line : Lines(ran.out)) {
            std::smatch m;
            if (std::regex_search(line, m, re)) got.push_back(m[1]);
        }
        return got;
    };
    EXPECT_EQ(values(R"(\] touch  event=(\S+) value=0$)"),
              (std::vector<std::string>{"7", "8", "9"}));
    // The text output has no channel, so main and sub are told apart by their codes, 11 and 12
    // against 21 and 22.
    EXPECT_EQ(values(R"(\] pen    (event=1\d .*)$)"),
              (std::vector<std::string>{R"(event=11 value=120 text="tip \"q\" \\")",
                                        R"(event=12 value=0 text="up")"}));
    EXPECT_EQ(values(R"(\] pen    (event=2\d .*)$)"),
              (std::vector<std::string>{R"(event=21 value=80 text="eraser")",
                                        R"(event=22 value=0 text="sub up")"}));
    // The text form folds the zeros at the end of a frame: 3 values and 50 zeros, or 2 values and
    // 51 zeros, make the 53 of a frame.
    EXPECT_EQ(values(R"(\] grip   (.*)$)"),
              (std::vector<std::string>{R"([53] 1 2 3 (+50 zeros))", R"([53] 4 5 (+51 zeros))"}));
    // Lines that start with a bracket are the events, 3 + 4 + 2 of them.
    EXPECT_EQ(Matching(ran.out, R"(^\[)").size(), 9u) << "nothing more: " << ran.out;
    EXPECT_EQ(Matching(ran.out, R"(^summary: touch 3/3, pen 4/4, grip 2/2 in .*\(stopped: done\)$)")
                      .size(),
              1u)
            << ran.out;
}

TEST_F(TpctlTest, JsonOutputParsesBackToWhatTheClientReceived) {
    Ran ran = Tpctl({"--json", "listen", "--scenario", ShortScenario(), "--until-done", "--",
                     "run-command", "echo", "q\"b\\s/\n\t\x01 \xc3\xa9 \xff", ",", "roi-data"});
    ASSERT_EQ(ran.status, 1) << "roi-data fails with ROI off: " << ran.out << ran.err;
    EXPECT_EQ(ran.err, "");
    std::vector<Json> lines = ParseJsonLines(ran.out);
    // One line for the listen, nine for the events, one for the summary and two for the commands
    // after it. The fixed indexes 0, 1 to 9, 10, 11 and 12 below rest on this, so it is an ASSERT.
    ASSERT_EQ(lines.size(), 1u + 9u + 1u + 2u) << ran.out;

    EXPECT_EQ(lines[0]["type"].str(), "listen");
    EXPECT_EQ(lines[0]["events"].num(), 9);

    std::vector<double> touches;
    std::vector<std::string> mainTexts;
    std::vector<std::vector<double>> grips;
    double lastT = 0;
    for (size_t i = 1; i <= 9; ++i) {
        const Json& e = lines[i];
        ASSERT_EQ(e["type"].str(), "event") << i;
        EXPECT_GE(e["t"].num(), 0);
        lastT = std::max(lastT, e["t"].num());
        const std::string kind = e["kind"].str();
        if (kind == "touch") {
            touches.push_back(e["event"].num());
        } else if (kind == "pen" && e["event"].num() < 20) {
            // Codes below 20 are the scenario's main pen events; the sub events, 21 and 22, are
            // left out.
            mainTexts.push_back(e["text"].str());
        } else if (kind == "grip") {
            std::vector<double> data;
            for (const Json& v : e["data"].arr()) data.push_back(v.num());
            grips.push_back(data);
        }
    }
    EXPECT_EQ(touches, (std::vector<double>{7, 8, 9}));
    EXPECT_EQ(mainTexts, (std::vector<std::string>{"tip \"q\" \\", "up"}));
    ASSERT_EQ(grips.size(), 2u);
    // JSON has the frame in full, without the folding of the text form, so 51 zeros must follow
    // the 4 and the 5.
    std::vector<double> second(53, 0);
    second[0] = 4;
    second[1] = 5;
    EXPECT_EQ(grips[1], second);

    const Json& summary = lines[10];
    EXPECT_EQ(summary["type"].str(), "summary");
    EXPECT_EQ(summary["touch"].num(), 3);
    EXPECT_EQ(summary["pen"].num(), 4);
    EXPECT_EQ(summary["grip"].num(), 2);
    EXPECT_EQ(summary["stopped"].str(), "done");
    // std::get throws if the value is no bool, so a missing "ok", or one written as a string,
    // fails the test as well.
    EXPECT_EQ(std::get<bool>(summary["ok"].v), true);
    EXPECT_EQ(summary["others"].num(), 0);

    const Json& echo = lines[11];
    EXPECT_EQ(echo["command"].str(), "run-command");
    EXPECT_EQ(echo["result"].num(), 0);
    // Valid UTF-8 comes through as it is; a stray byte as the replacement character, with the
    // exact bytes beside it.
    EXPECT_EQ(echo["text"].str(), "q\"b\\s/\n\t\x01 \xc3\xa9 \xef\xbf\xbd");
    // The input byte by byte: 71 22 62 5c 73 for q"b\s, then 2f 0a 09 01, then a space, c3 a9, a
    // space and the stray ff that the text cannot show.
    EXPECT_EQ(echo["text_hex"].str(),
              "7122625c73"
              "2f0a0901"
              "20c3a920ff");
    EXPECT_EQ(echo["args"].arr().size(), 2u);
    // Once one argument needs its bytes shown, there is an entry for both, so the indexes match
    // those of args. The first is plain "echo": 65 63 68 6f.
    ASSERT_EQ(echo["args_hex"].arr().size(), 2u);
    EXPECT_EQ(echo["args_hex"].arr()[0].str(), "6563686f");

    const Json& roi = lines[12];
    EXPECT_EQ(roi["command"].str(), "roi-data");
    // This command has a bool as its result, and its data is present but empty when it fails.
    EXPECT_EQ(std::get<bool>(roi["result"].v), false);
    EXPECT_EQ(std::get<bool>(roi["ok"].v), false);
    EXPECT_TRUE(roi["data"].arr().empty());

    // The character U+00FF and the byte 0xff stay apart.
    ran = Tpctl({"--json", "run-command", "echo", "\xc3\xbf", "--", "run-command", "echo", "\xff"});
    EXPECT_EQ(ran.status, 0) << ran.out << ran.err;
    lines = ParseJsonLines(ran.out);
    ASSERT_EQ(lines.size(), 2u) << ran.out;
    EXPECT_EQ(lines[0]["text"].str(), "\xc3\xbf");
    // The hex fields appear only where the text does not tell the exact bytes. The character
    // U+00FF is the valid pair c3 bf and needs none, while the lone byte ff does.
    EXPECT_FALSE(lines[0].has("text_hex"));
    EXPECT_FALSE(lines[0].has("args_hex"));
    EXPECT_EQ(lines[1]["text"].str(), "\xef\xbf\xbd");
    EXPECT_EQ(lines[1]["text_hex"].str(), "ff");
}

TEST_F(TpctlTest, StateCarriesAlongAChainWrittenWithSeparatorsOrCommas) {
    // Three ways to part subcommands are mixed here: "--", a comma as a word of its own and a
    // comma at the end of a last argument. The empty word at the end is the text that run-command
    // state takes.
    Ran ran = Tpctl({"glove", "on", "--", "cover-window", "on", "0", "0", "1080", "600", ",",
                     "doze", "1", "0", "0,", "chip-info,", "run-command", "state", ""});
    ASSERT_EQ(ran.status, 0) << ran.out << ran.err;
    // The last three lines are printed by the state command at the end of the chain, so they show
    // that the settings of the earlier steps are still in force.
    for (const char* line :
         {"^glove on: ok$", "^cover-window on 0 0 1080 600: ok$", "^doze 1 0 0: ok$",
          "^chip-info: ok \"zelvo-sim", "^run-command state \"\": ok$", "^  glove=on$",
          "^  cover_window=on 0 0 1080 600$", "^  doze=1 0 0$"}) {
        EXPECT_EQ(Matching(ran.out, line).size(), 1u) << line << " in:\n" << ran.out;
    }
}

TEST_F(TpctlTest, ArgumentsReadAsTheHelpSays) {
    // Covers on and off in other letter cases, hex, and a number with a plus sign. "a," is a text
    // and keeps its comma, which is why a "--" has to follow it.
    Ran ran = Tpctl({"glove", "TRUE,", "cover", "Off,", "gesture", "0x1F,", "doze", "+1", "0x10",
                     "0,", "run-command", "echo", "a,", "--", "run-command", "state", ""});
    ASSERT_EQ(ran.status, 0) << ran.out << ran.err;
    // Numbers come back in one form whatever way they were typed: 0x10 is shown as 16 in doze, and
    // 0x1F as 0x1f in gesture.
    for (const char* line :
         {"^glove TRUE: ok$", "^cover Off: ok$", "^run-command echo a,: ok \"a,\"$", "^  glove=on$",
          "^  cover=off$", "^  gesture=0x1f$", "^  doze=1 16 0$"}) {
        EXPECT_EQ(Matching(ran.out, line).size(), 1u) << line << " in:\n" << ran.out;
    }

    // A time with no digit before the point and an event code in hex are good in a scenario file
    // too.
    const std::string path = Scenario("one.txt", ".01 touch 0x7\n");
    ran = Tpctl({"--json", "listen", "--scenario=" + path, "--until-done"});
    ASSERT_EQ(ran.status, 0) << ran.out << ran.err;
    std::vector<Json> lines = ParseJsonLines(ran.out);
    // The listen, its one event and the summary.
    ASSERT_EQ(lines.size(), 3u) << ran.out;
    EXPECT_EQ(lines[1]["event"].num(), 7);
    // Of pen, which the scenario has none of, only the duration ends the listen.
    ran = Tpctl({"--json", "listen", "--scenario=" + path, "--pen", "--duration=.5"});
    ASSERT_EQ(ran.status, 0) << ran.out << ran.err;
    lines = ParseJsonLines(ran.out);
    // No event line between the listen and the summary: the touch was not asked for. The duration,
    // too, is written without a digit before the point.
    ASSERT_EQ(lines.size(), 2u) << ran.out;
    EXPECT_EQ(lines[1]["stopped"].str(), "duration");

    for (const char* option : {"-h", "--version"}) {
        ran = Tpctl({option});
        EXPECT_EQ(ran.status, 0) << option;
        EXPECT_NE(ran.out.find("tpctl"), std::string::npos) << option;
    }
    EXPECT_NE(Tpctl({"--help"}).out.find("-h"), std::string::npos);
}

TEST_F(TpctlTest, FailuresSayThatTheyFailedAndWhyAndSetTheExitStatus) {
    // Each kind of result: bool, int, int and text, snapshot, registration.
    Ran ran = Tpctl({"cover-window",
                     "on",
                     "0",
                     "0",
                     "1081",
                     "600",
                     "--",
                     "aft-state",
                     "4",
                     "--",
                     "gesture",
                     "65536",
                     "--",
                     "doze",
                     "3",
                     "0",
                     "0",
                     "--",
                     "feature-config",
                     "32",
                     "x",
                     "--",
                     "run-command",
                     "nope",
                     "--",
                     "roi-data",
                     "--",
                     "callback",
                     "on",
                     "--",
                     "callback",
                     "on",
                     "--",
                     "grip-callback",
                     "off",
                     "--",
                     "aft-state",
                     "2"});
    // One failed step is enough for status 1, but it does not end the chain: the last line
    // expected, aft-state 2, comes after many failures and is ok.
    EXPECT_EQ(ran.status, 1) << ran.out << ran.err;
    // The whole of stdout is compared, so an extra line fails as well. Where the result is a
    // number it stands in brackets after "failed", -22 or 1; a bool result has nothing to show
    // there.
    EXPECT_EQ(Lines(ran.out),
              (std::vector<std::string>{
                      "cover-window on 0 0 1081 600: failed: window 0 0 1081 600 is not inside "
                      "the 1080 x 2400 panel (0 <= X0 < X1 <= 1080, 0 <= Y0 < Y1 <= 2400)",
                      "aft-state 4: failed (-22): Aft state 4 is outside 0 to 3",
                      "gesture 65536: failed: gesture mask 65536 is outside 0 to 0xFFFF",
                      "doze 3 0 0: failed: doze mode 3 is outside 0 to 2",
                      "feature-config 32 x: failed (-22): feature type 32 is outside 0 to 31",
                      "run-command nope: failed (-22) \"unknown command 'nope' (try 'help')\"",
                      "roi-data: failed: ROI is off: there is ROI data only while it is on (each "
                      "tpctl run starts a new device: chain them, as in 'tpctl roi on -- "
                      "roi-data')",
                      "callback on: ok",
                      "callback on: failed (1): the event callback is already registered (by "
                      "'callback on')",
                      "grip-callback off: failed (1): no grip callback is registered",
                      "aft-state 2: ok"}));

    // JSON keeps the raw result beside ok, and the reason.
    ran = Tpctl({"--json", "aft-state", "4", "--", "glove", "on", "--", "gesture-data"});
    EXPECT_EQ(ran.status, 1) << ran.out << ran.err;
    std::vector<Json> lines = ParseJsonLines(ran.out);
    ASSERT_EQ(lines.size(), 3u) << ran.out;
    EXPECT_EQ(lines[0]["result"].num(), -22);
    EXPECT_EQ(std::get<bool>(lines[0]["ok"].v), false);
    EXPECT_EQ(lines[0]["reason"].str(), "Aft state 4 is outside 0 to 3");
    EXPECT_EQ(std::get<bool>(lines[1]["ok"].v), true);
    // The reason belongs to failures: a step that is ok has no such key.
    EXPECT_FALSE(lines[1].has("reason"));
    EXPECT_EQ(std::get<bool>(lines[2]["result"].v), false);
    // The reason names a chain that would work, since the setting made by another run would not be
    // there.
    EXPECT_NE(lines[2]["reason"].str().find("tpctl gesture-report on -- gesture-data"),
              std::string::npos)
            << ran.out;
}

TEST_F(TpctlTest, ARefusedRegistrationSaysWhoHoldsItAndEndsTheListen) {
    // The same callback is taken twice in one run. The refusal has to end the listen at once: one
    // that went on would last its 60 seconds and then print the summary that is ruled out below.
    Ran ran = Tpctl({"callback", "on", "--", "listen", "--duration", "60"});
    EXPECT_EQ(ran.status, 1) << ran.out << ran.err;
    EXPECT_EQ(Matching(ran.out,
                       "^register event callback: failed \\(1\\): the event callback is "
                       "already registered \\(by 'callback on'\\)$")
                      .size(),
              1u)
            << ran.out;
    EXPECT_EQ(Matching(ran.out, "^summary").size(), 0u) << "nothing was listened to: " << ran.out;

    ran = Tpctl({"--json", "grip-callback", "on", "--", "listen", "--grip", "--duration", "60"});
    EXPECT_EQ(ran.status, 1) << ran.out << ran.err;
    std::vector<Json> lines = ParseJsonLines(ran.out);
    // The refused registration is the third and last line, with no summary after it.
    ASSERT_EQ(lines.size(), 3u) << ran.out;
    EXPECT_EQ(lines[2]["type"].str(), "register");
    EXPECT_EQ(lines[2]["callback"].str(), "grip");
    EXPECT_EQ(lines[2]["result"].num(), 1);
    EXPECT_EQ(std::get<bool>(lines[2]["ok"].v), false);
    EXPECT_EQ(lines[2]["reason"].str(),
              "the grip callback is already registered (by 'grip-callback on')");
}

TEST_F(TpctlTest, CtrlCEndsTheDemo) {
    Process process(TPCTL_PATH, {"demo"});
    ASSERT_TRUE(process.started());
    // The signal must come while the demo is playing its events, and a printed touch event proves
    // that it is. Sent earlier, it could arrive before tpctl was ready for it.
    ASSERT_TRUE(process.ReadUntil(
            [](const std::string& out) { return out.find("] touch ") != std::string::npos; }));
    kill(process.pid(), SIGINT);
    Ran ran = process.Finish();
    // An interrupted demo counts as a failure, unlike a plain listen, for which a signal is an
    // ordinary way to end.
    EXPECT_EQ(ran.status, 1) << ran.out << ran.err;
    std::vector<std::string> sections = Matching(ran.out, "^== ");
    ASSERT_FALSE(sections.empty()) << ran.out;
    EXPECT_EQ(sections.back(), "== demo interrupted") << ran.out;
    // Looks for headings and results of the later parts, and for a closing line that speaks of
    // failures.
    EXPECT_EQ(Matching(ran.out, "^== diagnostics|^== snapshots|^chip-info|with failures").size(),
              0u)
            << "nothing runs after the interrupt:\n"
            << ran.out;
    // The interrupt cuts the demo short but not its tidying up: the events are still summed up,
    // and the callback is still unregistered.
    EXPECT_EQ(Matching(ran.out, R"(^summary: .*\(stopped: interrupt\)$)").size(), 1u) << ran.out;
    EXPECT_EQ(Matching(ran.out, "^unregister event callback: ok$").size(), 1u) << ran.out;
}

// A stop signal ends the whole run: the step it came in says its outcome, and what comes after
// it does not run.
TEST_F(TpctlTest, CtrlCEndsTheWholeChain) {
    // The second event, 1000 seconds ahead, keeps the listen waiting until the signal comes, so
    // the summary can be foretold as touch 1/2.
    const std::string far = Scenario("far.txt", "0 touch 3\n1000 touch 4\n");
    struct Case {
        std::vector<std::string> args;
        const char* outcome;  // the interrupted step's last line
        const char* step;
    };
    // Both chains have chip-info as the step after the interrupted one, so the same check on
    // stderr serves for both. A listen has status 0 after a signal when it stands alone, but here
    // steps are left undone, so the run has 1.
    const Case cases[] = {
            {{"demo", "--", "chip-info", "--", "cover", "on"}, "== demo interrupted", "demo"},
            {{"listen", "--scenario", far, "--", "chip-info"},
             R"(^summary: touch 1/2, pen 0/0, grip 0/0 .*\(stopped: interrupt\)$)",
             "listen"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        Process process(TPCTL_PATH, c.args);
        ASSERT_TRUE(process.started());
        ASSERT_TRUE(process.ReadUntil(
                [](const std::string& out) { return out.find("] touch ") != std::string::npos; }));
        kill(process.pid(), SIGINT);
        Ran ran = process.Finish();
        EXPECT_EQ(ran.status, 1) << ran.out << ran.err;
        const std::vector<std::string> lines = Lines(ran.out);
        ASSERT_FALSE(lines.empty());
        // The outcome has to be the very last line of stdout: nothing is printed there after it.
        EXPECT_TRUE(std::regex_search(lines.back(), std::regex(c.outcome))) << ran.out;
        EXPECT_EQ(Matching(ran.out, "^chip-info|^cover on").size(), 0u) << ran.out;
        EXPECT_NE(ran.err.find(std::string("tpctl: stopped (interrupt) in ") + c.step +
                               ": not run: chip-info"),
                  std::string::npos)
                << ran.err;
    }
}

TEST_F(TpctlTest, ListenStopsOnCtrlCTermOrHupOrAtTheEndOfItsDuration) {
    const std::string path = Scenario("far.txt", "0 touch 3\n1000 pen main 1 1 late\n");
    const std::pair<int, const char*> signals[] = {
            {SIGINT, "interrupt"}, {SIGTERM, "terminate"}, {SIGHUP, "hangup"}, {SIGQUIT, "quit"}};
    // A process for each signal, as the first one ends it. The name is the word that the summary
    // must give as the reason for stopping.
    for (const auto& [signal, name] : signals) {
        SCOPED_TRACE(name);
        Process process(TPCTL_PATH, {"--log", "listen", "--scenario", path});
        ASSERT_TRUE(process.started());
        ASSERT_TRUE(process.ReadUntil([](const std::string& out) {
            return out.find("touch  event=3 value=0\n") != std::string::npos;
        }));
        kill(process.pid(), signal);
        Ran ran = process.Finish();
        // Without --until-done the listen has no goal to miss, so status 0 is right though the pen
        // event did not arrive.
        EXPECT_EQ(ran.status, 0) << ran.out << ran.err;
        EXPECT_EQ(Matching(ran.out,
                           std::string(R"(^summary: touch 1/1, pen 0/1, grip 0/0 .*\(stopped: )") +
                                   name + "\\)$")
                          .size(),
                  1u)
                << ran.out;
        // The log goes to stderr and shows that the service itself saw the callback removed, not
        // just that tpctl said so.
        EXPECT_NE(ran.err.find("hwTsSetCallback: unregister ok"), std::string::npos) << ran.err;
    }
    Ran ran = Tpctl({"--json", "listen", "--scenario", path, "--duration", "0.2", "--pen"});
    EXPECT_EQ(ran.status, 0) << ran.out << ran.err;
    std::vector<Json> lines = ParseJsonLines(ran.out);
    // The listen and the summary, with no event between them.
    ASSERT_EQ(lines.size(), 2u) << "only pen is shown, and the pen event is far ahead: " << ran.out;
    EXPECT_EQ(lines[1]["stopped"].str(), "duration");
    EXPECT_EQ(lines[1]["pen"].num(), 0);
    EXPECT_EQ(lines[1]["touch"].num(), 0);

    // --until-done that the duration cuts short is a failure that names what fell short. Of pen
    // alone, so that what falls short does not depend on how soon the touch comes.
    ran = Tpctl({"listen", "--scenario", path, "--duration", "0.2", "--until-done", "--pen"});
    // The same wait as before, now with --until-done: ending before the pen event turns it into a
    // failure.
    EXPECT_EQ(ran.status, 1) << ran.out << ran.err;
    EXPECT_NE(ran.err.find("stopped (duration) before every event arrived: pen 0/1\n"),
              std::string::npos)
            << ran.err;
    // And the JSON stream alone says so, naming only the kind that fell short: stopped once the
    // touch has come.
    Process process(TPCTL_PATH, {"listen", "--scenario", path, "--until-done", "--json"});
    ASSERT_TRUE(process.started());
    // Waiting for the touch fixes the outcome: with touch at 1/1, pen is the one kind left in
    // "short".
    ASSERT_TRUE(process.ReadUntil([](const std::string& out) {
        return out.find("\"kind\":\"touch\"") != std::string::npos;
    }));
    kill(process.pid(), SIGINT);
    ran = process.Finish();
    EXPECT_EQ(ran.status, 1) << ran.out << ran.err;
    lines = ParseJsonLines(ran.out);
    ASSERT_FALSE(lines.empty()) << ran.out;
    const Json& summary = lines.back();
    EXPECT_EQ(summary["type"].str(), "summary") << ran.out;
    EXPECT_EQ(std::get<bool>(summary["ok"].v), false) << ran.out;
    EXPECT_EQ(summary["stopped"].str(), "interrupt") << ran.out;
    // The ASSERT guards the index below it: arr() gives an empty list if "short" is missing.
    ASSERT_EQ(summary["short"].arr().size(), 1u) << ran.out;
    EXPECT_EQ(summary["short"].arr()[0].str(), "pen 0/1");
}

TEST_F(TpctlTest, UntilDoneMatchesWhatArrivedAgainstTheScenario) {
    // The service delivers every touch event with value 0, so a value recorded with 5 cannot
    // come back: touch events are matched by their code, and the listen is done.
    const std::string values =
            Scenario("value.txt", "0 touch 7 5\n0.01 touch 8\n0.02 touch 7 -3\n");
    // Two of the three touches have a value other than 0, 5 and -3, which gives the 2 in the note.
    // The note does not make the run fail.
    Ran ran = Tpctl({"listen", "--scenario", values, "--until-done"});
    EXPECT_EQ(ran.status, 0) << ran.out << ran.err;
    // Stderr is compared as a whole, so a note printed for each event would fail here.
    EXPECT_EQ(ran.err,
              "tpctl: note: 2 touch events of the scenario have a value other than 0; the service "
              "delivers every touch event with value 0, so they arrive with 0, and listen matches "
              "touch events by their code alone\n")
            << "said once";
    EXPECT_EQ(Matching(ran.out, R"(^summary: touch 3/3, pen 0/0, grip 0/0 in .*\(stopped: done\)$)")
                      .size(),
              1u)
            << ran.out;
}

TEST_F(TpctlTest, AListenPrintsAndCountsOnlyTheKindsItListensTo) {
    // The grip callback that grip-callback registered stays in place, but the listen's lines
    // and its summary are of touch alone.
    Ran ran = Tpctl({"grip-callback", "on", "--", "listen", "--touch", "--scenario",
                     ShortScenario(), "--until-done"});
    ASSERT_EQ(ran.status, 0) << ran.out << ran.err;
    const std::vector<std::string> lines = Lines(ran.out);
    size_t summary = 0;
    while (summary < lines.size() && lines[summary].rfind("summary:", 0) != 0) ++summary;
    ASSERT_LT(summary, lines.size()) << ran.out;
    // rfind with position 0 can match at the start alone, so this tests for a prefix. The scenario
    // has 4 pen and 2 grip events, yet both show 0/0: kinds that are not listened to are left out
    // of the expected number as well.
    EXPECT_EQ(lines[summary].rfind("summary: touch 3/3, pen 0/0, grip 0/0 in ", 0), 0u) << ran.out;
    size_t printed = 0;
    // Looks at the lines before the summary, where the events are printed. Grip frames do reach
    // the callback set up earlier, but they must not show here.
    for (size_t i = 0; i < summary; ++i) {
        EXPECT_EQ(lines[i].find("grip   ["), std::string::npos) << ran.out;
        printed += lines[i].find("] touch  event=") != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(printed, 3u) << ran.out;
}

TEST_F(TpctlTest, GlobalOptionsComeAnywhereButInTheirPlaceOfAText) {
    Ran ran = Tpctl({"chip-info", "--json"});
    ASSERT_EQ(ran.status, 0) << ran.err;
    std::vector<Json> lines = ParseJsonLines(ran.out);
    ASSERT_EQ(lines.size(), 1u) << ran.out;
    EXPECT_EQ(lines[0]["command"].str(), "chip-info");

    // The word --json comes twice, first as the option and then as the text to echo, and that is
    // not refused as given twice. --wait and --log stand at the ends of subcommands.
    ran = Tpctl({"listen", "--scenario", ShortScenario(), "--until-done", "--json", "--wait=1",
                 "--", "run-command", "echo", "--json", "--", "glove", "on", "--log"});
    ASSERT_EQ(ran.status, 0) << ran.out << ran.err;
    lines = ParseJsonLines(ran.out);
    // The same count as for any listen of the nine events, followed by two commands.
    ASSERT_EQ(lines.size(), 1u + 9u + 1u + 2u) << ran.out;
    EXPECT_EQ(lines[10]["type"].str(), "summary");
    EXPECT_EQ(lines[11]["text"].str(), "--json") << "a TEXT takes the word as it is";
    EXPECT_NE(ran.err.find("hwTsSetGloveMode"), std::string::npos) << "--log: " << ran.err;

    // Here the global options stand between a separator and the name of a subcommand, and --wait
    // has its value as a word of its own.
    ran = Tpctl({"glove", "on,", "--json", "--", "--wait", "2", "roi", "on"});
    ASSERT_EQ(ran.status, 0) << ran.err;
    lines = ParseJsonLines(ran.out);
    ASSERT_EQ(lines.size(), 2u) << ran.out;
    EXPECT_EQ(lines[1]["command"].str(), "roi");

    ran = Tpctl({"glove", "on", "--version"});
    EXPECT_EQ(ran.status, 0);
    // The version is at the very start of the output, so glove on did not run first. The number is
    // also expected in the JSON below and in the header of a recording further down: a new version
    // has to change them together.
    EXPECT_EQ(ran.out.rfind("tpctl 1.2 ", 0), 0u) << ran.out;

    // --version answers in JSON where the line asks for it, before or after.
    for (const std::vector<std::string>& words :
         std::vector<std::vector<std::string>>{{"--json", "--version"},
                                               {"--version", "--json"},
                                               {"glove", "on", "--json", "--version"}}) {
        ran = Tpctl(words);
        EXPECT_EQ(ran.status, 0) << ran.err;
        lines = ParseJsonLines(ran.out);
        // One line alone, even with a subcommand beside it: --version takes the place of the whole
        // run.
        ASSERT_EQ(lines.size(), 1u) << ran.out;
        EXPECT_EQ(lines[0]["type"].str(), "version");
        EXPECT_EQ(lines[0]["tpctl"].str(), "1.2");
        EXPECT_EQ(lines[0]["interface_version"].num(), 1);
    }

    // --json in the place of a TEXT is the text, not the option: the output stays text, and so
    // does bad input later on the line.
    ran = Tpctl({"run-command", "echo", "--json"});
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(ran.out, "run-command echo --json: ok \"--json\"\n");
    ran = Tpctl({"run-command", "echo", "--json", "--", "glove", "maybe"});
    // The refusal is checked together with --json as a text, since the choice of JSON for errors
    // must also know that this word was no option.
    EXPECT_EQ(ran.status, 2);
    EXPECT_EQ(ran.out, "") << "no JSON outcome: --json was a text";
    EXPECT_EQ(ran.err.rfind("tpctl: glove: expected on or off, not 'maybe'\n", 0), 0u) << ran.err;
}

TEST_F(TpctlTest, ListenReadsAScenarioFromStandardInput) {
    Streams streams;
    // The file is put on the child's descriptor 0; the command line has only "-", which is why the
    // output names the scenario "standard input".
    streams.inFile = Scenario("in.txt", "0 touch 4\n");
    Ran ran = Tpctl({"listen", "--scenario", "-", "--until-done"}, streams);
    EXPECT_EQ(ran.status, 0) << ran.out << ran.err;
    EXPECT_EQ(ran.out.rfind("listening to touch pen grip: scenario standard input, 1 event", 0), 0u)
            << ran.out;
    EXPECT_EQ(Matching(ran.out, "touch  event=4 value=0$").size(), 1u) << ran.out;
}

TEST_F(TpctlTest, ASlowSpeedWithinTheLongestListenHoldsItsEventBack) {
    // The slowest speed that a refusal names plays the event near the end of the week: not
    // within this listen.
    Ran ran = Tpctl({"listen", "--scenario", Scenario("far.txt", "10000 touch 2\n"), "--speed",
                     "0.016535", "--duration", "0.2"});
    EXPECT_EQ(ran.status, 0) << ran.out << ran.err;
    // 10000 s played at 0.016535 of the normal speed takes 10000 / 0.016535 = 604777.744 s, just
    // under the 604800 s of a week. One step slower, 0.016534, would take more than that and is
    // refused in another test.
    EXPECT_NE(ran.out.find("1 event over 604777.744 s"), std::string::npos) << ran.out;
    // If the speed were applied the wrong way round, or left out of the sum, the line above would
    // fail; this one checks that the event is truly held back.
    EXPECT_EQ(Matching(ran.out, "touch  event=").size(), 0u) << ran.out;
    EXPECT_NE(ran.out.find("summary: touch 0/1,"), std::string::npos) << ran.out;
}

TEST_F(TpctlTest, AFifoScenarioSaysOnceThatItWaitsForAWriter) {
    const std::string fifo = mDir + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The FIFO is not made through File or Path, so it is listed by hand: the folder can be
    // removed only once it is empty.
    mFiles.push_back(fifo);
    Process process(TPCTL_PATH, {"listen", "--scenario", fifo, "--until-done"});
    ASSERT_TRUE(process.started());
    const std::string waiting = "tpctl: scenario " + fifo +
                                " is a FIFO with nothing to read yet: waiting for a writer\n";
    // The writer must not come before the message, or there would be no wait to speak of.
    ASSERT_TRUE(process.ReadUntil(
            [&](const std::string& err) { return err.find(waiting) != std::string::npos; },
            Process::Of::kErr))
            << "no word of the wait";
    // The temporary stream is closed at the end of this statement, and that gives tpctl the end of
    // its input: until then it could not know that the scenario is complete.
    std::ofstream(fifo) << "0 touch 4\n";
    Ran ran = process.Finish();
    EXPECT_EQ(ran.status, 0) << ran.out << ran.err;
    EXPECT_EQ(ran.err, waiting) << "said once, and nothing else";
    EXPECT_EQ(Matching(ran.out, "touch  event=4 value=0$").size(), 1u) << ran.out;
}

TEST_F(TpctlTest, OutputThatCannotBeWrittenIsOneErrorAndAFailure) {
    // Three events, so that the listen has more lines to print after the first one has failed.
    const std::string grips = Scenario("grips.txt", "0 grip 1\n0.01 grip 2\n0.02 touch 1\n");
    struct Case {
        const char* what;
        std::vector<std::string> args;
        Streams streams;
        const char* error;
    };
    Streams full;
    full.out = Streams::Out::kFull;
    Streams closed;
    closed.out = Streams::Out::kClosed;
    // Closed standard input and output: tpctl's own descriptors must not take their places.
    Streams bothClosed = closed;
    bothClosed.closeIn = true;
    // Each command would succeed if its output could be written, even --help, so status 1 comes
    // from the output alone.
    const Case cases[] = {
            {"full", {"chip-info"}, full, "No space left on device"},
            {"full help", {"--help"}, full, "No space left on device"},
            {"closed", {"glove", "on"}, closed, "Bad file descriptor"},
            {"listen full",
             {"listen", "--scenario", grips, "--until-done"},
             full,
             "No space left on device"},
            {"listen closed",
             {"listen", "--scenario", grips, "--until-done"},
             bothClosed,
             "Bad file descriptor"},
    };
    for (const Case& c : cases) {
        Ran ran = Tpctl(c.args, c.streams);
        EXPECT_EQ(ran.status, 1) << c.what << ": " << ran.err;
        // Compared as a whole: the error must come once, though a listen would try to print many
        // lines.
        EXPECT_EQ(ran.err, std::string("tpctl: cannot write the output: ") + c.error + "\n")
                << c.what;
    }
}

TEST_F(TpctlTest, AReaderThatGoesAwayEndsListenAtOnceAndCleanly) {
    // Spread over longer than any wait here: an event comes after the reader has gone, however
    // late it goes.
    std::string text;
    // The events come every 0.2 s up to 200 s, which is past the 120 s of kHang. So the listen
    // cannot end by running out of events while the test waits for it.
    for (int i = 1; i <= 1000; ++i)
        text += std::to_string(i * 0.2) + " touch " + std::to_string(i) + "\n";
    const std::string path = Scenario("long.txt", text);
    // As a shell that ignores SIGPIPE would start it: the write fails with EPIPE instead.
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction previous = {};
    // A child inherits an ignored signal through the spawn. It is therefore set before the Process
    // is made, and put back right after, so that the test program itself ignores SIGPIPE for that
    // moment alone.
    sigaction(SIGPIPE, &ignore, &previous);
    Process process(TPCTL_PATH, {"--log", "listen", "--scenario", path});
    sigaction(SIGPIPE, &previous, nullptr);
    ASSERT_TRUE(process.started());
    ASSERT_TRUE(process.ReadUntil([](const std::string& out) {
        return out.find("touch  event=1 value=0\n") != std::string::npos;
    }));
    // The next event, at most about 0.2 s away, is written to a pipe with no reader.
    process.CloseOut();
    Ran ran = process.Finish();
    EXPECT_EQ(ran.status, 1) << ran.err;
    const size_t error = ran.err.find("tpctl: cannot write the output: Broken pipe\n");
    ASSERT_NE(error, std::string::npos) << ran.err;
    // The search starts 20 characters on, past the "cannot write" of the message just found, which
    // begins 7 characters into it.
    EXPECT_EQ(ran.err.find("cannot write", error + 20), std::string::npos)
            << "said once: " << ran.err;
    // Searching from the error onwards also checks the order: the callback is removed after the
    // output has failed.
    EXPECT_NE(ran.err.find("hwTsSetCallback: unregister ok", error), std::string::npos)
            << "unregistered after: " << ran.err;
}

TEST_F(TpctlTest, HumanOutputEscapesTextsAndSaysWhenOneMayBeCut) {
    // The first text mixes quotes, a backslash, control bytes, a valid two-byte character and a
    // stray byte. The second is one byte longer than the 20480 that a result holds.
    Ran ran = Tpctl({"run-command", "echo", "q\"b\\s\x01\x1b[2J \xc3\xa9 \xff", "--", "run-command",
                     "echo", std::string(20481, 'a')});
    EXPECT_EQ(ran.status, 0) << ran.out << ran.err;
    std::vector<std::string> lines = Lines(ran.out);
    // Two results and the note on the second one. The first gets no such note.
    ASSERT_EQ(lines.size(), 3u) << ran.out;
    // Escaped alike in the command as repeated and in its result. The valid é stays as it is,
    // while 0x01, 0x1b and 0xff become \x escapes, so that no escape sequence gets through to a
    // terminal.
    EXPECT_EQ(lines[0],
              R"(run-command echo "q\"b\\s\x01\x1b[2J é \xff": ok "q\"b\\s\x01\x1b[2J é \xff")");
    EXPECT_EQ(lines[2],
              "  (the text fills the 20480 bytes that the result holds: it may have been cut)");

    // A text of exactly 20480 bytes is whole, but it fills the result just as a cut one would. The
    // two look the same, so the field says "may be".
    ran = Tpctl({"--json", "run-command", "echo", std::string(20480, 'a')});
    std::vector<Json> json = ParseJsonLines(ran.out);
    ASSERT_EQ(json.size(), 1u);
    EXPECT_TRUE(std::get<bool>(json[0]["may_be_cut"].v));
}

TEST_F(TpctlTest, BadInputIsNamedOnStderrWithStatusTwoAndNothingRuns) {
    const std::string bad = Scenario("bad.txt", "# bad\n0.1 touch 1\n0.2 pen left 1 2 x\n");
    // Starts with a UTF-8 byte order mark. The literal is split after it because a hex escape
    // takes in as many hex digits as follow, and the 0 of 0.1 would become part of \xBF.
    const std::string good = Scenario("good.txt",
                                      "\xEF\xBB\xBF"
                                      "0.1 touch 1\n");
    // The length is given because the text holds NUL bytes. It is 13, which leaves off the newline
    // at the end, so the file is a single line without an end. The split after \x7f keeps the E
    // from being read as a hex digit.
    const std::string binary = Scenario("binary.bin", std::string("\x7f"
                                                                  "ELF\x02\x01\0\0\x1b[31m\n",
                                                                  13));
    // The scenario under other names: a recording onto any of them would overwrite it.
    const std::string linked = mDir + "/linked.txt";
    const std::string hardLinked = mDir + "/hard.txt";
    // One symbolic and one hard link to the same file. Comparing paths would not find either of
    // them out, so the refusals below need a check of the file itself.
    ASSERT_EQ(symlink(good.c_str(), linked.c_str()), 0);
    ASSERT_EQ(link(good.c_str(), hardLinked.c_str()), 0);
    // Listed by hand, as neither was made through File; the folder could not be removed with them
    // in it.
    mFiles.push_back(linked);
    mFiles.push_back(hardLinked);
    const std::string far = Scenario("far.txt", "10000 touch 2\n");
    // One microsecond past the 604800 s of a week, the smallest step that the format can hold.
    const std::string late = Scenario("late.txt", "0.1 touch 1\n604800.000001 touch 2\n");
    // The byte 0x07 is at column 19: "0.1 pen main 1 2 a" fills the first 18. The z after it is no
    // hex digit and so ends the escape.
    const std::string bell = Scenario("bell.txt", "0.1 pen main 1 2 a\x07z\n");
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // A message is looked for anywhere in stderr, so it may be a part of what is said. Where it
    // ends in a newline, it also checks that nothing follows on that line, such as a suggestion
    // where no name is near.
    const Case cases[] = {
            {{}, "no subcommand given"},
            {{"--json"}, "no subcommand given"},
            {{"--frob", "glove", "on"}, "unknown option '--frob'"},
            {{"frobnicate"}, "unknown subcommand 'frobnicate'\n"},
            // A near name is suggested: case aside, a letter changed, added, dropped or swapped.
            {{"Glove", "on"}, "unknown subcommand 'Glove'; did you mean glove?\n"},
            {{"glove", "on", "--", "chipinfo"},
             "unknown subcommand 'chipinfo'; did you mean chip-info?\n"},
            {{"listen", "--tuch"}, "listen: unknown option '--tuch'; did you mean --touch?\n"},
            {{"listen", "--scenraio=x"}, "unknown option '--scenraio'; did you mean --scenario?"},
            {{"--jsn", "glove", "on"}, "unknown option '--jsn'; did you mean --json?\n"},
            {{"help", "Listen"}, "no subcommand 'Listen'; did you mean listen?\n"},
            {{"glove", "on", "--", "bogus"}, "unknown subcommand 'bogus'"},
            {{"glove"}, "glove: missing on|off"},
            {{"glove", "maybe"}, "glove: expected on or off, not 'maybe'"},
            {{"glove", "on", "off"}, "glove: unexpected argument 'off'"},
            {{"chip-info", "x"}, "chip-info: unexpected argument 'x'"},
            {{"doze", "1", "x", "0"},
             "doze: PARAM1 must be an integer (decimal or 0x hex), not 'x'"},
            {{"gesture", "0xFFFFFFFF"},
             "gesture: MASK 0xFFFFFFFF is out of range: the interface takes an integer from "
             "-2147483648 to 2147483647"},
            {{"aft-state", "2147483648"}, "aft-state: N 2147483648 is out of range"},
            {{"doze", "1", "99999999999", "0"}, "doze: PARAM1 99999999999 is out of range"},
            {{"gesture", "-0x80000001"}, "gesture: MASK -0x80000001 is out of range"},
            {{"gesture", "+-5"}, "gesture: MASK must be an integer"},
            {{"gesture", "0x-5"}, "gesture: MASK must be an integer"},
            {{"glove", "on", "roi", "on"}, "glove: unexpected argument 'roi'"},
            {{"glove", "on,roi", "on"},
             "glove: expected on or off, not 'on,roi'; a ',' ends a subcommand only at the end"},
            {{"doze", "1,2", "0", "0"},
             "doze: MODE must be an integer (decimal or 0x hex), not "
             "'1,2'; a ','"},
            {{"--json", "--json", "glove", "on"}, "tpctl: --json is given twice\n"},
            {{"glove", "on", "--log", "--", "roi", "on", "--log"}, "tpctl: --log is given twice\n"},
            {{"--wait", "1", "glove", "on", "--wait=2"}, "tpctl: --wait is given twice\n"},
            {{"listen", "--scenario", good, "--record", good},
             "listen: --record " + good + " is the scenario file that the listen plays"},
            {{"listen", "--record", linked, "--scenario", good}, "is the scenario file"},
            {{"listen", "--scenario", good, "--record", hardLinked}, "is the scenario file"},
            {{"listen", "--scenario", good, "--record", mDir + "/./good.txt"},
             "is the scenario file"},
            // Read when the line is checked, it would be what the file held before the listen.
            {{"listen", "--record", mDir + "/made.txt", ",", "listen", "--scenario",
              mDir + "/made.txt"},
             "listen: --scenario " + mDir +
                     "/made.txt is what an earlier listen of this run "
                     "records: play it in a run of its own"},
            // The first reader of standard input takes all of it.
            {{"listen", "--scenario", "-", ",", "compare", "-", good},
             "compare: standard input can be read by one subcommand of a run, not two"},
            {{"compare", "-", good, ",", "compare", good, "-"},
             "compare: standard input can be read by one subcommand of a run, not two"},
            {{"run-command", "echo", "a,", "roi", "on"},
             "a ',' at the end of a text is a part of it: put ' , ' or ' -- ' between"},
            {{"glove", "\x1b[2J"}, "expected on or off, not '\\x1b[2J'"},
            {{"cover-window", "on", "0", "0", "1080"}, "cover-window: missing Y1"},
            {{"run-command"}, "run-command: missing NAME"},
            {{"glove", "on", ",", "feature-config", "1"}, "feature-config: missing TEXT"},
            {{"listen", "--frob"}, "listen: unknown option '--frob'\n"},
            {{"listen", "--duration"}, "listen: --duration needs seconds"},
            {{"listen", "--duration", "0"}, "--duration must be a number of seconds above 0"},
            {{"listen", "--duration", "604800.000001"}, "and at most 604800 (a week)"},
            {{"listen", "--record"}, "listen: --record needs a file (or - for standard output)"},
            {{"listen", "--record="}, "--record needs a file"},
            {{"listen", "--record", "-", "--", "listen", "--record=-"},
             "one listen of a run can record to standard output, not two"},
            {{"glove", "on", "--wait"}, "--wait needs seconds"},
            {{"--wait", "3601", "glove", "on"},
             "--wait must be a number of seconds from 0 to 3600"},
            {{"glove", "on", "--wait=-1"}, "--wait must be a number of seconds"},
            {{"glove", "--json", "maybe"}, "glove: expected on or off, not 'maybe'"},
            {{"listen", "--duration", "1", "--frob"}, "listen: unknown option '--frob'"},
            {{"listen", "--duration", "0x1p-2"}, "--duration must be a number of seconds"},
            {{"listen", "--duration=1e3"}, "--duration must be a number of seconds"},
            {{"listen", "--speed", "fast"}, "--speed must be a number above 0"},
            {{"listen", "--speed", "inf"}, "--speed must be a number above 0"},
            // Slowed down past the longest listen, the event would overflow the device's clock.
            {{"listen", "--scenario", far, "--speed", "0.000001", "--duration", "1"},
             "listen: --speed takes the scenario's last event (at 10000.000 s) to "
             "10000000000.000 s, past 604800 s (a week), the longest listen: the slowest speed "
             "for it is 0.016535"},
            {{"listen", "--speed=0.016534", "--scenario", far}, "past 604800 s (a week)"},
            {{"demo", "--speed", "0.000003"}, "the slowest speed for it is 0.000004"},
            {{"listen", "--scenario", late},
             "line 2: time offset '604800.000001' is past 604800 s (a week)"},
            {{"listen", "--scenario", bell},
             "line 1: pen text holds the byte 0x07 at column 19, which is not printable ASCII "
             "(in quotes, \\x07 writes it)"},
            {{"listen", "extra"}, "listen: unexpected argument 'extra'"},
            {{"listen", "--scenario", good, "--scenario=" + good}, "--scenario is given twice"},
            {{"listen", "--until-done=yes"}, "--until-done takes no value"},
            {{"listen", "--scenario", binary},
             "line 1: bad time offset '\\x7fELF\\x02\\x01\\x00\\x00\\x1b[31m'"},
            {{"listen", "--scenario", "/dev/zero"}, "line 1: the line is longer than 4096 bytes"},
            {{"listen", "--scenario", mDir + "/missing.txt"}, "cannot open"},
            {{"listen", "--scenario", mDir}, "cannot read"},
            {{"listen", "--scenario", bad}, "line 3: bad pen channel 'left'"},
            {{"demo", "--scenario", bad}, "demo: unknown option '--scenario'"},
            {{"help", "frobnicate"}, "no subcommand 'frobnicate'"},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& a : c.args) shown += " " + a;
        Ran ran = Tpctl(c.args);
        EXPECT_EQ(ran.status, 2) << shown << "\n" << ran.out << ran.err;
        EXPECT_NE(ran.err.find(c.message), std::string::npos) << shown << " said: " << ran.err;
        // Arguments and file contents are repeated in the messages, among them control bytes, so
        // stderr must be newlines and printable ASCII alone.
        for (char ch : ran.err) {
            EXPECT_TRUE(ch == '\n' || (ch >= 0x20 && ch < 0x7f)) << shown << ": " << ran.err;
        }
        if (std::find(c.args.begin(), c.args.end(), "--json") == c.args.end()) {
            // Several cases have a good subcommand before the bad one, such as glove on. The empty
            // stdout shows that the whole line is checked before its first step runs.
            EXPECT_EQ(ran.out, "") << shown << ": nothing runs";
            continue;
        }
        // With --json, a script that reads stdout learns why nothing ran: one outcome.
        std::vector<Json> lines = ParseJsonLines(ran.out);
        ASSERT_EQ(lines.size(), 1u) << shown << ": " << ran.out;
        EXPECT_EQ(lines[0]["type"].str(), "error") << ran.out;
        EXPECT_EQ(std::get<bool>(lines[0]["ok"].v), false) << ran.out;
        EXPECT_EQ(lines[0]["exit"].num(), 2) << ran.out;
        // Rebuilds the first line of stderr from the JSON message, with the prefix and the newline
        // that the message leaves out. Any further lines of stderr are not compared.
        EXPECT_EQ("tpctl: " + lines[0]["message"].str() + "\n",
                  ran.err.substr(0, ran.err.find('\n') + 1))
                << "the message as stderr has it: " << ran.out;
    }
    // The scenario read from standard input is the file that a recording would overwrite too.
    Ran ran = Tpctl({"listen", "--scenario", "-", "--record", good}, Streams{{}, false, good});
    // Here the scenario is known to tpctl as "-" alone, with the file behind descriptor 0, so the
    // names on the line give no hint that both are the same file.
    EXPECT_EQ(ran.status, 2) << ran.out << ran.err;
    EXPECT_NE(ran.err.find("is the scenario file that the listen plays"), std::string::npos)
            << ran.err;
    std::ifstream in(good);
    std::stringstream text;
    text << in.rdbuf();
    // A refusal that came after the recording was opened would have emptied the file. The byte
    // order mark must be there too.
    EXPECT_EQ(text.str(),
              "\xEF\xBB\xBF"
              "0.1 touch 1\n")
            << "the scenario is left as it was";
}

TEST_F(TpctlTest, HelpCoversEverySubcommand) {
    Ran ran = Tpctl({"--help"});
    ASSERT_EQ(ran.status, 0) << ran.err;
    std::vector<std::string> names;
    bool inList = false;
    // Reads the names from the list between "subcommands:" and the next empty line.
    for (const std::string& line : Lines(ran.out)) {
        if (line == "subcommands:") {
            inList = true;
        } else if (inList && line.empty()) {
            break;
        } else if (inList && line.rfind("  ", 0) == 0 && line[2] != ' ') {
            // A name stands after exactly two spaces; deeper lines carry on a description. In "
            // glove on|off" the next space is at 7, and substr(2, 5) gives "glove". With no space
            // after it, the rest of the line is the name.
            names.push_back(line.substr(2, line.find(' ', 2) - 2));
        }
    }
    for (const char* expected : {"glove",
                                 "cover",
                                 "cover-window",
                                 "roi",
                                 "roi-data",
                                 "chip-info",
                                 "gesture",
                                 "gesture-report",
                                 "gesture-data",
                                 "doze",
                                 "feature-config",
                                 "aft-state",
                                 "aft-orientation",
                                 "aft-config",
                                 "calibration-test",
                                 "capacitance-mmi-test",
                                 "capacitance-running-test",
                                 "stylus-calibration-test",
                                 "snr-test",
                                 "run-command",
                                 "grip-data",
                                 "callback",
                                 "grip-callback",
                                 "listen",
                                 "compare",
                                 "demo",
                                 "help"}) {
        // The list is the least that must be there. A subcommand that it does not have passes
        // here, and its help is still checked by the loop below.
        EXPECT_NE(std::find(names.begin(), names.end(), expected), names.end()) << expected;
    }
    // Goes by the names that the help prints, so a new subcommand without a help text of its own
    // fails with no change to this test.
    for (const std::string& name : names) {
        Ran help = Tpctl({"help", name});
        EXPECT_EQ(help.status, 0) << name;
        EXPECT_EQ(help.out.rfind("usage: tpctl " + name, 0), 0u) << help.out;
    }
    // -h is --help wherever it stands, as the first argument or after others.
    const std::vector<std::vector<std::string>> shortHelp = {{"glove", "-h"},
                                                             {"listen", "-h"},
                                                             {"compare", "-h"},
                                                             {"demo", "-h"},
                                                             {"plot", "-h"},
                                                             {"compare", "a", "-h"},
                                                             {"plot", "x.txt", "-o", "y", "-h"}};
    // Some of these lines would be refused without -h, such as compare with one file: the request
    // for help has to win over the check of the arguments.
    for (const std::vector<std::string>& words : shortHelp) {
        Ran help = Tpctl(words);
        EXPECT_EQ(help.status, 0) << words[0] << ": " << help.err;
        EXPECT_EQ(help.out.rfind("usage: tpctl " + words[0], 0), 0u) << help.out;
        EXPECT_EQ(help.err, "");
    }
    Ran listen = Tpctl({"listen", "--help"});
    EXPECT_EQ(listen.status, 0);
    EXPECT_NE(listen.out.find("TIME pen main|sub|unknown EVENT VALUE TEXT"), std::string::npos)
            << listen.out;
}

TEST_F(TpctlTest, LogShowsTheServiceLinesOnlyWhenAsked) {
    Ran quiet = Tpctl({"glove", "on"});
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.err, "");
    // The snapshot read logs formats that end in a newline of their own.
    Ran loud = Tpctl({"--log", "glove", "on", "--", "roi-data"});
    // roi-data fails because ROI is off, and that does no harm here: its call is still logged.
    EXPECT_EQ(loud.status, 1);
    EXPECT_EQ(Lines(loud.out)[0], "glove on: ok");
    EXPECT_NE(loud.err.find("TS_AIDL_Service I "), std::string::npos) << loud.err;
    EXPECT_NE(loud.err.find("hwTsSetGloveMode\n"), std::string::npos) << loud.err;
    EXPECT_NE(loud.err.find("hwTsGetRoiData\n"), std::string::npos) << loud.err;
    // A format with its own newline, printed with another one added, would leave a blank line.
    EXPECT_EQ(loud.err.find("\n\n"), std::string::npos) << "no blank lines:\n" << loud.err;
}

// A recording, read back with the simulated device's own parser.
sim::Scenario ReadRecording(const std::string& text) {
    // Failures here are EXPECTs, since an ASSERT cannot be used in a function that returns a
    // value. After a failure the caller gets whatever was parsed so far.
    sim::Scenario scenario;
    sim::ScenarioError error;
    EXPECT_EQ(sim::ParseScenario(text, &scenario, &error), 0)
            << "line " << error.line << ": " << error.reason << " in:\n"
            << text;
    return scenario;
}

// A file that cannot be opened gives an empty text and no failure here, so the callers check what
// the text holds.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The events of one kind (pen: both channels), in the order they arrived.
std::vector<sim::ScenarioEvent> OfKind(const sim::Scenario& scenario, const char* kind) {
    // kind has to be "touch", "pen" or "grip"; any other word gives an empty list. An event that
    // is neither touch nor grip counts as pen.
    std::vector<sim::ScenarioEvent> events;
    for (const sim::ScenarioEvent& e : scenario.events) {
        const char* name = e.kind == sim::EventKind::kTouch  ? "touch"
                           : e.kind == sim::EventKind::kGrip ? "grip"
                                                             : "pen";
        if (strcmp(name, kind) == 0) events.push_back(e);
    }
    return events;
}

TEST_F(TpctlTest, ARecordingReplaysAsTheSameDeliveries) {
    const std::string first = mDir + "/first.txt";
    const std::string second = mDir + "/second.txt";
    mFiles.push_back(first);
    mFiles.push_back(second);
    Ran ran = Tpctl({"listen", "--scenario", ShortScenario(), "--until-done", "--record", first});
    ASSERT_EQ(ran.status, 0) << ran.out << ran.err;
    EXPECT_EQ(ran.err, "");
    EXPECT_NE(ran.out.find("; recording to " + first + "; Ctrl-C stops\n"), std::string::npos)
            << ran.out;
    const std::string recorded = ReadFile(first);
    // The date follows, so just the start is fixed. The lines of the header begin with '#', which
    // the parser passes over: the events alone are counted below.
    EXPECT_EQ(recorded.rfind("# Recorded by tpctl 1.2 (listen --record) on ", 0), 0u) << recorded;
    for (const std::string& part :
         {std::string("\n# Service: vendor.zelvo.hardware.tp.ITouchscreen/default over the "
                      "simulated device"),
          std::string("\n# Interface: version 1, hash "),
          std::string("\n# Build: host (simulated device)\n"),
          std::string("\n# Chip: zelvo-sim,ZT-SIM7650,"),
          "\n# The simulated device played: " + mDir + "/short.txt\n",
          std::string("\n# Listened to: touch pen grip\n")}) {
        EXPECT_NE(recorded.find(part), std::string::npos) << part << " in:\n" << recorded;
    }
    const sim::Scenario one = ReadRecording(recorded);
    // The comparisons below are against this first recording, so it must be complete before they
    // mean anything.
    ASSERT_EQ(one.events.size(), 9u) << recorded;
    // What the callbacks could tell, and no more: a touch value, a pen of no known channel.
    for (const sim::ScenarioEvent& e : OfKind(one, "touch")) EXPECT_EQ(e.value, 0);
    for (const sim::ScenarioEvent& e : OfKind(one, "pen")) EXPECT_FALSE(e.channelKnown);
    EXPECT_EQ(OfKind(one, "touch").size(), 3u);
    EXPECT_EQ(OfKind(one, "grip").size(), 2u);
    // In the file the text is quoted and escaped as it was in the scenario, while the channel main
    // has become unknown: the callback does not tell it.
    EXPECT_NE(recorded.find(" pen unknown 11 120 \"tip \\\"q\\\" \\\\\"\n"), std::string::npos)
            << recorded;

    // Replayed, at its own pace, then faster: each time every recorded event comes again
    // (--until-done matches them), and recorded again it is the same, event by event.
    ran = Tpctl({"listen", "--scenario", first, "--until-done", "--record", second});
    ASSERT_EQ(ran.status, 0) << ran.out << ran.err;
    const sim::Scenario two = ReadRecording(ReadFile(second));
    for (const char* kind : {"touch", "pen", "grip"}) {
        SCOPED_TRACE(kind);
        // Compared kind by kind, because the order between kinds may differ from one run to the
        // next.
        const std::vector<sim::ScenarioEvent> a = OfKind(one, kind);
        const std::vector<sim::ScenarioEvent> b = OfKind(two, kind);
        // Guards the loop, which uses the indexes of the first list on both.
        ASSERT_EQ(a.size(), b.size());
        for (size_t i = 0; i < a.size(); ++i) {
            EXPECT_EQ(b[i].event, a[i].event) << i;
            EXPECT_EQ(b[i].value, a[i].value) << i;
            EXPECT_EQ(b[i].text, a[i].text) << i;
            EXPECT_EQ(b[i].grip, a[i].grip) << i;
            EXPECT_EQ(b[i].channelKnown, a[i].channelKnown) << i;
            // The device plays an event once it is due, never before: to the microsecond that
            // the format holds.
            EXPECT_GE(b[i].offsetUs, a[i].offsetUs) << i;
        }
    }
    // The second recording is played too, so a copy of a copy is still a good scenario. At speed 8
    // the whole of it takes an eighth of the time.
    ran = Tpctl({"listen", "--scenario", second, "--until-done", "--speed", "8"});
    EXPECT_EQ(ran.status, 0) << ran.out << ran.err;
    EXPECT_EQ(Matching(ran.out, R"(^summary: touch 3/3, pen 4/4, grip 2/2 in .*\(stopped: done\)$)")
                      .size(),
              1u)
            << ran.out;
}

TEST_F(TpctlTest, ARecordingThatAWriteCannotFinishEndsWithAWholeLine) {
    // A file size limit, as a full disk would, stops the recording inside a line: what it holds
    // is cut back to its last whole line, so that the replay reads the events recorded, and no
    // other (touch 10 out of touch 1065).
    std::string text;
    // Recorded, a line such as "0.001000 touch 1065 0" takes 22 bytes, so 500 of them need about
    // 11000. The limit set below is at most 4096 bytes, whether the shell counts blocks of 512 or
    // of 1024, so the recording cannot fit.
    for (int i = 0; i < 500; ++i) text += std::to_string(i * 0.001) + " touch 1065\n";
    const std::string played = Scenario("many.txt", text);
    const std::string recorded = mDir + "/cut.txt";
    mFiles.push_back(recorded);
    // The trap makes the shell ignore SIGXFSZ, which would kill the process at the limit; the
    // write then fails with an error instead. exec keeps both the limit and the ignored signal.
    // The words after the script become $0, $1 and $2, so the paths need no quoting inside it.
    Process process("/bin/sh", {"-c",
                                "trap '' XFSZ; ulimit -f 4; exec \"$0\" listen --scenario "
                                "\"$1\" --until-done --record \"$2\"",
                                TPCTL_PATH, played, recorded});
    ASSERT_TRUE(process.started());
    Ran ran = process.Finish();
    EXPECT_EQ(ran.status, 1) << ran.out << ran.err;
    std::smatch said;
    const std::string err = ran.err;
    // The number in brackets is kept for the comparison with what the file holds. said points into
    // err, which is why err is a copy that lives as long.
    ASSERT_TRUE(std::regex_search(
            err, said,
            std::regex("tpctl: the recording " + recorded +
                       " stopped after ([0-9]+) events: it cannot be written: File too large\n")))
            << err;
    EXPECT_EQ(Matching(ran.out, R"(^summary: .*\(stopped: recording stopped\)$)").size(), 1u)
            << ran.out;

    const std::string file = ReadFile(recorded);
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(file.back(), '\n') << file;
    const sim::Scenario back = ReadRecording(file);
    EXPECT_GT(back.events.size(), 0u) << file;
    // The count in the message has to be that of the whole lines left in the file, not of the
    // events that were tried.
    EXPECT_EQ(back.events.size(), std::stoul(said[1].str())) << file;
    // A line cut inside its number could still parse, as another event, so the count alone would
    // not be enough.
    for (const sim::ScenarioEvent& e : back.events) EXPECT_EQ(e.event, 1065) << file;
}

TEST_F(TpctlTest, ARecordingOnStandardOutputIsAScenarioAlone) {
    Ran ran = Tpctl({"glove", "on", "--", "listen", "--scenario", ShortScenario(), "--until-done",
                     "--record", "-"});
    ASSERT_EQ(ran.status, 0) << ran.out << ran.err;
    // The whole of stdout goes to the parser, so a single line of another kind, such as the result
    // of glove on, would make it fail.
    EXPECT_EQ(ReadRecording(ran.out).events.size(), 9u) << ran.out;
    // What tpctl prints besides goes to stderr.
    for (const char* line : {"^glove on: ok$", "recording to standard output; Ctrl-C stops$",
                             R"(^summary: touch 3/3, pen 4/4, grip 2/2 in )"}) {
        EXPECT_EQ(Matching(ran.err, line).size(), 1u) << line << " in:\n" << ran.err;
    }
    EXPECT_EQ(Matching(ran.err, R"(^\[.*\] touch  event=)").size(), 3u) << ran.err;

    // A recording that cannot be written any more ends the listen, after unregistering. The
    // events outlast any wait here, so that one comes after the reader has gone.
    std::string text;
    // As in the test of a reader that goes away, the events reach 200 s, longer than kHang.
    for (int i = 1; i <= 1000; ++i) text += std::to_string(i * 0.2) + " touch 1\n";
    const std::string path = Scenario("long.txt", text);
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction previous = {};
    sigaction(SIGPIPE, &ignore, &previous);
    Process process(TPCTL_PATH, {"--log", "listen", "--scenario", path, "--record", "-"});
    sigaction(SIGPIPE, &previous, nullptr);
    ASSERT_TRUE(process.started());
    // Stdout is the recording here, so the wait is for a line in the scenario's form: code 1,
    // value 0.
    ASSERT_TRUE(process.ReadUntil(
            [](const std::string& out) { return out.find(" touch 1 0\n") != std::string::npos; }));
    process.CloseOut();
    ran = process.Finish();
    // The run fails although the reader chose to leave: the recording is not complete.
    EXPECT_EQ(ran.status, 1) << ran.err;
    EXPECT_NE(ran.err.find("tpctl: the recording standard output stopped after "),
              std::string::npos)
            << ran.err;
    EXPECT_NE(ran.err.find(": it cannot be written: Broken pipe\n"), std::string::npos) << ran.err;
    EXPECT_NE(ran.err.find("hwTsSetCallback: unregister ok"), std::string::npos) << ran.err;
    // The summary is on stderr, like the other output, since stdout belongs to the recording.
    EXPECT_EQ(Matching(ran.err, R"(^summary: .*\(stopped: recording stopped\)$)").size(), 1u)
            << ran.err;

    ran = Tpctl({"listen", "--touch", "--record", mDir + "/no/such/dir.txt"});
    // Status 1 and not 2: the line itself is well formed, and the file turns out to be impossible
    // to create only when the listen runs.
    EXPECT_EQ(ran.status, 1) << ran.out << ran.err;
    EXPECT_NE(ran.err.find("tpctl: listen: cannot create the recording " + mDir +
                           "/no/such/dir.txt: No such file or directory\n"),
              std::string::npos)
            << ran.err;
}

}  // namespace

namespace {

// --json after the word that is refused still makes the refusal a JSON outcome on stdout, as it
// does when --json comes first: a global option comes anywhere.
TEST_F(TpctlFilesTest, BadInputBeforeJsonIsAJsonOutcomeToo) {
    // A bad subcommand and a bad option, each refused at a word that comes before --json. The rest
    // of the line still has to be looked through for it.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"bogus", "--json"}, {"--bogus", "--json"}}) {
        Ran ran = Tpctl(args);
        EXPECT_EQ(ran.status, 2) << args[0] << ran.err;
        std::vector<Json> lines = ParseJsonLines(ran.out);
        // The single outcome is an error in JSON. An empty stdout would mean that the option after
        // the bad word was not seen.
        ASSERT_EQ(lines.size(), 1u) << args[0] << ": stdout was '" << ran.out << "'";
        EXPECT_EQ(lines[0]["type"].str(), "error") << ran.out;
    }
}

}  // namespace
