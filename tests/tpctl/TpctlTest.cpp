// tpctl as a user runs it: a subprocess, its output, and its exit status.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

extern char** environ;

namespace {

using namespace std::chrono_literals;

// Far beyond what any run here takes, even under a sanitizer: only a hang reaches it.
constexpr auto kHang = 120s;

struct Ran {
    int status = -1;  // exit status; -1 if it did not exit
    std::string out;
    std::string err;
};

// A running tpctl whose output is collected as it comes.
class Process {
  public:
    explicit Process(const std::vector<std::string>& args) {
        int outPipe[2];
        int errPipe[2];
        if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
        posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
        std::vector<std::string> all = {TPCTL_PATH};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&mPid, TPCTL_PATH, &actions, nullptr, argv.data(), environ) != 0) {
            mPid = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        close(outPipe[1]);
        close(errPipe[1]);
        mOutFd = outPipe[0];
        mErrFd = errPipe[0];
    }
    ~Process() {
        if (mPid > 0 && !mReaped) {
            kill(mPid, SIGKILL);
            waitpid(mPid, nullptr, 0);
        }
        if (mOutFd >= 0) close(mOutFd);
        if (mErrFd >= 0) close(mErrFd);
    }

    bool started() const { return mPid > 0; }
    pid_t pid() const { return mPid; }

    // Reads output until pred holds for stdout, or both pipes end. False on a hang.
    bool ReadUntil(const std::function<bool(const std::string&)>& pred) {
        const auto deadline = std::chrono::steady_clock::now() + kHang;
        while (!pred(mRan.out)) {
            struct pollfd fds[2] = {{mOutFd, POLLIN, 0}, {mErrFd, POLLIN, 0}};
            int open = 0;
            for (auto& f : fds) open += f.fd >= 0 ? 1 : 0;
            if (open == 0) return pred(mRan.out);
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            int polled = poll(fds, 2, static_cast<int>(left.count()));
            if (polled < 0 && errno != EINTR) return false;
            Drain(&mOutFd, fds[0].revents, &mRan.out);
            Drain(&mErrFd, fds[1].revents, &mRan.err);
        }
        return true;
    }

    // Collects everything and the exit status.
    Ran Finish() {
        bool ended = ReadUntil([](const std::string&) { return false; }) || true;
        (void)ended;
        if (mOutFd >= 0 || mErrFd >= 0) {
            ADD_FAILURE() << "tpctl hung; output so far:\n" << mRan.out << mRan.err;
            return mRan;
        }
        int status = 0;
        if (waitpid(mPid, &status, 0) == mPid) {
            mReaped = true;
            mRan.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            if (WIFSIGNALED(status)) mRan.err += "[killed by signal]";
        }
        return mRan;
    }

