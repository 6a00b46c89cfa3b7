// The library's threads in this process, as the kernel lists them, for the host programs that run
// the service in their own process and then exit (tests, the host acceptance test, tpctl, the
// fuzzer). A worker of the library leaves the record of live workers as its last act, so the
// service's destructor returns once every worker has left it; yet the thread goes on ending
// after that (thread-local destructors, the sanitizers' teardown of its memory), and is gone from
// /proc/self/task only once it has ended. A process that exits before then leaves LeakSanitizer's
// check at exit to stop and scan a thread that is taking its own memory apart, which its tracer
// does not survive. Linux only (/proc); header-only, so that it is part of no module's sources.
#pragma once

#include <dirent.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace hostthreads {

// The names of this process's threads that are the library's own: its workers name themselves
// by their kind from their first step on, and the ping of a silent holder of the name by its task.
inline std::vector<std::string> LibraryThreads() {
    static const char* const kNames[] = {"tp_poll", "tp_pen_main", "tp_pen_sub", "tp_grip",
                                         "tp_holder_ping"};
    std::vector<std::string> names;
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr) return names;
    while (const dirent* task = readdir(tasks)) {
        if (task->d_name[0] == '.') continue;
        const std::string path = std::string("/proc/self/task/") + task->d_name + "/comm";
        // A thread that ended since the listing has no name to read, and is no longer running.
        FILE* comm = fopen(path.c_str(), "re");
        if (comm == nullptr) continue;
        char name[32] = {};
        if (fgets(name, sizeof(name), comm) != nullptr) {
            name[strcspn(name, "\n")] = '\0';
            for (const char* known : kNames) {
                if (strcmp(name, known) == 0) names.push_back(name);
            }
        }
        fclose(comm);
    }
    closedir(tasks);
    return names;
}

// True once no thread of the library is left; false if some still run after limit. For after the
// services are destroyed: a live service's workers go on running.
inline bool AwaitLibraryThreadsEnded(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!LibraryThreads().empty()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        // Short: an ending thread is gone within microseconds unless the machine is busy, and the
        // fuzzer waits so after every input.
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

}  // namespace hostthreads
