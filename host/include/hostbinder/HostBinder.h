/*
 * Simulation controls of the host binder layer, for tests and tools: the incoming call a thread
 * is serving, the death of a binder's process, a process that does not answer, a look at its
 * death links, the names the service manager takes and the ones the policy keeps from this
 * process, and how the process set up its thread pool.
 */
#pragma once

#include <android/binder_auto_utils.h>
#include <android/binder_ibinder.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace ndk {
class ICInterface;
}  // namespace ndk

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

// The binder's process dies: AIBinder_isAlive() answers false from now on, and every death
// recipient still linked to it has its handler called once with its cookie, in the order of
// linking, on another thread; returns after those handlers have returned. The service manager's
// is one of them: a service published with the binder is gone once die() returns. Later links to
// the binder fail with STATUS_DEAD_OBJECT.
void die(AIBinder* binder);

// How many death links the binder holds now.
size_t linkCount(AIBinder* binder);
// How many links the binder keeps, inert, because their recipient was deleted while they were in
// place rather than unlinked first. Android's proxy keeps such links until its last strong
// reference goes, and then logs "onLastStrongRef automatically unlinking death recipients"; so
// does this layer. 0 once the binder has died.
size_t abandonedLinkCount(AIBinder* binder);
// A client's process, which holds binder as a proxy, ends while the binder's own process lives
// on (every binder of this layer is one object, which the client's end does not free): the links
// the client abandoned go, with libbinder's line if there were any, as at the proxy's last strong
// reference.
void dropProxy(AIBinder* binder);

// While hangs is set, the binder's process does not answer, as one that is stopped (SIGSTOP) or
// whose binder threads are all stuck: AIBinder_ping(binder) waits until the hang is lifted and
// then answers as the binder is, or until the binder dies and answers STATUS_DEAD_OBJECT.
void setPingHangs(AIBinder* binder, bool hangs);
// How many calls of AIBinder_ping() have not returned yet, on any binder.
size_t pingsInProgress();

// A new local binder object, for the createBinder() of host interface stubs. The binder refers
// to object without keeping it alive; descriptor (static storage) names its interface.
ndk::SpAIBinder newBinder();
ndk::SpAIBinder newBinder(std::weak_ptr<ndk::ICInterface> object, const char* descriptor);

// The live object behind a local binder, if it implements descriptor (any interface when
// descriptor is null); null otherwise. What fromBinder() of the host interfaces returns.
std::shared_ptr<ndk::ICInterface> localObject(AIBinder* binder, const char* descriptor);

// The service manager takes this name ("<descriptor>/<instance>") as if a VINTF manifest
// declared it. With start, the first AServiceManager_waitForService() for the name while no live
// service is published under it calls start() and then waits, as init starts a declared service
// on a client's demand. start() runs on the thread that called AServiceManager_waitForService(),
// without the service manager's lock held, so it may use the service manager itself; it must
// publish the service or end the process.
void declareInstance(const char* instance, void (*start)() = nullptr);
// The policy denies this process `add` of the name, as SELinux does on Android when the
// service_contexts entry of the name or the add_service rule of the process's domain is missing:
// AServiceManager_addService() of the name answers EX_SECURITY, declared or not.
void denyAdd(const char* instance);
// The service manager forgets every published service (dropping its references to them), every
// declared name and every denial.
void resetServiceManager();

struct ThreadPoolState {
    uint32_t maxThreads;  // as last set by ABinderProcess_setThreadPoolMaxThreadCount
    bool started;         // ABinderProcess_startThreadPool was called
};
ThreadPoolState threadPoolState();

}  // namespace hostbinder