  private:
    static void Drain(int* fd, short revents, std::string* into) {
        if (*fd < 0 || (revents & (POLLIN | POLLHUP | POLLERR)) == 0) return;
        char buffer[4096];
        ssize_t n = read(*fd, buffer, sizeof(buffer));
        if (n > 0) {
            into->append(buffer, static_cast<size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            close(*fd);
            *fd = -1;
        }
    }

    pid_t mPid = -1;
    int mOutFd = -1;
    int mErrFd = -1;
    bool mReaped = false;
    Ran mRan;
};

Ran Tpctl(const std::vector<std::string>& args) {
    Process process(args);
    EXPECT_TRUE(process.started());
    return process.Finish();
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::vector<std::string> Matching(const std::string& text, const std::string& pattern) {
    std::vector<std::string> found;
    const std::regex re(pattern);
    for (const std::string& line : Lines(text)) {
        if (std::regex_search(line, re)) found.push_back(line);
    }
    return found;
}

// Just enough JSON to read tpctl's lines back.
struct Json {
    std::variant<std::nullptr_t, bool, double, std::string, std::vector<Json>,
                 std::map<std::string, Json>>
            v;
    const Json& operator[](const std::string& key) const {
        static const Json none;
        const auto* object = std::get_if<std::map<std::string, Json>>(&v);
        if (object == nullptr) return none;
        auto it = object->find(key);
        return it == object->end() ? none : it->second;
    }
    bool has(const std::string& key) const {
        const auto* object = std::get_if<std::map<std::string, Json>>(&v);
        return object != nullptr && object->count(key) != 0;
    }
    std::string str() const {
        const auto* s = std::get_if<std::string>(&v);
        return s != nullptr ? *s : "<not a string>";
    }
    double num() const {
        const auto* d = std::get_if<double>(&v);
        return d != nullptr ? *d : -1e300;
    }
    const std::vector<Json>& arr() const {
        static const std::vector<Json> none;
        const auto* a = std::get_if<std::vector<Json>>(&v);
        return a != nullptr ? *a : none;
    }
};

class JsonReader {
  public:
    explicit JsonReader(const std::string& text) : mText(text) {}

    // The whole text as one value; false if it is not exactly one.
    bool Read(Json* out) {
        if (!Value(out)) return false;
        Space();
        return mPos == mText.size();
    }

  private:
    void Space() {
        while (mPos < mText.size() && isspace(static_cast<unsigned char>(mText[mPos]))) ++mPos;
    }
    bool Eat(char c) {
        Space();
        if (mPos < mText.size() && mText[mPos] == c) {
            ++mPos;
            return true;
        }
        return false;
    }
    bool Literal(const char* word) {
        size_t n = strlen(word);
        if (mText.compare(mPos, n, word) != 0) return false;
        mPos += n;
        return true;
    }
    static void Utf8(uint32_t code, std::string* out) {
        if (code < 0x80) {
            out->push_back(static_cast<char>(code));
        } else if (code < 0x800) {
            out->push_back(static_cast<char>(0xC0 | (code >> 6)));
            out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else {
            out->push_back(static_cast<char>(0xE0 | (code >> 12)));
            out->push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
        }
    }
    bool String(std::string* out) {
        if (!Eat('"')) return false;
        while (mPos < mText.size()) {
            unsigned char c = static_cast<unsigned char>(mText[mPos++]);
            if (c == '"') return true;
            if (c < 0x20) return false;  // must have been escaped
            if (c != '\\') {
                out->push_back(static_cast<char>(c));
                continue;
            }
            if (mPos >= mText.size()) return false;
            char e = mText[mPos++];
            switch (e) {
                case '"':
                case '\\':
                case '/':
                    out->push_back(e);
                    break;
                case 'n':
                    out->push_back('\n');
                    break;
                case 't':
                    out->push_back('\t');
                    break;
                case 'r':
                    out->push_back('\r');
                    break;
                case 'b':
                    out->push_back('\b');
                    break;
                case 'f':
                    out->push_back('\f');
                    break;
                case 'u': {
                    if (mPos + 4 > mText.size()) return false;
                    uint32_t code =
                            static_cast<uint32_t>(std::stoul(mText.substr(mPos, 4), nullptr, 16));
                    mPos += 4;
                    Utf8(code, out);
                    break;
                }
                default:
                    return false;
            }
        }
        return false;
    }
    bool Value(Json* out) {
        Space();
        if (mPos >= mText.size()) return false;
        char c = mText[mPos];
        if (c == '{') {
            ++mPos;
            std::map<std::string, Json> object;
            if (!Eat('}')) {
                do {
                    std::string key;
                    Json value;
                    if (!String(&key) || !Eat(':') || !Value(&value)) return false;
                    object[key] = std::move(value);
                } while (Eat(','));
                if (!Eat('}')) return false;
            }
            out->v = std::move(object);
            return true;
        }
        if (c == '[') {
            ++mPos;
            std::vector<Json> array;
            if (!Eat(']')) {
                do {
                    Json value;
                    if (!Value(&value)) return false;
                    array.push_back(std::move(value));
                } while (Eat(','));
                if (!Eat(']')) return false;
            }
            out->v = std::move(array);
            return true;
        }
        if (c == '"') {
            std::string s;
            if (!String(&s)) return false;
            out->v = std::move(s);
            return true;
        }
        if (Literal("true")) {
            out->v = true;
            return true;
        }
        if (Literal("false")) {
            out->v = false;
            return true;
        }
        if (Literal("null")) {
            out->v = nullptr;
            return true;
        }
        size_t used = 0;
        const std::string rest = mText.substr(mPos);
        if (rest.empty() || !(isdigit(static_cast<unsigned char>(rest[0])) || rest[0] == '-')) {
            return false;
        }
        double number = std::strtod(rest.c_str(), nullptr);
        const std::regex re(R"(^-?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][-+]?[0-9]+)?)");
        std::smatch m;
        if (!std::regex_search(rest, m, re)) return false;
        used = static_cast<size_t>(m.length(0));
        mPos += used;
        out->v = number;
        return true;
    }

    const std::string& mText;
    size_t mPos = 0;
};

std::vector<Json> ParseJsonLines(const std::string& text) {
    std::vector<Json> objects;
    for (const std::string& line : Lines(text)) {
        Json value;
        EXPECT_TRUE(JsonReader(line).Read(&value)) << "not one JSON value: " << line;
        EXPECT_TRUE(value.has("type")) << line;
        objects.push_back(std::move(value));
    }
    return objects;
}

class TpctlTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char dir[] = "/tmp/tpctl_test_XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        mDir = dir;
    }
    void TearDown() override {
        for (const std::string& file : mFiles) unlink(file.c_str());
        rmdir(mDir.c_str());
    }

    std::string Scenario(const std::string& name, const std::string& text) {
        std::string path = mDir + "/" + name;
        std::ofstream(path) << text;
        mFiles.push_back(path);
        return path;
    }

    // Events spread over a short time, with main and sub pen events told apart by their codes.
    std::string ShortScenario() {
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

    std::string mDir;
    std::vector<std::string> mFiles;
};

TEST_F(TpctlTest, DemoStreamsEveryEventThenRunsTheDiagnosticsAndSnapshots) {
    Ran ran = Tpctl({"demo", "--speed", "4"});
    ASSERT_EQ(ran.status, 0) << ran.out << ran.err;
    EXPECT_EQ(ran.err, "");

    // Its sections, in order.
    std::vector<std::string> sections = Matching(ran.out, "^== ");
    ASSERT_EQ(sections.size(), 6u) << ran.out;
    EXPECT_NE(sections[0].find("built-in scenario, 14 events"), std::string::npos);
    const char* order[] = {"== modes", "== events", "== diagnostics", "== snapshots",
                           "== demo done"};
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(sections[i + 1], order[i]);

    const std::string stamp = R"(^\[ *[0-9]+\.[0-9]{3}\] )";
    EXPECT_EQ(Matching(ran.out, stamp + "touch  event=-?[0-9]+$").size(), 4u) << ran.out;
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
         {"^glove on: true$", "^register event callback: 0$", "^register grip callback: 0$",
          "^unregister event callback: 0$", "^unregister grip callback: 0$",
          "^chip-info: 0 \"zelvo-sim,", "^capacitance-mmi-test: 0 \"", "^snr-test: 0$",
          R"(^roi-data: true \[49\]( -?[0-9]+){49}$)", R"(^grip-data: true \[53\]( -?[0-9]+){53}$)",
          R"(^gesture-data: true \[6\]( -?[0-9]+){6}$)", "^  glove=on$"}) {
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
        std::vector<std::string> got;
        const std::regex re(pattern);
        for (const std::string& line : Lines(ran.out)) {
            std::smatch m;
            if (std::regex_search(line, m, re)) got.push_back(m[1]);
        }
        return got;
    };
    EXPECT_EQ(values(R"(\] touch  event=(\S+)$)"), (std::vector<std::string>{"7", "8", "9"}));
    EXPECT_EQ(values(R"(\] pen    (event=1\d .*)$)"),
              (std::vector<std::string>{R"(event=11 value=120 text="tip \"q\" \\")",
                                        R"(event=12 value=0 text="up")"}));
    EXPECT_EQ(values(R"(\] pen    (event=2\d .*)$)"),
              (std::vector<std::string>{R"(event=21 value=80 text="eraser")",
                                        R"(event=22 value=0 text="sub up")"}));
    EXPECT_EQ(values(R"(\] grip   (.*)$)"),
              (std::vector<std::string>{R"([53] 1 2 3 ...)", R"([53] 4 5 ...)"}));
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

