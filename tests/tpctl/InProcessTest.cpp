// tpctl's command line run in this process over the simulated device's backend, as main() runs it:
// no subprocess, so a debugger or a sanitizer sees the command line and the service together.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "CommandLine.h"
#include "SimBackend.h"

namespace {

struct Ran {
    int status = -1;
    std::string out;
    std::string err;
};

Ran RunInProcess(std::vector<std::string> words) {
    std::vector<char*> argv;
    std::string program = "tpctl";
    argv.push_back(program.data());
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    Ran ran;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // On a thread of its own: the backend blocks the service's stop signal in the thread that
    // connects, and that mask must not stay with the test's thread.
    std::thread run([&] {
        ran.status =
                tpctl::Main(tpctl::SimBackend(), static_cast<int>(argv.size() - 1), argv.data());
    });
    run.join();
    ran.out = testing::internal::GetCapturedStdout();
    ran.err = testing::internal::GetCapturedStderr();
    return ran;
}

TEST(TpctlInProcessTest, TheCommandLineRunsOverTheSimulatedBackendInThisProcess) {
    // A chain that carries state, then a listen whose callbacks are delivered in this process.
    Ran ran = RunInProcess(
            {"roi", "on", "--", "roi-data", "--", "listen", "--until-done", "--speed", "20"});
    EXPECT_EQ(ran.status, 0) << ran.out << ran.err;
    EXPECT_EQ(ran.out.rfind("roi on: ok\nroi-data: ok [49] ", 0), 0u) << ran.out;
    EXPECT_NE(ran.out.find("\nsummary: touch 4/4, pen 6/6, grip 4/4 in "), std::string::npos)
            << ran.out;

    // Bad input: nothing runs, and the status and message are those of the binary.
    ran = RunInProcess({"glove", "maybe"});
    EXPECT_EQ(ran.status, 2);
    EXPECT_EQ(ran.out, "");
    EXPECT_EQ(ran.err, "tpctl: glove: expected on or off, not 'maybe'\nTry 'tpctl help glove'.\n");
}

}  // namespace
