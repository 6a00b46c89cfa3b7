// The threads of this process as the kernel lists them. A worker of the library leaves the record
// of live workers as its last act, yet its thread goes on ending after that (thread-local
// destructors, the sanitizers' teardown of its memory); it is gone from /proc/self/task only once
// it has ended. A test that lets the process exit before then leaves LeakSanitizer to stop and
// scan a thread that is taking its own memory apart, which its tracer does not survive.
#pragma once

#include <dirent.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace tptest {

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

}  // namespace tptest
