// Runs part of a check in a child process of its own, with a time bound.
//
// Why a process per clause and not a thread: a module that hangs a clause holds the thread in
// the module for good (a thread cannot be killed), and one that writes over memory or crashes
// takes the process with it. A child keeps each clause's damage to itself: the parent kills it
// at the bound, sees a crash as the clause's failure, and goes on to the next clause with a
// fresh load of the module, as the service's process would have. The parent never loads the
// module, and stays single-threaded, so fork() is safe in it (also under the sanitizers).
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace modulecheck {

// What a child reported before it ended, and how it ended.
struct ChildOutcome {
    std::vector<std::string> lines;  // each line it wrote to its report pipe
    bool timedOut = false;           // killed at the bound
    std::string ending;              // "" for a clean end; else how it ended ("signal 11 ...")
};

// Runs body in a child whose stdout is the parent's stderr (a module's prints stay out of the
// report); body writes its lines with the function it is given, and the child ends with
// _exit(0) once body returns, whatever threads it left.
ChildOutcome RunIsolated(
        const std::function<void(const std::function<void(const std::string&)>&)>& body,
        std::chrono::seconds bound);

}  // namespace modulecheck
