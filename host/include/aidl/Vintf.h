/*
 * Host stand-in for <aidl/Vintf.h> of the VTS helper library (libaidlvintf_gtest_helper): the
 * instance names that the device declares for an AIDL interface.
 *
 * Differs from Android on purpose: the overload that takes a libutils String16 is left out (the
 * host has no libutils).
 */
#pragma once

#include <string>
#include <vector>

namespace android {

// "<descriptor>/<instance>" for every instance of the interface that the device declares.
std::vector<std::string> getAidlHalInstanceNames(const std::string& descriptor);

}  // namespace android