    const Json& echo = lines[11];
    EXPECT_EQ(echo["command"].str(), "run-command");
    EXPECT_EQ(echo["result"].num(), 0);
    // Valid UTF-8 comes through as it is; a stray byte comes out as its code point.
    EXPECT_EQ(echo["text"].str(), "q\"b\\s/\n\t\x01 \xc3\xa9 \xc3\xbf");
    EXPECT_EQ(echo["args"].arr().size(), 2u);

    const Json& roi = lines[12];
    EXPECT_EQ(roi["command"].str(), "roi-data");
    EXPECT_EQ(std::get<bool>(roi["result"].v), false);
    EXPECT_EQ(std::get<bool>(roi["ok"].v), false);
    EXPECT_TRUE(roi["data"].arr().empty());
}

TEST_F(TpctlTest, StateCarriesAlongAChainAndFailuresSetTheExitStatus) {
    Ran ran = Tpctl({"glove", "on", "--", "cover-window", "on", "0", "0", "1080", "600", ",",
                     "doze", "1", "0", "0", "--", "run-command", "state", ""});
    ASSERT_EQ(ran.status, 0) << ran.out << ran.err;
    for (const char* line :
         {"^glove on: true$", "^cover-window on 0 0 1080 600: true$", "^run-command state \"\": 0$",
          "^  glove=on$", "^  cover_window=on 0 0 1080 600$", "^  doze=1 0 0$"}) {
        EXPECT_EQ(Matching(ran.out, line).size(), 1u) << line << " in:\n" << ran.out;
    }

    // A result that reports a failure is printed, the chain goes on, and the status is 1.
    ran = Tpctl({"cover-window", "on", "5", "5", "5", "5", "--", "callback", "on", "--", "callback",
                 "on", "--", "run-command", "nope", "--", "aft-state", "2"});
    EXPECT_EQ(ran.status, 1) << ran.out << ran.err;
    EXPECT_EQ(Lines(ran.out),
              (std::vector<std::string>{"cover-window on 5 5 5 5: false", "callback on: 0",
                                        "callback on: 1",
                                        "run-command nope: -22 \"unknown command 'nope' (try "
                                        "'help')\"",
                                        "aft-state 2: 0"}));
}

