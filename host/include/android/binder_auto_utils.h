/*
 * Host stand-in for the NDK binder's owning wrappers: ndk::SpAIBinder and ndk::ScopedAStatus.
 * A default-constructed ScopedAStatus holds no status and is not OK, as on Android.
 */
#pragma once

#include <android/binder_ibinder.h>
#include <android/binder_status.h>

#include <string>
#include <utility>

namespace ndk {

// Ties binder references and statuses to C++ object lifetimes, with null meaning that nothing is
// held. SpAIBinder owns one strong reference and can be copied, each copy taking its own.
// ScopedAStatus is the sole owner of its status, so it can only be moved or give the pointer up
// through release(). Both destructors go through set(nullptr), which gives back what is held.
class SpAIBinder {
  public:
    SpAIBinder() = default;
    // Adopts a reference without incrementing the count, so a borrowed pointer needs
    // AIBinder_incStrong() first.
    explicit SpAIBinder(AIBinder* binder) : mBinder(binder) {}
    SpAIBinder(const SpAIBinder& other) : mBinder(other.mBinder) {
        if (mBinder != nullptr) AIBinder_incStrong(mBinder);
    }
    SpAIBinder(SpAIBinder&& other) noexcept : mBinder(std::exchange(other.mBinder, nullptr)) {}
    SpAIBinder& operator=(const SpAIBinder& other) {
        if (this != &other) {
            // The copy takes the new reference first; after the swap it holds the old one and
            // drops it on leaving the block.
            SpAIBinder copy(other);
            std::swap(mBinder, copy.mBinder);
        }
        return *this;
    }
    SpAIBinder& operator=(SpAIBinder&& other) noexcept {
        // The old reference passes to other and lives until other is destroyed or changed.
        std::swap(mBinder, other.mBinder);
        return *this;
    }
    ~SpAIBinder() { set(nullptr); }

    AIBinder* get() const { return mBinder; }
    // Takes over one strong reference that the caller already owns.
    void set(AIBinder* binder) {
        // The member is replaced before the old reference goes, so code run by that release
        // already sees the new value.
        AIBinder* old = std::exchange(mBinder, binder);
        if (old != nullptr) AIBinder_decStrong(old);
    }

  private:
    AIBinder* mBinder = nullptr;
};

class ScopedAStatus {
  public:
    ScopedAStatus() = default;
    explicit ScopedAStatus(AStatus* status) : mStatus(status) {}
    ScopedAStatus(ScopedAStatus&& other) noexcept
        : mStatus(std::exchange(other.mStatus, nullptr)) {}
    ScopedAStatus& operator=(ScopedAStatus&& other) noexcept {
        std::swap(mStatus, other.mStatus);
        return *this;
    }
    ScopedAStatus(const ScopedAStatus&) = delete;
    ScopedAStatus& operator=(const ScopedAStatus&) = delete;
    ~ScopedAStatus() { set(nullptr); }

    AStatus* get() const { return mStatus; }
    void set(AStatus* status) {
        AStatus* old = std::exchange(mStatus, status);
        if (old != nullptr) AStatus_delete(old);
    }
    // The caller now owns the status and must pass it to AStatus_delete() or to another owner.
    AStatus* release() { return std::exchange(mStatus, nullptr); }

    bool isOk() const { return mStatus != nullptr && AStatus_isOk(mStatus); }
    binder_exception_t getExceptionCode() const { return AStatus_getExceptionCode(mStatus); }
    binder_status_t getStatus() const { return AStatus_getStatus(mStatus); }
    std::string getDescription() const {
        const char* description = AStatus_getDescription(mStatus);
        // Copied before the delete below, which ends the life of the C string.
        std::string copy = description;
        AStatus_deleteDescription(description);
        return copy;
    }

    static ScopedAStatus ok() { return ScopedAStatus(AStatus_newOk()); }
    static ScopedAStatus fromExceptionCode(binder_exception_t exception) {
        return ScopedAStatus(AStatus_fromExceptionCode(exception));
    }
    static ScopedAStatus fromStatus(binder_status_t status) {
        return ScopedAStatus(AStatus_fromStatus(status));
    }
    static ScopedAStatus fromServiceSpecificError(int32_t serviceSpecific) {
        return ScopedAStatus(AStatus_fromServiceSpecificError(serviceSpecific));
    }

  private:
    AStatus* mStatus = nullptr;
};

}  // namespace ndk
