/*
 * Host stand-in for the generated parcelable vendor.zelvo.hardware.tp.ITPIntString.
 */
#pragma once

#include <android/binder_to_string.h>

#include <cstdint>
#include <string>
#include <tuple>

namespace aidl::vendor::zelvo::hardware::tp {

// Pairs a number with a text so that a call can answer both through one _aidl_return; two values
// are equal only when both fields match, so 1 with "a" differs from 1 with "b".
class ITPIntString {
  public:
    int32_t intValue = 0;
    std::string strValue;

    inline bool operator==(const ITPIntString& rhs) const {
        return std::tie(intValue, strValue) == std::tie(rhs.intValue, rhs.strValue);
    }
    inline bool operator!=(const ITPIntString& rhs) const { return !(*this == rhs); }
};

}  // namespace aidl::vendor::zelvo::hardware::tp
