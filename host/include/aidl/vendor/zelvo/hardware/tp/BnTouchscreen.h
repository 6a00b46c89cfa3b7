/*
 * Host stand-in for the generated server stub of ITouchscreen.
 */
#pragma once

#include <aidl/vendor/zelvo/hardware/tp/ITouchscreen.h>

namespace aidl::vendor::zelvo::hardware::tp {

class BnTouchscreen : public ::ndk::BnCInterface<ITouchscreen> {
  public:
    BnTouchscreen();
    virtual ~BnTouchscreen();

    ::ndk::ScopedAStatus getInterfaceVersion(int32_t* _aidl_return) final;
    ::ndk::ScopedAStatus getInterfaceHash(std::string* _aidl_return) final;

  protected:
    ::ndk::SpAIBinder createBinder() override;
};

}  // namespace aidl::vendor::zelvo::hardware::tp
