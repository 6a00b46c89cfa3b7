/*
 * Host stand-in for the generated stub of ITPGripCallback, for clients written in tests and tools.
 */
#pragma once

#include <aidl/vendor/zelvo/hardware/tp/ITPGripCallback.h>

namespace aidl::vendor::zelvo::hardware::tp {

class BnTPGripCallback : public ::ndk::BnCInterface<ITPGripCallback> {
  public:
    ::ndk::ScopedAStatus getInterfaceVersion(int32_t* _aidl_return) final;
    ::ndk::ScopedAStatus getInterfaceHash(std::string* _aidl_return) final;

  protected:
    ::ndk::SpAIBinder createBinder() override;
};

}  // namespace aidl::vendor::zelvo::hardware::tp