TEST_F(TpctlTest, ListenStopsOnCtrlCOrAtTheEndOfItsDuration) {
    const std::string path = Scenario("far.txt", "0 touch 3\n1000 pen main 1 1 late\n");
    {
        Process process({"listen", "--scenario", path});
        ASSERT_TRUE(process.started());
        ASSERT_TRUE(process.ReadUntil([](const std::string& out) {
            return out.find("touch  event=3\n") != std::string::npos;
        }));
        kill(process.pid(), SIGINT);
        Ran ran = process.Finish();
        EXPECT_EQ(ran.status, 0) << ran.out << ran.err;
        EXPECT_EQ(ran.err, "");
        EXPECT_EQ(Matching(ran.out,
                           R"(^summary: touch 1/1, pen 0/1, grip 0/0 .*\(stopped: interrupt\)$)")
                          .size(),
                  1u)
                << ran.out;
    }
    Ran ran = Tpctl({"--json", "listen", "--scenario", path, "--duration", "0.2", "--pen"});
    EXPECT_EQ(ran.status, 0) << ran.out << ran.err;
    std::vector<Json> lines = ParseJsonLines(ran.out);
    ASSERT_EQ(lines.size(), 2u) << "only pen is shown, and the pen event is far ahead: " << ran.out;
    EXPECT_EQ(lines[1]["stopped"].str(), "duration");
    EXPECT_EQ(lines[1]["pen"].num(), 0);
    EXPECT_EQ(lines[1]["touch"].num(), 0);
}

