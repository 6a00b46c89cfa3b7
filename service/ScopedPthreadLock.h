// A scoped hold of a pthread mutex. mLock stays a statically initialised pthread_mutex_t (its
// layout is the class's), which std::lock_guard cannot take as it is.
#pragma once

#include <pthread.h>

namespace aidl::vendor::zelvo::hardware::tp {

class ScopedPthreadLock {
  public:
    explicit ScopedPthreadLock(pthread_mutex_t& mutex) : mMutex(mutex) {
        pthread_mutex_lock(&mMutex);
    }
    ~ScopedPthreadLock() { pthread_mutex_unlock(&mMutex); }

    ScopedPthreadLock(const ScopedPthreadLock&) = delete;
    ScopedPthreadLock& operator=(const ScopedPthreadLock&) = delete;

  private:
    pthread_mutex_t& mMutex;
};

}  // namespace aidl::vendor::zelvo::hardware::tp
