// Given a fake device and a log capture, a fresh service object per test.
#pragma once

#include <android/binder_interface_utils.h>
#include <gtest/gtest.h>

#include <memory>

#include "ZvTouchscreen.h"
#include "support/FakeDevice.h"
#include "support/LogCapture.h"
#include "support/ProcessThreads.h"

namespace tptest {

using ::aidl::vendor::zelvo::hardware::tp::ITPIntString;
using ::aidl::vendor::zelvo::hardware::tp::ZvTouchscreen;

inline constexpr const char* kTag = "TS_AIDL_Service";
inline constexpr int kInfo = 4;
inline constexpr int kError = 6;

class ServiceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        NewFakeDevice();
        service = ::ndk::SharedRefBase::make<ZvTouchscreen>(&Fake().table);
    }
    void TearDown() override {
        service.reset();
        // The workers have left the record of live workers; their threads may still be ending.
        ExpectLibraryThreadsEnded();
    }

    LogCapture log;
    std::shared_ptr<ZvTouchscreen> service;
};

}  // namespace tptest
