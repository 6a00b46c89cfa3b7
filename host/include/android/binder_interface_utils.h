/*
 * Host stand-in for the NDK binder interface bases: ndk::SharedRefBase, ndk::ICInterface and
 * ndk::BnCInterface.
 *
 * Differs from Android on purpose: a local object here keeps its binder, once made, for its own
 * lifetime (the binder does not keep the object alive), so that the binder a test links to death
 * stays the one the object hands out.
 *
 * As on Android (API level 30 and later, where SharedRefBase::make is the only way to create an
 * object): operator new is private, so `new T` and std::unique_ptr<T>(new T) do not compile, and
 * an object's memory comes from malloc and goes back with free.
 */
#pragma once

#include <android/binder_auto_utils.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <utility>

namespace ndk {

class SharedRefBase {
  public:
    SharedRefBase() = default;
    virtual ~SharedRefBase() = default;

    SharedRefBase(const SharedRefBase&) = delete;
    SharedRefBase& operator=(const SharedRefBase&) = delete;

    template <class T = SharedRefBase>
    std::shared_ptr<T> ref() {
        return std::static_pointer_cast<T>(mThis.lock());
    }

    template <class T, class... Args>
    static std::shared_ptr<T> make(Args&&... args) {
        std::shared_ptr<T> object(new T(std::forward<Args>(args)...));
        static_cast<SharedRefBase*>(object.get())->mThis = object;
        return object;
    }

    static void operator delete(void* p) { std::free(p); }

  private:
    static void* operator new(size_t size) { return std::malloc(size); }

    std::weak_ptr<SharedRefBase> mThis;
};

class ICInterface : public SharedRefBase {
  public:
    virtual SpAIBinder asBinder() = 0;
    virtual bool isRemote() = 0;
    virtual binder_status_t dump(int /*fd*/, const char** /*args*/, uint32_t /*numArgs*/) {
        return STATUS_OK;
    }
    virtual binder_status_t handleShellCommand(int /*in*/, int /*out*/, int /*err*/,
                                               const char** /*argv*/, uint32_t /*argc*/) {
        return STATUS_OK;
    }
};

template <typename INTERFACE>
class BnCInterface : public INTERFACE {
  public:
    SpAIBinder asBinder() final {
        std::lock_guard<std::mutex> lock(mMutex);
        if (mBinder.get() == nullptr) mBinder = createBinder();
        return mBinder;
    }
    bool isRemote() final { return false; }

  protected:
    virtual SpAIBinder createBinder() = 0;

  private:
    std::mutex mMutex;
    SpAIBinder mBinder;
};

}  // namespace ndk
