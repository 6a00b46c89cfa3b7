// Running the device harness as a user who is not root: the harness gives up root's user ids at
// start, before it loads the simulated device module. The build tree may sit under a folder that
// only its owner can enter (a clone in root's home, or under `mktemp -d`), where that user cannot
// load the module from it; so the run loads a copy of the module from a folder that every user
// can read, made for the run and removed after it. The harness binary itself needs no copy: it
// is started, and its libraries are loaded, while it is still root.
#pragma once

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "TpctlProcess.h"

namespace tpctltest {

class ReachableModule {
  public:
    // module: the module file, copied under its own name.
    explicit ReachableModule(const std::string& module) {
        // /tmp, not $TMPDIR, which may name a folder of the test's user alone.
        char dir[] = "/tmp/tp_module.XXXXXX";
        if (mkdtemp(dir) == nullptr) return;
        mDir = dir;
        mFile = mDir + module.substr(module.rfind('/'));
        std::ifstream in(module, std::ios::binary);
        std::ofstream out(mFile, std::ios::binary);
        out << in.rdbuf();
        out.close();
        // Modes set outright: mkdtemp makes 0700, and the umask may take the others' bits away.
        mMade = in && out && chmod(mDir.c_str(), 0755) == 0 && chmod(mFile.c_str(), 0644) == 0;
    }
    ~ReachableModule() {
        if (!mFile.empty()) unlink(mFile.c_str());
        if (!mDir.empty()) rmdir(mDir.c_str());
    }
    ReachableModule(const ReachableModule&) = delete;
    ReachableModule& operator=(const ReachableModule&) = delete;

    bool made() const { return mMade; }
    // The harness's search path for device modules, for its environment.
    std::string SearchPath() const { return "HOST_HAL_LIBRARY_PATH=" + mDir; }

  private:
    std::string mDir;
    std::string mFile;
    bool mMade = false;
};

// The device harness run with --not-root and args (harness options first, then tpctl's).
inline Ran NotRootDeviceTpctl(const std::vector<std::string>& args) {
    ReachableModule module(TPCTL_MODULE_PATH);
    EXPECT_TRUE(module.made()) << "no copy of " << TPCTL_MODULE_PATH << " in /tmp";
    std::vector<std::string> all = {"--not-root"};
    all.insert(all.end(), args.begin(), args.end());
    Process process(TPCTL_DEVICE_PATH, all, {}, {module.SearchPath()});
    EXPECT_TRUE(process.started());
    return process.Finish();
}

}  // namespace tpctltest
