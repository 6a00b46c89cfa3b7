// Creation of worker threads. A worker is entered in the record of live workers and its id is in
// its slot before it runs, and it leaves the record as its very last act.
#pragma once

#include <pthread.h>

#include "service/LiveWorkers.h"

namespace aidl::vendor::zelvo::hardware::tp {

class ZvTouchscreen;

using WorkerBody = void* (*)(void* service);

// Runs body(&service) on a new thread with default attributes, once every earlier worker of
// service and kind has left. Returns 0, or the error number that the thread creation returned.
int StartWorker(long& tidSlot, WorkerBody body, ZvTouchscreen& service, WorkerKind kind);

// Signals every live worker of service and kind except the one now in tidSlot: a worker of an
// earlier registration would otherwise wait in the device until its next event. Seeing its slot
// taken, it hands on what it took and ends at its next loop test. Call after the new worker's id
// is stored.
void SignalSupersededWorkers(ZvTouchscreen& service, WorkerKind kind, long& tidSlot);

// True on a worker thread of service: a call made there comes from inside a client callback.
bool IsWorkerThreadOf(const ZvTouchscreen* service);

// Seam for tests: the thread creation call (pthread_create by default). Returns the previous.
using ThreadCreateFn = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
ThreadCreateFn SetThreadCreateForTest(ThreadCreateFn create);

}  // namespace aidl::vendor::zelvo::hardware::tp
