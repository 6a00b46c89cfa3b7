// A test that runs tpctl on files of its own: a folder made for each test, and removed with the
// files the test put there.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "TpctlProcess.h"

namespace tpctltest {

inline Ran Tpctl(const std::vector<std::string>& args, const Streams& streams = {}) {
    Process process(TPCTL_PATH, args, streams);
    EXPECT_TRUE(process.started());
    return process.Finish();
}

class TpctlFilesTest : public ::testing::Test {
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

    // A file of the folder that the test removes at its end, written with text.
    std::string File(const std::string& name, const std::string& text) {
        std::string path = Path(name);
        std::ofstream(path) << text;
        return path;
    }
    // The path of a file of the folder that the test removes at its end, if it is there.
    std::string Path(const std::string& name) {
        std::string path = mDir + "/" + name;
        mFiles.push_back(path);
        return path;
    }

    std::string mDir;
    std::vector<std::string> mFiles;
};

}  // namespace tpctltest
