/*
 * Simulation controls of the host binder layer, for tests and tools: the incoming call a thread
 * is serving, the death of a binder's process, and a look at its death links.
 */
#pragma once

#include <android/binder_auto_utils.h>
#include <android/binder_ibinder.h>
#include <sys/types.h>

#include <cstddef>

namespace hostbinder {

// For its lifetime, this thread serves a binder call from callingPid: AIBinder_getCallingPid()
// returns it.
class ScopedIncomingCall {
  public:
    explicit ScopedIncomingCall(pid_t callingPid);
    ~ScopedIncomingCall();
    ScopedIncomingCall(const ScopedIncomingCall&) = delete;
    ScopedIncomingCall& operator=(const ScopedIncomingCall&) = delete;

  private:
    pid_t mPrevious;
};

// The binder's process dies: every death recipient still linked to it has its handler called
// once with its cookie, on another thread; returns after those handlers have returned. Later
// links to the binder fail with STATUS_DEAD_OBJECT.
void die(AIBinder* binder);

// How many death links the binder holds now.
size_t linkCount(AIBinder* binder);

// A new local binder object, for the createBinder() of host interface stubs.
ndk::SpAIBinder newBinder();

}  // namespace hostbinder
