// Stop flags, thread ids and client pids are read and written by workers, death handlers and
// the stop routine outside mLock: every access goes through these atomic helpers.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <type_traits>

namespace aidl::vendor::zelvo::hardware::tp {

// std::atomic_ref where the standard library has it; the compiler's atomic builtins, which it is
// built on, where it does not yet (older libc++ of Android toolchains).
template <typename Word>
inline Word LoadWord(Word& word) {
#if defined(__cpp_lib_atomic_ref)
    return std::atomic_ref<Word>(word).load();
#else
    return __atomic_load_n(&word, __ATOMIC_SEQ_CST);
#endif
}

template <typename Word>
inline void StoreWord(Word& word, std::type_identity_t<Word> value) {
#if defined(__cpp_lib_atomic_ref)
    std::atomic_ref<Word>(word).store(value);
#else
    __atomic_store_n(&word, value, __ATOMIC_SEQ_CST);
#endif
}

template <typename Word>
inline bool CompareAndSetWord(Word& word, std::type_identity_t<Word> expected,
                              std::type_identity_t<Word> desired) {
#if defined(__cpp_lib_atomic_ref)
    return std::atomic_ref<Word>(word).compare_exchange_strong(expected, desired);
#else
    return __atomic_compare_exchange_n(&word, &expected, desired, false, __ATOMIC_SEQ_CST,
                                       __ATOMIC_SEQ_CST);
#endif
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
    CompareAndSetWord(slot, SelfThreadId(), 0);
}

}  // namespace aidl::vendor::zelvo::hardware::tp
