/*
 * Host stand-in for the generated interface vendor.zelvo.hardware.tp.ITPCallback.
 */
#pragma once

#include <android/binder_interface_utils.h>
#include <android/binder_to_string.h>

#include <cstdint>
#include <memory>
#include <string>

namespace aidl::vendor::zelvo::hardware::tp {

class ITPCallback : public ::ndk::ICInterface {
  public:
    static const char* descriptor;
    static const int32_t version = 1;
    static const std::string hash;

    // The local object behind binder (the host has no proxies), or null when binder is null or
    // belongs to another interface.
    static std::shared_ptr<ITPCallback> fromBinder(const ::ndk::SpAIBinder& binder);

    virtual ::ndk::ScopedAStatus onEvent(int32_t in_event, int32_t in_value) = 0;
    virtual ::ndk::ScopedAStatus onPenFrepEvent(int32_t in_event, int32_t in_value,
                                                const std::string& in_text) = 0;
    virtual ::ndk::ScopedAStatus getInterfaceVersion(int32_t* _aidl_return) = 0;
    virtual ::ndk::ScopedAStatus getInterfaceHash(std::string* _aidl_return) = 0;
};

}  // namespace aidl::vendor::zelvo::hardware::tp
