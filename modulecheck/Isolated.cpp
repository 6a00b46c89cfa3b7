/*
 * Forks a child to run the body, collects the lines it writes to a pipe, and works out how it
 * ended. The parent first reads until the pipe closes or the deadline passes, then waits for the
 * exit under that same deadline, and kills a child that is still there. Lines received before a
 * timeout or a crash stay in the outcome, so the caller has to look at both the lines and the
 * ending.
 */
#include "Isolated.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

namespace modulecheck {

namespace {

// How often the parent looks whether a child that closed its report pipe has ended.
constexpr int kReapPollMs = 10;

}  // namespace

ChildOutcome RunIsolated(
        const std::function<void(const std::function<void(const std::string&)>&)>& body,
        std::chrono::seconds bound) {
    ChildOutcome outcome;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        outcome.ending = std::string("no pipe: ") + strerror(errno);
        return outcome;
    }
    // Text still buffered at the fork would be copied into the child and could be printed twice.
    fflush(stdout);
    fflush(stderr);
    const pid_t pid = fork();
    if (pid < 0) {
        outcome.ending = std::string("no child: ") + strerror(errno);
        close(fds[0]);
        close(fds[1]);
        return outcome;
    }
    if (pid == 0) {
        close(fds[0]);
        dup2(STDERR_FILENO, STDOUT_FILENO);
        const int out = fds[1];
        body([out](const std::string& line) {
            const std::string record = line + "\n";
            // One write per line, so that a line the parent reads is whole.
            size_t done = 0;
            // A write may take part of the record: if 10 of 30 bytes go out, the next turn sends
            // the other 20.
            while (done < record.size()) {
                ssize_t n = write(out, record.data() + done, record.size() - done);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) break;
                done += static_cast<size_t>(n);
            }
        });
        _exit(0);
    }
    // While the parent held its own write end open, read would not report the end of the pipe.
    close(fds[1]);
    const auto deadline = std::chrono::steady_clock::now() + bound;
    std::string pending;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
        // The time left is cut to whole milliseconds, so less than 1 ms counts as the deadline.
        if (left.count() <= 0) {
            outcome.timedOut = true;
            break;
        }
        struct pollfd pfd = {fds[0], POLLIN, 0};
        const int polled = poll(&pfd, 1, static_cast<int>(left.count()));
        if (polled < 0 && errno == EINTR) continue;
        if (polled <= 0) continue;
        char chunk[4096];
        const ssize_t n = read(fds[0], chunk, sizeof(chunk));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // the child ended
        pending.append(chunk, static_cast<size_t>(n));
        // One read may hold several lines or part of one: "ab\ncd" yields "ab" and keeps "cd" for
        // the next chunk. A last piece without a newline is dropped.
        for (size_t end; (end = pending.find('\n')) != std::string::npos;) {
            outcome.lines.push_back(pending.substr(0, end));
            pending.erase(0, end + 1);
        }
    }
    close(fds[0]);
    // The pipe's end is no end of the child: a module may close every descriptor it did not
    // open and go on (or hang). The child has until the same deadline to exit.
    int status = 0;
    bool reaped = false;
    int waitError = 0;
    while (!outcome.timedOut && !reaped && waitError == 0) {
        const pid_t waited = waitpid(pid, &status, WNOHANG);
        if (waited == pid) {
            reaped = true;
        } else if (waited < 0 && errno != EINTR) {
            waitError = errno;
        } else if (std::chrono::steady_clock::now() >= deadline) {
            outcome.timedOut = true;
        } else if (waited == 0) {
            poll(nullptr, 0, kReapPollMs);
        }
    }
    // Reached after a timeout in either loop. SIGKILL cannot be caught, and the waitpid after it
    // collects the child so that no zombie remains.
    if (!reaped && waitError == 0) {
        kill(pid, SIGKILL);
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    // Tested before the status, which for a child killed above would show signal 9 instead of the
    // timeout.
    if (outcome.timedOut) {
        outcome.ending = "it did not end within " + std::to_string(bound.count()) + " s";
    } else if (waitError != 0) {
        outcome.ending = std::string("the checker's process for it could not be waited for: ") +
                         strerror(waitError);
    } else if (WIFSIGNALED(status)) {
        outcome.ending = "the checker's process for it ended on signal " +
                         std::to_string(WTERMSIG(status)) + " (" + strsignal(WTERMSIG(status)) +
                         ")";
    } else if (WIFEXITED(status) && WEXITSTATUS(status) != 0) {
        outcome.ending = "the checker's process for it exited with status " +
                         std::to_string(WEXITSTATUS(status)) +
                         " (a sanitizer's report or the "
                         "module's exit: see stderr)";
    }
    return outcome;
}

}  // namespace modulecheck
