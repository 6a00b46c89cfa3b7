// tpctl plot's command line: what it refuses, where it writes the page and what it says of it.
// The page itself is tested in a browser (plot_browser_test.py).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "TpctlFilesTest.h"

namespace tpctltest {
namespace {

using PlotTest = TpctlFilesTest;

bool Exists(const std::string& path) {
    struct stat st = {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
}

TEST_F(PlotTest, BadInputIsRefusedWithStatusTwo) {
    const std::string good = File("good.txt", "0.1 touch 1\n");
    const std::string bad = File("bad.txt", "0.1 touch 1\n0.2 pen left 1 2 x\n");
    struct Case {
        std::vector<std::string> args;
        std::string said;
    };
    const Case cases[] = {
            {{"plot"}, "plot: it needs a capture"},
            {{"plot", good, good, good}, "plot: unexpected argument '" + good + "'"},
            {{"plot", mDir + "/none.txt"}, "plot: cannot open " + mDir + "/none.txt"},
            {{"plot", good, bad}, "plot: " + bad + " line 2: bad pen channel 'left'"},
            {{"plot", good, "-o"}, "plot: -o needs a value"},
            {{"plot", good, "-o", "a.html", "--output=b.html"}, "plot: -o is given twice"},
            {{"plot", good, "--time-tolerance", "1"}, "plot: --time-tolerance is for two captures"},
            {{"plot", good, good, "--time-tolerance", "x"},
             "plot: --time-tolerance must be a number of seconds"},
            {{"plot", good, "--zoom"}, "plot: unknown option '--zoom'\n"},
            {{"plot", good, "--ouptut", "x"},
             "plot: unknown option '--ouptut'; did you mean --output?"},
            {{"plot", good, good, "--time-tolerance", "1000000000"},
             "plot: --time-tolerance must be a number of seconds from 0 to 604800"},
            {{"plot", "-"}, "plot: a capture on standard input needs -o FILE.html"},
            {{"plot", "-", "-", "-o", "x.html"},
             "plot: standard input can be one of the two, not both"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.said);
        Ran ran = Tpctl(c.args);
        EXPECT_EQ(ran.status, 2) << ran.out << ran.err;
        EXPECT_EQ(ran.out, "");
        EXPECT_EQ(ran.err.rfind("tpctl: " + c.said, 0), 0u) << ran.err;
    }
    EXPECT_FALSE(Exists(mDir + "/good.html"));
}

TEST_F(PlotTest, WritesThePageBesideTheCaptureAndCountsEachLane) {
    const std::string capture = File("capture.txt",
                                     "# Build: b\n# Chip: c\n0.1 touch 1\n0.2 pen main 1 5 a\n"
                                     "0.3 pen sub 2 6 b\n0.4 pen unknown 3 7 c\n0.5 grip 1 2\n");
    const std::string page = Path("capture.html");
    Ran ran = Tpctl({"plot", capture});
    EXPECT_EQ(ran.status, 0) << ran.out << ran.err;
    EXPECT_EQ(ran.out, "plot: " + page + ": " + capture +
                               " (touch 1, pen main 1, pen sub 1, pen unknown 1, grip 1)\n");
    EXPECT_TRUE(Exists(page));

    // Two captures: compare's differences are counted, and they are no failure of plot's. The
    // touch of another code is one missing and one extra; the pen and grip events are missing.
    const std::string other = File("other.txt", "0.1 touch 2\n");
    const std::string both = Path("both.html");
    ran = Tpctl({"--json", "plot", capture, other, "-o", both});
    EXPECT_EQ(ran.status, 0) << ran.out << ran.err;
    EXPECT_NE(ran.out.find("\"type\":\"plot\",\"ok\":true"), std::string::npos) << ran.out;
    EXPECT_NE(ran.out.find("\"b_touch\":1,"), std::string::npos) << ran.out;
    EXPECT_NE(ran.out.find("\"differences\":6}"), std::string::npos) << ran.out;
    EXPECT_TRUE(Exists(both));

    // From standard input to standard output: the page alone.
    Streams in;
    in.inFile = capture;
    ran = Tpctl({"plot", "-", "-o", "-"}, in);
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(ran.out.rfind("<!DOCTYPE html>", 0), 0u);
}

// In a chain, plot reads the recording that the listen before it made.
TEST_F(PlotTest, InAChainPlotsTheRecordingThatTheListenBeforeItMade) {
    const std::string scenario = File("s.txt", "0.05 touch 7\n0.06 grip 1\n");
    const std::string replay = Path("replay.txt");
    const std::string page = Path("replay.html");
    Ran ran = Tpctl({"listen", "--scenario", scenario, "--until-done", "--record", replay, "--",
                     "plot", replay});
    EXPECT_EQ(ran.status, 0) << ran.out << ran.err;
    EXPECT_NE(ran.out.find("plot: " + page + ": " + replay +
                           " (touch 1, pen main 0, pen sub 0, pen unknown 0, grip 1)"),
              std::string::npos)
            << ran.out << ran.err;
    EXPECT_TRUE(Exists(page));

    // On standard input, stale before the run: what the listen records, once it has.
    File("replay.txt", "0.01 touch 1\n0.02 touch 2\n0.03 touch 3\n");
    Streams in;
    in.inFile = replay;
    ran = Tpctl({"listen", "--scenario", scenario, "--until-done", "--record", replay, "--", "plot",
                 "-", "-o", page},
                in);
    EXPECT_EQ(ran.status, 0) << ran.out << ran.err;
    EXPECT_NE(ran.out.find("plot: " + page +
                           ": standard input (touch 1, pen main 0, pen sub 0, pen unknown 0, grip "
                           "1)"),
              std::string::npos)
            << ran.out << ran.err;
}

}  // namespace
}  // namespace tpctltest
