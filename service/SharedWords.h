// Stop flags, thread ids and client pids are read and written by workers, death handlers and
// the stop routine outside mLock: every access goes through these atomic helpers.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>

namespace aidl::vendor::zelvo::hardware::tp {

inline int32_t LoadWord(int32_t& word) {
    return std::atomic_ref<int32_t>(word).load();
}
inline void StoreWord(int32_t& word, int32_t value) {
    std::atomic_ref<int32_t>(word).store(value);
}
inline long LoadWord(long& word) {
    return std::atomic_ref<long>(word).load();
}
inline void StoreWord(long& word, long value) {
    std::atomic_ref<long>(word).store(value);
}

inline long SelfThreadId() {
    return static_cast<long>(pthread_self());
}

// A worker's own id is still in its slot: no newer worker of its kind has replaced it.
inline bool OwnsThreadId(long& slot) {
    return LoadWord(slot) == SelfThreadId();
}

// Clears the slot only while it still names the calling worker.
inline void ClearOwnThreadId(long& slot) {
    long self = SelfThreadId();
    std::atomic_ref<long>(slot).compare_exchange_strong(self, 0);
}

}  // namespace aidl::vendor::zelvo::hardware::tp
