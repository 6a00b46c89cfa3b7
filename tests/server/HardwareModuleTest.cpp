// The host's hw_get_module finds modules as libhardware does: the variant named for the module
// before "default", in every directory in turn; an instance's module must name its class; a
// module that is found but refused leaves *module null.
#include <dlfcn.h>
#include <errno.h>
#include <gtest/gtest.h>
#include <hardware/hardware.h>
#include <stdlib.h>
#include <string.h>
#include <touchscreen.h>
#include <unistd.h>

#include <memory>
#include <string>

#ifndef TP_HAL_MODULE_DIR
#error "TP_HAL_MODULE_DIR must name the directory of the device modules"
#endif

namespace {

// Sets an environment variable for the test's lifetime (nullptr: unset), then puts it back.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const char* value) : mName(name) {
        const char* old = getenv(name);
        mHad = old != nullptr;
        if (mHad) mOld = old;
        if (value != nullptr) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~ScopedEnv() {
        if (mHad) {
            setenv(mName.c_str(), mOld.c_str(), 1);
        } else {
            unsetenv(mName.c_str());
        }
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    std::string mName;
    bool mHad = false;
    std::string mOld;
};

// The file name of the shared object that holds module.
std::string FileOf(const hw_module_t* module) {
    Dl_info info = {};
    if (module == nullptr || dladdr(module, &info) == 0 || info.dli_fname == nullptr) return "";
    std::string path = info.dli_fname;
    return path.substr(path.rfind('/') + 1);
}

class HardwareModuleTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A directory before the build's that has only the default module: a variant found in
        // a later directory still comes before it.
        char dir[] = "/tmp/tp_hw_XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        mDir = dir;
        mLink = mDir + "/touchscreen.default.so";
        ASSERT_EQ(symlink(TP_HAL_MODULE_DIR "/touchscreen.default.so", mLink.c_str()), 0);
        mPath = std::make_unique<ScopedEnv>("HOST_HAL_LIBRARY_PATH",
                                            (mDir + ":" + TP_HAL_MODULE_DIR).c_str());
    }
    void TearDown() override {
        mPath.reset();
        unlink(mLink.c_str());
        rmdir(mDir.c_str());
    }

    std::string mDir;
    std::string mLink;
    std::unique_ptr<ScopedEnv> mPath;
};

TEST_F(HardwareModuleTest, TheVariantNamedForTheModuleComesBeforeDefault) {
    struct Case {
        const char* variant;  // HOST_HAL_VARIANT_TOUCHSCREEN; nullptr: unset
        const char* file;
    };
    const Case cases[] = {
            {nullptr, "touchscreen.default.so"},
            {"", "touchscreen.default.so"},
            {"sim", "touchscreen.sim.so"},
            {"nosuch", "touchscreen.default.so"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variant == nullptr ? "(unset)" : c.variant);
        ScopedEnv variant("HOST_HAL_VARIANT_TOUCHSCREEN", c.variant);
        const hw_module_t* module = nullptr;
        ASSERT_EQ(hw_get_module(TOUCHSCREEN_HARDWARE_MODULE_ID, &module), 0);
        EXPECT_EQ(FileOf(module), c.file);
        EXPECT_STREQ(module->id, TOUCHSCREEN_HARDWARE_MODULE_ID);
    }
}

TEST_F(HardwareModuleTest, AnInstancesModuleMustNameItsClass) {
    const hw_module_t* module = nullptr;
    ASSERT_EQ(hw_get_module_by_class("tp_test_class", "inst", &module), 0);
    EXPECT_EQ(FileOf(module), "tp_test_class.inst.default.so");
    EXPECT_STREQ(module->id, "tp_test_class");

    // Found, but it names itself rather than its class: refused, and nothing to use by mistake.
    const hw_module_t sentinel = {};
    module = &sentinel;
    EXPECT_EQ(hw_get_module_by_class("tp_test_class", "named", &module), -EINVAL);
    EXPECT_EQ(module, nullptr);
    // The same file asked for by its own full id is that module.
    ASSERT_EQ(hw_get_module("tp_test_class.named", &module), 0);
    EXPECT_STREQ(module->id, "tp_test_class.named");

    // None found: as libhardware, *module is left as it was.
    module = &sentinel;
    EXPECT_EQ(hw_get_module_by_class("tp_test_class", "missing", &module), -ENOENT);
    EXPECT_EQ(module, &sentinel);
}

}  // namespace