TEST_F(TpctlTest, BadInputIsNamedOnStderrWithStatusTwoAndNothingRuns) {
    const std::string bad = Scenario("bad.txt", "# bad\n0.1 touch 1\n0.2 pen left 1 2 x\n");
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    const Case cases[] = {
            {{}, "no subcommand given"},
            {{"--json"}, "no subcommand given"},
            {{"--frob", "glove", "on"}, "unknown option '--frob'"},
            {{"frobnicate"}, "unknown subcommand 'frobnicate'"},
            {{"glove", "on", "--", "bogus"}, "unknown subcommand 'bogus'"},
            {{"glove"}, "glove: missing on|off"},
            {{"glove", "maybe"}, "glove: expected on or off, not 'maybe'"},
            {{"glove", "on", "off"}, "glove: unexpected argument 'off'"},
            {{"chip-info", "x"}, "chip-info: unexpected argument 'x'"},
            {{"doze", "1", "x", "0"}, "doze: PARAM1 must be an integer, not 'x'"},
            {{"gesture", "99999999999"}, "gesture: MASK must be an integer"},
            {{"cover-window", "on", "0", "0", "1080"}, "cover-window: missing Y1"},
            {{"run-command"}, "run-command: missing NAME"},
            {{"glove", "on", ",", "feature-config", "1"}, "feature-config: missing TEXT"},
            {{"listen", "--frob"}, "listen: unknown option '--frob'"},
            {{"listen", "--duration"}, "listen: --duration needs seconds"},
            {{"listen", "--duration", "0"}, "--duration must be a number of seconds above 0"},
            {{"listen", "--speed", "fast"}, "--speed must be a number above 0"},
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
        EXPECT_EQ(ran.out, "") << shown << ": nothing runs";
    }
}

TEST_F(TpctlTest, HelpCoversEverySubcommand) {
    Ran ran = Tpctl({"--help"});
    ASSERT_EQ(ran.status, 0) << ran.err;
    std::vector<std::string> names;
    bool inList = false;
    for (const std::string& line : Lines(ran.out)) {
        if (line == "subcommands:") {
            inList = true;
        } else if (inList && line.empty()) {
            break;
        } else if (inList && line.rfind("  ", 0) == 0 && line[2] != ' ') {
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
                                 "demo",
                                 "help"}) {
        EXPECT_NE(std::find(names.begin(), names.end(), expected), names.end()) << expected;
    }
    for (const std::string& name : names) {
        Ran help = Tpctl({"help", name});
        EXPECT_EQ(help.status, 0) << name;
        EXPECT_EQ(help.out.rfind("usage: tpctl " + name, 0), 0u) << help.out;
    }
    Ran listen = Tpctl({"listen", "--help"});
    EXPECT_EQ(listen.status, 0);
    EXPECT_NE(listen.out.find("TIME pen main|sub EVENT VALUE TEXT"), std::string::npos)
            << listen.out;
}

TEST_F(TpctlTest, LogShowsTheServiceLinesOnlyWhenAsked) {
    Ran quiet = Tpctl({"glove", "on"});
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.err, "");
    Ran loud = Tpctl({"--log", "glove", "on"});
    EXPECT_EQ(loud.status, 0);
    EXPECT_EQ(loud.out, "glove on: true\n");
    EXPECT_NE(loud.err.find("TS_AIDL_Service"), std::string::npos) << loud.err;
    EXPECT_NE(loud.err.find("hwTsSetGloveMode"), std::string::npos) << loud.err;
}

}  // namespace
