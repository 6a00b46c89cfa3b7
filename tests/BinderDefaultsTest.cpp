// What the service keeps of its binder bases: locality, dump, shell commands, version and hash.
#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <regex>

#include "support/ServiceFixture.h"

namespace tptest {
namespace {

using ::aidl::vendor::zelvo::hardware::tp::ITouchscreen;
using ::aidl::vendor::zelvo::hardware::tp::ITPCallback;
using ::aidl::vendor::zelvo::hardware::tp::ITPGripCallback;

// Calls the fixture's service in process and compares its answers with fixed values, with a second
// call, or with the last entry of a hash file. The tests share no results, so each can run alone.
class BinderDefaultsTest : public ServiceTest {};

// Blank lines are passed over, so an empty line at the end does not hide the last entry. A file
// that cannot be opened gives an empty string, which no 40-digit hash equals.
std::string LastLineOf(const char* path) {
    std::ifstream file(path);
    std::string line, last;
    while (std::getline(file, line)) {
        if (!line.empty()) last = line;
    }
    return last;
}

TEST_F(BinderDefaultsTest, IsLocalAndHasOneBinder) {
    EXPECT_FALSE(service->isRemote());
    ::ndk::SpAIBinder first = service->asBinder();
    ASSERT_NE(first.get(), nullptr);
    EXPECT_EQ(service->asBinder().get(), first.get());
}

TEST_F(BinderDefaultsTest, DumpAndShellCommandWriteNothingAndReturnOk) {
    int fds[2];
    // O_NONBLOCK lets the read below fail at once on an empty pipe; as the write end is still
    // open, a blocking read would hang there.
    ASSERT_EQ(pipe2(fds, O_NONBLOCK), 0);
    const char* args[] = {"--help", "x"};
    EXPECT_EQ(service->dump(fds[1], args, 2), STATUS_OK);
    EXPECT_EQ(service->handleShellCommand(fds[1], fds[1], fds[1], args, 2), STATUS_OK);
    char byte;
    EXPECT_EQ(read(fds[0], &byte, 1), -1);  // nothing was written
    close(fds[0]);
    close(fds[1]);
}

TEST_F(BinderDefaultsTest, ReportsVersionOneAndTheFrozenHash) {
    int32_t version = 0;
    EXPECT_TRUE(service->getInterfaceVersion(&version).isOk());
    EXPECT_EQ(version, 1);

    std::string hash;
    EXPECT_TRUE(service->getInterfaceHash(&hash).isOk());
    EXPECT_TRUE(std::regex_match(hash, std::regex("[0-9a-f]{40}"))) << hash;
    EXPECT_EQ(hash, LastLineOf(TP_FROZEN_HASH_FILE));
    EXPECT_EQ(ITouchscreen::hash, hash);
    EXPECT_EQ(ITPCallback::hash, hash);
    EXPECT_EQ(ITPGripCallback::hash, hash);
    EXPECT_EQ(ITouchscreen::version, 1);
}

}  // namespace
}  // namespace tptest
