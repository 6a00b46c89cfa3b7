// Running tpctl as a user does: a subprocess, its output as it comes, and its exit status; and
// just enough JSON to read its lines back.
#pragma once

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

// Starts a program with chosen arguments, environment and standard streams, gathers its stdout and
// stderr through two pipes, and reads back the JSON it prints. A caller makes a Process, checks
// started(), may wait for some output with ReadUntil or signal pid(), and ends with Finish, which
// reads both pipes to their end before it waits for the exit. What is read on the way gathers in
// the one Ran that Finish returns. The functions after it split that text into lines, pick lines
// by pattern, or parse them with JsonReader into a tree of Json values.
extern char** environ;

namespace tpctltest {

using namespace std::chrono_literals;

// Far beyond what any run here takes, even under a sanitizer: only a hang reaches it.
inline constexpr auto kHang = 120s;

struct Ran {
    int status = -1;  // exit status; -1 if it did not exit
    std::string out;
    std::string err;
};

// Where a tpctl's standard input and output are.
struct Streams {
    // kFull puts /dev/full on descriptor 1, where a write fails for lack of space; kClosed leaves
    // descriptor 1 closed, so a write fails as a bad descriptor.
    enum class Out { kPipe, kFull, kClosed };
    Out out = Out::kPipe;
    bool closeIn = false;
    std::string inFile;  // standard input from this file; else it is the test's own
};

// A running tpctl whose output is collected as it comes.
class Process {
  public:
    // program: the tpctl binary to run; env: NAME=VALUE entries that it has in place of, or
    // beside, the test's own environment.
    Process(const char* program, const std::vector<std::string>& args, const Streams& streams = {},
            const std::vector<std::string>& env = {}) {
        int outPipe[2];
        int errPipe[2];
        // Close-on-exec keeps the pipes' own descriptors out of the child, which has just the
        // copies made by dup2. Were the read end inherited, the child would count as a reader of
        // its own output, and CloseOut would not break the pipe.
        if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        switch (streams.out) {
            case Streams::Out::kPipe:
                posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
                break;
            case Streams::Out::kFull:
                posix_spawn_file_actions_addopen(&actions, 1, "/dev/full", O_WRONLY, 0);
                break;
            case Streams::Out::kClosed:
                posix_spawn_file_actions_addclose(&actions, 1);
                break;
        }
        // The actions run in the child in the order they are added. With inFile set as well, the
        // open that follows puts the file on descriptor 0 again.
        if (streams.closeIn) posix_spawn_file_actions_addclose(&actions, 0);
        if (!streams.inFile.empty()) {
            posix_spawn_file_actions_addopen(&actions, 0, streams.inFile.c_str(), O_RDONLY, 0);
        }
        posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
        std::vector<std::string> all = {program};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        // The pointers lead into the strings of the vector, so it must be complete before this
        // loop and stay unchanged until the spawn. The null entry ends the list, as exec needs.
        for (std::string& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> vars = env;
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string var = *e;
            bool replaced = false;
            for (const std::string& given : env) {
                // Compares the names with their '=' included, so that a given PATH=x replaces
                // PATH=/bin but leaves PATHS=y alone.
                replaced |= given.compare(0, given.find('=') + 1, var, 0, var.find('=') + 1) == 0;
            }
            if (!replaced) vars.push_back(var);
        }
        std::vector<char*> envp;
        for (std::string& v : vars) envp.push_back(v.data());
        envp.push_back(nullptr);
        // No search of PATH is made: program must be a path. After a failure the pid may hold
        // anything, so it is set back to -1 for started() and the destructor.
        if (posix_spawn(&mPid, program, &actions, nullptr, argv.data(), envp.data()) != 0) {
            mPid = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        // The parent must give up the write ends, or the pipes would not end when the child exits
        // and Finish would wait out kHang.
        close(outPipe[1]);
        close(errPipe[1]);
        mOutFd = outPipe[0];
        mErrFd = errPipe[0];
    }
    ~Process() {
        // A test that leaves early through an ASSERT may have a child still running: it is killed
        // and reaped here. After Finish has reaped it, the pid may belong to another process,
        // hence the check of mReaped.
        if (mPid > 0 && !mReaped) {
            kill(mPid, SIGKILL);
            waitpid(mPid, nullptr, 0);
        }
        if (mOutFd >= 0) close(mOutFd);
        if (mErrFd >= 0) close(mErrFd);
    }

    bool started() const { return mPid > 0; }
    pid_t pid() const { return mPid; }
    // Stops reading the output, as `head` does once it has its lines.
    void CloseOut() {
        // With the last reader gone, the child's next write to stdout raises SIGPIPE, or fails
        // with EPIPE if that is ignored. The -1 makes poll and Drain pass over this pipe, so
        // stderr is still read.
        if (mOutFd >= 0) close(mOutFd);
        mOutFd = -1;
    }

    // Reads output until pred holds for stdout (or stderr, with Of::kErr), or both pipes end.
    // False on a hang.
    enum class Of { kOut, kErr };
    bool ReadUntil(const std::function<bool(const std::string&)>& pred, Of of = Of::kOut) {
        // A reference, so the predicate sees what Drain appends. It is tried before the first poll
        // too: text collected by an earlier call counts.
        const std::string& text = of == Of::kOut ? mRan.out : mRan.err;
        const auto deadline = std::chrono::steady_clock::now() + kHang;
        while (!pred(text)) {
            struct pollfd fds[2] = {{mOutFd, POLLIN, 0}, {mErrFd, POLLIN, 0}};
            int open = 0;
            for (auto& f : fds) open += f.fd >= 0 ? 1 : 0;
            if (open == 0) return pred(text);
            // Worked out again in every round, so a child that keeps printing cannot push the
            // deadline back.
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            int polled = poll(fds, 2, static_cast<int>(left.count()));
            // An interrupted poll leaves both revents at 0, so the two Drain calls do nothing and
            // the loop goes round again.
            if (polled < 0 && errno != EINTR) return false;
            // Both pipes are emptied whichever one is waited on: a child that fills the other
            // would block in its write and not reach the awaited output.
            Drain(&mOutFd, fds[0].revents, &mRan.out);
            Drain(&mErrFd, fds[1].revents, &mRan.err);
        }
        return true;
    }

    // Collects everything and the exit status.
    Ran Finish() {
        // The predicate never holds, so this reads until both pipes end or the time runs out. The
        // result is dropped: the descriptors left open tell the two apart.
        bool ended = ReadUntil([](const std::string&) { return false; }) || true;
        (void)ended;
        if (mOutFd >= 0 || mErrFd >= 0) {
            ADD_FAILURE() << "tpctl hung; output so far:\n" << mRan.out << mRan.err;
            return mRan;
        }
        int status = 0;
        // Waiting comes after the reading, since a child blocked on a full pipe would not exit.
        // The status is decoded only for a normal exit; death by a signal leaves -1 and a mark at
        // the end of err.
        if (waitpid(mPid, &status, 0) == mPid) {
            mReaped = true;
            mRan.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            if (WIFSIGNALED(status)) mRan.err += "[killed by signal]";
        }
        return mRan;
    }

  private:
    static void Drain(int* fd, short revents, std::string* into) {
        // A hang-up or an error is reported though only POLLIN was asked for, and it too needs a
        // read, to fetch what is left or to find the end.
        if (*fd < 0 || (revents & (POLLIN | POLLHUP | POLLERR)) == 0) return;
        char buffer[4096];
        ssize_t n = read(*fd, buffer, sizeof(buffer));
        if (n > 0) {
            into->append(buffer, static_cast<size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            // A read of 0 bytes is the end of the pipe. Setting the descriptor to -1 is what
            // ReadUntil counts to know that both have ended.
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

// A newline at the very end gives no extra line, while empty lines inside are kept: "a\n\nb\n"
// gives "a", "" and "b".
inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The pattern is searched in one line at a time, so ^ and $ stand for the ends of that line, and a
// pattern without them may match anywhere in it.
inline std::vector<std::string> Matching(const std::string& text, const std::string& pattern) {
    std::vector<std::string> found;
    const std::regex re(pattern);
    for (const std::string& line : Lines(text)) {
        if (std::regex_search(line, re)) found.push_back(line);
    }
    return found;
}

// Just enough JSON to read tpctl's lines back.
struct Json {
    // The null type comes first, so a default Json is null.
    std::variant<std::nullptr_t, bool, double, std::string, std::vector<Json>,
                 std::map<std::string, Json>>
            v;
    // A missing key, or a value that is no object, gives one shared null, so lookups can be
    // chained without checks. Where missing and null must be told apart, has() does it.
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
    // Like the text that str() gives for a wrong type, this is a value no test expects, so a
    // comparison fails with a message instead of an exception.
    double num() const {
        const auto* d = std::get_if<double>(&v);
        return d != nullptr ? *d : -1e300;
    }
    // The reference points into this Json, which must outlive its use.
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
    // Skips white space first, and that stays skipped even when the character is not the one asked
    // for.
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
        // compare throws if mPos is past the end; Value has checked that before it calls here.
        // What follows the word is left to the caller, so "truex" fails there.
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
    // Appends to out without clearing it, so callers pass an empty string. On failure out may hold
    // the part read so far.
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
                // After a comma another member must follow, so a trailing comma is an error. The
                // empty object is dealt with before the loop for the same reason.
                do {
                    std::string key;
                    Json value;
                    if (!String(&key) || !Eat(':') || !Value(&value)) return false;
                    // If a key comes twice, the later value replaces the earlier one.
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
        // strtod gives the value, but this pattern decides how many characters count, since strtod
        // also takes forms that JSON lacks. For "01" it takes just the "0", and the "1" left over
        // makes the caller fail.
        const std::regex re(R"(^-?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][-+]?[0-9]+)?)");
        std::smatch m;
        if (!std::regex_search(rest, m, re)) return false;
        used = static_cast<size_t>(m.length(0));
        mPos += used;
        out->v = number;
        return true;
    }

    // A reference, not a copy: the text must outlive the reader.
    const std::string& mText;
    size_t mPos = 0;
};

// A line that does not parse fails the test but still adds an entry, so the index of a value stays
// the number of its line.
inline std::vector<Json> ParseJsonLines(const std::string& text) {
    std::vector<Json> objects;
    for (const std::string& line : Lines(text)) {
        Json value;
        EXPECT_TRUE(JsonReader(line).Read(&value)) << "not one JSON value: " << line;
        EXPECT_TRUE(value.has("type")) << line;
        objects.push_back(std::move(value));
    }
    return objects;
}

}  // namespace tpctltest
