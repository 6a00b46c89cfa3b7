// tpctl's device build as a device engineer runs it, with the service reached through the service
// manager (tests/tpctl/DeviceHarness.cpp publishes it in tpctl's own process, over the simulated
// device, which reports events all the time as a touched panel does).
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "NotRootRun.h"
#include "TpctlProcess.h"
#include "sim/Scenario.h"

namespace {

using namespace tpctltest;

// Runs the harness binary to its end and hands back its status, stdout and stderr. Harness options
// such as --calls-fail must come first in args, because the harness stops looking for them at the
// first word it does not know and passes the rest to tpctl. A failed start is only an EXPECT,
// since ASSERT cannot be used in a function that returns a value.
Ran DeviceTpctl(const std::vector<std::string>& args) {
    Process process(TPCTL_DEVICE_PATH, args);
    EXPECT_TRUE(process.started());
    return process.Finish();
}

// The pattern is a regular expression, so callers escape the parentheses and brackets that tpctl
// prints literally.
size_t Count(const std::string& text, const std::string& pattern) {
    return Matching(text, pattern).size();
}

TEST(DeviceTpctlTest, CommandsReachTheServiceAndFailuresCarryNoSimulatorReason) {
    // One process runs the whole chain, with "--" between commands, so the state printed by
    // run-command can show the glove mode set just before it. The two failing commands at the end
    // make the status 1 although the earlier ones succeeded.
    Ran ran = DeviceTpctl({"glove", "on", "--", "run-command", "state", "", "--", "aft-state", "4",
                           "--", "roi-data"});
    EXPECT_EQ(ran.status, 1) << ran.out << ran.err;
    EXPECT_EQ(ran.err, "");
    for (const char* line : {"^glove on: ok$", "^run-command state \"\": ok$", "^  glove=on$",
                             "^aft-state 4: failed \\(-22\\)$", "^roi-data: failed$"}) {
        // Exactly one match is asked for, so a line printed twice fails as a missing one does.
        EXPECT_EQ(Count(ran.out, line), 1u) << line << " in:\n" << ran.out;
    }

    ran = DeviceTpctl({"--json", "aft-state", "4"});
    EXPECT_EQ(ran.status, 1) << ran.err;
    std::vector<Json> lines = ParseJsonLines(ran.out);
    // An ASSERT, because lines[0] is read next and must exist.
    ASSERT_EQ(lines.size(), 1u) << ran.out;
    EXPECT_EQ(lines[0]["result"].num(), -22);
    EXPECT_FALSE(lines[0].has("reason")) << ran.out;
}

TEST(DeviceTpctlTest, ACallThatFailsAsATransactionForAUserNotRootSaysToRunItAsRoot) {
    const std::string hint =
            "tpctl: a call failed as a transaction, and tpctl does not run as root: run it as "
            "root (adb root) on a userdebug or eng build\n";
    // Once a run, however many calls fail.
    Ran ran = NotRootDeviceTpctl({"--calls-fail", "glove", "on", "--", "glove", "off"});
    EXPECT_EQ(ran.status, 1) << ran.out << ran.err;
    // The alternation matches both "glove on" and "glove off", hence two lines for the two failed
    // calls.
    EXPECT_EQ(Count(ran.out, "^glove o(n|ff): failed: transaction failed, status -?[0-9]+$"), 2u)
            << ran.out;
    // The whole of stderr is compared, so a second hint for the second failed call would fail
    // here.
    EXPECT_EQ(ran.err, hint);

    // Not for a result that the service reports, which is no transaction failure.
    ran = NotRootDeviceTpctl({"aft-state", "4"});
    EXPECT_EQ(ran.status, 1) << ran.out << ran.err;
    EXPECT_EQ(ran.err, "");

    // DeviceTpctl keeps this process's user, so tpctl runs as root only when the tests do. For
    // another user the hint would rightly appear, and this part is left out.
    if (geteuid() == 0) {
        ran = DeviceTpctl({"--calls-fail", "glove", "on"});
        EXPECT_EQ(ran.status, 1) << ran.out << ran.err;
        EXPECT_EQ(ran.err, "") << "root has nothing to gain from adb root";
    }
}

// Every event line counted in the summary, and nothing after it.
void ExpectSummaryCountsTheLines(const Ran& ran, const char* stopped) {
    std::vector<std::string> lines = Lines(ran.out);
    // A failed ASSERT in this helper returns from the helper alone; the calling test goes on with
    // its next check.
    ASSERT_GE(lines.size(), 2u) << ran.out;
    std::smatch m;
    // The stop reason is pasted into the expression unescaped, so callers must pass plain words
    // such as "service died".
    const std::regex summary(
            R"(^summary: touch (\d+), pen (\d+), grip (\d+) in \S+ s \(stopped: )" +
            std::string(stopped) + R"(\)$)");
    // Matching the last line in full is what proves that no event was printed after the summary.
    // The groups in m point into that string, so lines must stay unchanged while m is read.
    ASSERT_TRUE(std::regex_match(lines.back(), m, summary)) << ran.out;
    EXPECT_EQ(std::stoul(m[1]), Count(ran.out, R"(^\[.*\] touch  event=)")) << ran.out;
    EXPECT_EQ(std::stoul(m[2]), Count(ran.out, R"(^\[.*\] pen    event=)")) << ran.out;
    EXPECT_EQ(std::stoul(m[3]), Count(ran.out, R"(^\[.*\] grip   \[53\])")) << ran.out;
}

TEST(DeviceTpctlTest, ListenPrintsWhatTheDeviceReportsUntilAStop) {
    // Driven by hand rather than through DeviceTpctl: this listen has no duration, so waiting for
    // its end before sending a signal would hang.
    Process process(TPCTL_DEVICE_PATH, {"listen"});
    ASSERT_TRUE(process.started());
    // The interrupt must wait until a line of each kind has been printed; sent earlier, it could
    // end the listen before some kind had arrived, and the counts would prove little.
    ASSERT_TRUE(process.ReadUntil([](const std::string& out) {
        return out.find("] touch ") != std::string::npos &&
               out.find("] pen ") != std::string::npos && out.find("] grip ") != std::string::npos;
    })) << "callbacks arrive in tpctl's process";
    kill(process.pid(), SIGINT);
    // Finish returns the output from the start, including what ReadUntil has already taken, as the
    // check of the first line below relies on.
    Ran ran = process.Finish();
    EXPECT_EQ(ran.status, 0) << ran.out << ran.err;
    EXPECT_EQ(ran.err, "");
    EXPECT_EQ(Lines(ran.out)[0], "listening to touch pen grip on the device; Ctrl-C stops");
    ExpectSummaryCountsTheLines(ran, "interrupt");

    ran = DeviceTpctl({"listen", "--grip", "--duration", "0.3"});
    EXPECT_EQ(ran.status, 0) << ran.out << ran.err;
    ExpectSummaryCountsTheLines(ran, "duration");
    // With only grip asked for, the summary's touch and pen numbers must be 0 as well, which the
    // helper has just compared with the same absent lines.
    EXPECT_EQ(Count(ran.out, "touch  event=|pen    event="), 0u) << ran.out;

    // No scenario: the summary has nothing to expect.
    ran = DeviceTpctl({"--json", "listen", "--duration", "0.2"});
    EXPECT_EQ(ran.status, 0) << ran.out << ran.err;
    std::vector<Json> json = ParseJsonLines(ran.out);
    // At least two objects, so that front and back are different ones: the opening line and the
    // summary.
    ASSERT_GE(json.size(), 2u);
    EXPECT_EQ(json.front()["type"].str(), "listen");
    EXPECT_FALSE(json.front().has("scenario"));
    EXPECT_EQ(json.back()["type"].str(), "summary");
    EXPECT_EQ(json.back()["stopped"].str(), "duration");
    EXPECT_FALSE(json.back().has("expected_touch")) << ran.out;
}

TEST(DeviceTpctlTest, ListenEndsWhenTheServiceDies) {
    Process process(TPCTL_DEVICE_PATH, {"listen", "--touch"});
    ASSERT_TRUE(process.started());
    // A printed touch event shows that the service is published and the callback registered. The
    // harness thread waits for SIGUSR2 just once, so a signal sent too early could be spent with
    // no binder to kill, or end the process if it is not blocked yet.
    ASSERT_TRUE(process.ReadUntil(
            [](const std::string& out) { return out.find("] touch ") != std::string::npos; }));
    kill(process.pid(), SIGUSR2);  // the harness: the service's process dies
    Ran ran = process.Finish();
    // Losing the service is a failure, unlike the interrupt above, which ends with 0.
    EXPECT_EQ(ran.status, 1) << ran.out << ran.err;
    // libbinder_ndk's death handler unlinks the dead binder itself and logs that the proxy
    // refused, on a device too: once, for tpctl's one link. tpctl adds nothing: an unlink of its
    // own that raced the handler's would make it two lines and a warning. The two writers are two
    // threads: either order.
    std::vector<std::string> err = Lines(ran.err);
    std::sort(err.begin(), err.end());
    // The expected lines must stand in sorted order too, since err has been sorted: "tpctl" comes
    // before "unlinkToDeath".
    EXPECT_EQ(err, (std::vector<std::string>{
                           "tpctl: the touchscreen service died during the listen",
                           "unlinkToDeath: removed reference to death recipient but unlink "
                           "failed: DEAD_OBJECT",
                   }))
            << ran.err;
    ExpectSummaryCountsTheLines(ran, "service died");
    EXPECT_EQ(Count(ran.out, "unregister"), 0u) << "a dead service has nothing to unregister";
}

TEST(DeviceTpctlTest, CallbacksLeftRegisteredAreReleasedBeforeTpctlEnds) {
    // The service outlives tpctl here, as on a device, and keeps delivering to what is
    // registered: tpctl must unregister before its output goes.
    Ran ran = DeviceTpctl({"--service-log", "callback", "on", "--", "grip-callback", "on", "--",
                           "callback", "on"});
    // The third command makes the status 1: a second "callback on" does not replace the first
    // registration but fails and names the command that holds it.
    EXPECT_EQ(ran.status, 1) << ran.out << ran.err;
    EXPECT_EQ(Count(ran.out, "^callback on: ok$"), 1u) << ran.out;
    EXPECT_EQ(Count(ran.out, "^grip-callback on: ok$"), 1u) << ran.out;
    EXPECT_EQ(Count(ran.out,
                    "^callback on: failed \\(1\\): the event callback is already "
                    "registered \\(by 'callback on'\\)$"),
              1u)
            << ran.out;
    // No command in the chain turns a callback off, so these lines can only come from tpctl's own
    // release at its end. They are the service's log, which reaches stderr through --service-log.
    EXPECT_NE(ran.err.find("hwTsSetCallback: unregister ok\n"), std::string::npos) << ran.err;
    EXPECT_NE(ran.err.find("hwTsSetGripCallback: unregister ok\n"), std::string::npos) << ran.err;
}

TEST(DeviceTpctlTest, WhatOnlyTheSimulatorHasIsBadInputAndNothingRuns) {
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    const Case cases[] = {
            {{"demo"}, "demo: needs the simulated device"},
            {{"listen", "--until-done"}, "listen: --until-done: a device's events are not known"},
            {{"listen", "--scenario", "-"}, "listen: --scenario: only the simulated device plays"},
            {{"listen", "--speed=2"}, "listen: --speed: only the simulated device plays"},
            {{"--log", "glove", "on"}, "tpctl: --log: the service runs in a process of its own"},
    };
    // Status 2 marks bad input, against 1 for a call that failed. The empty stdout shows that
    // nothing ran, even for the last case, whose "glove on" is valid by itself.
    for (const Case& c : cases) {
        Ran ran = DeviceTpctl(c.args);
        EXPECT_EQ(ran.status, 2) << c.message << ": " << ran.err;
        EXPECT_NE(ran.err.find(c.message), std::string::npos) << ran.err;
        EXPECT_EQ(ran.out, "");
    }
    Ran help = DeviceTpctl({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.find("--log"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("the host build of tpctl"), std::string::npos) << help.out;
    help = DeviceTpctl({"help", "listen"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("On a device there is no scenario"), std::string::npos) << help.out;
}

TEST(DeviceTpctlTest, AServiceNotDeclaredToTpctlIsOneErrorLineNamingBothCauses) {
    Ran ran = DeviceTpctl({"--undeclared", "glove", "on"});
    EXPECT_EQ(ran.status, 1);
    EXPECT_EQ(ran.out, "");
    EXPECT_EQ(ran.err,
              "tpctl: vendor.zelvo.hardware.tp.ITouchscreen/default is not declared to this "
              "process: either no VINTF manifest names it, or SELinux keeps this domain from "
              "finding it (look for avc: denied { find } in adb logcat -b events or dmesg)\n");
}

TEST(DeviceTpctlTest, AServiceDeclaredButNotRunningIsAwaitedForABoundedTime) {
    // The two cases cover --wait before the command with its value as a separate word, and --wait
    // after the command with its value joined by "=".
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--not-running", "--wait", "0.2", "glove", "on"},
          std::vector<std::string>{"--not-running", "listen", "--wait=0"}}) {
        Ran ran = DeviceTpctl(args);
        EXPECT_EQ(ran.status, 1) << ran.err;
        EXPECT_EQ(ran.out, "");
        // args[2] is "0.2" in the first case and "--wait=0" in the second, which selects the
        // number of seconds expected in the message.
        EXPECT_EQ(ran.err,
                  "tpctl: vendor.zelvo.hardware.tp.ITouchscreen/default is declared but not "
                  "running (waited " +
                          std::string(args[2] == "0.2" ? "0.2" : "0") +
                          " s; --wait S waits longer). Its log says why: logcat -s "
                          "vendor.zelvo.hardware.tp-service TS_AIDL_Service; its state in "
                          "init: getprop "
                          "init.svc.vendor.zelvo.hardware.tp-service\n");
    }
}

TEST(DeviceTpctlTest, ARecordingHoldsWhatTheListenPrinted) {
    // A writable array, because mkdtemp replaces the X characters in place.
    char dir[] = "/tmp/tpctl_device_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string path = std::string(dir) + "/capture.txt";
    // What the host has for the device's build property: longer than PROP_VALUE_MAX, as a
    // product's fingerprint may be.
    const std::string fingerprint =
            "zelvo/sim_phone_with_a_long_product_name/sim_phone_with_a_long_device_name:15/"
            "AP3A.240905.015/7:userdebug/test-keys";
    // The spawned process inherits the variable; it is removed straight after the run so that
    // later tests do not see it.
    setenv("HOST_PROPERTY_ro_build_fingerprint", fingerprint.c_str(), 1);
    Ran ran = DeviceTpctl({"listen", "--duration", "0.3", "--record", path});
    unsetenv("HOST_PROPERTY_ro_build_fingerprint");
    EXPECT_EQ(ran.status, 0) << ran.out << ran.err;
    ExpectSummaryCountsTheLines(ran, "duration");
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    // Removed before the checks, so that a failing ASSERT below leaves nothing in /tmp. The file
    // goes first, as rmdir takes only an empty folder.
    unlink(path.c_str());
    rmdir(dir);
    EXPECT_NE(text.str().find("\n# Service: vendor.zelvo.hardware.tp.ITouchscreen/default\n"),
              std::string::npos)
            << text.str();
    EXPECT_EQ(text.str().find("simulated device played"), std::string::npos) << text.str();
    // The fingerprint has 115 characters and PROP_VALUE_MAX is 92. The newline after it in the
    // search text makes a value cut at that length fail.
    EXPECT_NE(text.str().find("\n# Build: " + fingerprint + "\n"), std::string::npos) << text.str();
    EXPECT_NE(text.str().find("\n# Chip: zelvo-sim,ZT-SIM7650,"), std::string::npos) << text.str();
    sim::Scenario scenario;
    sim::ScenarioError error;
    // The recording must itself parse as a scenario, with its "#" header lines in place.
    ASSERT_EQ(sim::ParseScenario(text.str(), &scenario, &error), 0)
            << error.line << ": " << error.reason << " in:\n"
            << text.str();
    // Event lines start with "[", while the heading and the summary do not, so this counts the
    // printed events of all kinds.
    EXPECT_EQ(scenario.events.size(), Count(ran.out, R"(^\[)")) << text.str() << ran.out;
    // A pen callback carries code, value and text but no channel, so a recording writes each pen
    // event as main and marks its channel as unknown.
    EXPECT_EQ(scenario.CountOf(sim::EventKind::kSubPen), 0u);
    for (const sim::ScenarioEvent& e : scenario.events) {
        if (e.kind == sim::EventKind::kMainPen) {
            EXPECT_FALSE(e.channelKnown) << e.line;
        }
    }
}

}  // namespace

// A device module still being written, whose open() fills only the common header, picked as a
// product picks its module: the service's start names the empty entries in one line and ends
// with status 1, however the service is started.
TEST(DeviceTpctlTest, ADeviceModuleWithEmptyEntriesIsOneLineNamingThemAndStatus1) {
    // The spawned harness inherits it; this process loads no module itself.
    ASSERT_EQ(setenv("HOST_HAL_VARIANT_TOUCHSCREEN", "empty_entries", 1), 0);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"glove", "on"},
          std::vector<std::string>{"--calls-fail", "glove", "on"}}) {
        // Tells the two ways of starting apart in a failure: "glove" is the service binary's own
        // start, "--calls-fail" the harness's.
        SCOPED_TRACE(args[0]);
        Ran ran = DeviceTpctl(args);
        EXPECT_EQ(ran.status, 1) << ran.err;
        EXPECT_EQ(ran.out, "");
        // Anchored only at the end, because each way of starting may put its own words before the
        // reason.
        EXPECT_EQ(Count(ran.err,
                        "the touchscreen module touchscreen opened a device with empty "
                        "entries: tsOnCreate, tsSetGloveMode, .*, ts_get_grip_data \\(only "
                        "unused5 and unused12 may be NULL\\)$"),
                  1u)
                << ran.err;
        // Looks for the bare words as well, so that the same failure reported a second time in
        // another wording is caught.
        EXPECT_EQ(Count(ran.err, "empty entries"), 1u) << ran.err;
    }
    // The loop uses only EXPECT, so this line is reached even after a failure; an ASSERT there
    // could leave the variable set for later tests.
    unsetenv("HOST_HAL_VARIANT_TOUCHSCREEN");
}
