// The interface library's constants and stubs. TP_INTERFACE_HASH comes from the frozen
// version's .hash file, read by the build: CMake defines it, the Android build of the fuzzer
// generates tp_interface_hash.h.
#include <aidl/vendor/zelvo/hardware/tp/BnTPCallback.h>
#include <aidl/vendor/zelvo/hardware/tp/BnTPGripCallback.h>
#include <aidl/vendor/zelvo/hardware/tp/BnTouchscreen.h>
#include <hostbinder/HostBinder.h>

#if !defined(TP_INTERFACE_HASH) && __has_include("tp_interface_hash.h")
#include "tp_interface_hash.h"
#endif
#ifndef TP_INTERFACE_HASH
#error "TP_INTERFACE_HASH must be defined by the build from the frozen API's .hash file"
#endif

namespace aidl::vendor::zelvo::hardware::tp {

const char* ITouchscreen::descriptor = "vendor.zelvo.hardware.tp.ITouchscreen";
const char* ITPCallback::descriptor = "vendor.zelvo.hardware.tp.ITPCallback";
const char* ITPGripCallback::descriptor = "vendor.zelvo.hardware.tp.ITPGripCallback";

// The values are set in the class declarations; these definitions give the constants storage,
// which code that takes their address needs.
const int32_t ITouchscreen::version;
const int32_t ITPCallback::version;
const int32_t ITPGripCallback::version;

// The three interfaces are frozen as one API, so they share one hash. These strings are built
// during static initialisation, so another file's static initialiser must not rely on them.
const std::string ITouchscreen::hash = TP_INTERFACE_HASH;
const std::string ITPCallback::hash = TP_INTERFACE_HASH;
const std::string ITPGripCallback::hash = TP_INTERFACE_HASH;

BnTouchscreen::BnTouchscreen() = default;
BnTouchscreen::~BnTouchscreen() = default;

::ndk::ScopedAStatus BnTouchscreen::getInterfaceVersion(int32_t* _aidl_return) {
    *_aidl_return = ITouchscreen::version;
    // ScopedAStatus passes its status to AStatus_delete, which skips the shared success object, so
    // this reply allocates and frees nothing.
    return ::ndk::ScopedAStatus(AStatus_newOk());
}

::ndk::ScopedAStatus BnTouchscreen::getInterfaceHash(std::string* _aidl_return) {
    *_aidl_return = ITouchscreen::hash;
    return ::ndk::ScopedAStatus(AStatus_newOk());
}

::ndk::SpAIBinder BnTouchscreen::createBinder() {
    // ref() shares ownership of this object, which requires that it was made with
    // SharedRefBase::make. The descriptor must be the one that fromBinder looks up.
    return hostbinder::newBinder(this->ref<::ndk::ICInterface>(), ITouchscreen::descriptor);
}

// The cast checks nothing at run time: the descriptor given to localObject is all that ties the
// result to ITouchscreen. A null result stays null.
std::shared_ptr<ITouchscreen> ITouchscreen::fromBinder(const ::ndk::SpAIBinder& binder) {
    return std::static_pointer_cast<ITouchscreen>(
            hostbinder::localObject(binder.get(), descriptor));
}

::ndk::ScopedAStatus BnTPCallback::getInterfaceVersion(int32_t* _aidl_return) {
    *_aidl_return = ITPCallback::version;
    return ::ndk::ScopedAStatus(AStatus_newOk());
}

::ndk::ScopedAStatus BnTPCallback::getInterfaceHash(std::string* _aidl_return) {
    *_aidl_return = ITPCallback::hash;
    return ::ndk::ScopedAStatus(AStatus_newOk());
}

::ndk::SpAIBinder BnTPCallback::createBinder() {
    return hostbinder::newBinder(this->ref<::ndk::ICInterface>(), ITPCallback::descriptor);
}

// The unqualified descriptor is ITPCallback's own member here, the same string that
// BnTPCallback::createBinder passes.
std::shared_ptr<ITPCallback> ITPCallback::fromBinder(const ::ndk::SpAIBinder& binder) {
    return std::static_pointer_cast<ITPCallback>(hostbinder::localObject(binder.get(), descriptor));
}

::ndk::ScopedAStatus BnTPGripCallback::getInterfaceVersion(int32_t* _aidl_return) {
    *_aidl_return = ITPGripCallback::version;
    return ::ndk::ScopedAStatus(AStatus_newOk());
}

::ndk::ScopedAStatus BnTPGripCallback::getInterfaceHash(std::string* _aidl_return) {
    *_aidl_return = ITPGripCallback::hash;
    return ::ndk::ScopedAStatus(AStatus_newOk());
}

::ndk::SpAIBinder BnTPGripCallback::createBinder() {
    return hostbinder::newBinder(this->ref<::ndk::ICInterface>(), ITPGripCallback::descriptor);
}

// ITPCallback and ITPGripCallback are separate types, yet a cast to the wrong one would compile,
// so the descriptor and the cast type must change together.
std::shared_ptr<ITPGripCallback> ITPGripCallback::fromBinder(const ::ndk::SpAIBinder& binder) {
    return std::static_pointer_cast<ITPGripCallback>(
            hostbinder::localObject(binder.get(), descriptor));
}

}  // namespace aidl::vendor::zelvo::hardware::tp
