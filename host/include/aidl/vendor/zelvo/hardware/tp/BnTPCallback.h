/*
 * Host stand-in for the generated stub of ITPCallback, for clients written in tests and tools.
 */
#pragma once

#include <aidl/vendor/zelvo/hardware/tp/ITPCallback.h>

namespace aidl::vendor::zelvo::hardware::tp {

class BnTPCallback : public ::ndk::BnCInterface<ITPCallback> {
  public:
    ::ndk::ScopedAStatus getInterfaceVersion(int32_t* _aidl_return) final;
    ::ndk::ScopedAStatus getInterfaceHash(std::string* _aidl_return) final;

  protected:
    ::ndk::SpAIBinder createBinder() override;
};

}  // namespace aidl::vendor::zelvo::hardware::tp
