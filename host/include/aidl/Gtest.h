/*
 * Host stand-in for <aidl/Gtest.h> of the VTS helper library (libaidlvintf_gtest_helper): test
 * names made from the instance names that parameterise a VTS suite.
 */
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace android {

// The instance name with every character that a test name may not hold replaced by '_'.
static inline std::string PrintInstanceNameToString(
        const ::testing::TestParamInfo<std::string>& info) {
    std::string name = info.param;
    for (char& c : name) {
        if (!isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    return name;
}

}  // namespace android
