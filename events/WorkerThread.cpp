#include "events/WorkerThread.h"

#include <atomic>

#include "service/KillThread.h"
#include "service/SharedWords.h"

namespace aidl::vendor::zelvo::hardware::tp {

namespace {

std::atomic<ThreadCreateFn> gCreate{pthread_create};

thread_local const ZvTouchscreen* tWorkerOf = nullptr;

// The thread's name (at most 15 characters, the kernel's limit), for ps -T, top -H, traces,
// tombstones and ANR dumps.
const char* ThreadName(WorkerKind kind) {
    switch (kind) {
        case WorkerKind::kPoll:
            return "tp_poll";
        case WorkerKind::kMainPenFrep:
            return "tp_pen_main";
        case WorkerKind::kSubPenFrep:
            return "tp_pen_sub";
        case WorkerKind::kGrip:
            return "tp_grip";
    }
    return "tp_worker";
}

// Shared by the creator and the new thread; the last of the two to let go frees it.
struct StartRecord {
    WorkerBody body;
    ZvTouchscreen* service;
    WorkerKind kind;
    std::atomic<bool> published{false};
    std::atomic<int> holders{2};

    void release() {
        // fetch_sub returns the count before it: 2 for the first to let go, 1 for the second,
        // which deletes.
        if (holders.fetch_sub(1) == 1) delete this;
    }
};

void* RunWorker(void* arg) {
    auto* record = static_cast<StartRecord*>(arg);
    // Named by itself, so that the creator, which may hold mLock, does nothing more.
    pthread_setname_np(pthread_self(), ThreadName(record->kind));
    // The creator records the thread and stores its id before the body may run.
    record->published.wait(false);
    WorkerBody body = record->body;
    ZvTouchscreen* service = record->service;
    WorkerKind kind = record->kind;
    record->release();

    // A superseded worker of this kind may still be in the device, about to hand on an event it
    // took; this one reads the device once that one has left.
    LiveWorkers::AwaitEarlierOfKind(service, kind, SelfThreadId());
    tWorkerOf = service;
    body(service);
    LiveWorkers::Remove(SelfThreadId());
    return nullptr;
}

}  // namespace

int StartWorker(long& tidSlot, WorkerBody body, ZvTouchscreen& service, WorkerKind kind) {
    auto* record = new StartRecord{body, &service, kind};
    pthread_t thread;
    int error = gCreate.load()(&thread, nullptr, RunWorker, record);
    if (error != 0) {
        delete record;
        return error;
    }
    long tid = static_cast<long>(thread);
    LiveWorkers::Add(tid, &service, kind);
    StoreWord(tidSlot, tid);
    record->published.store(true);
    record->published.notify_one();
    record->release();
    return 0;
}

void SignalSupersededWorkers(ZvTouchscreen& service, WorkerKind kind, long& tidSlot) {
    for (long tid : LiveWorkers::OthersOfKind(&service, kind, LoadWord(tidSlot))) {
        KillThreadOf(&service, kind, tid);
    }
}

bool IsWorkerThreadOf(const ZvTouchscreen* service) {
    return tWorkerOf == service;
}

ThreadCreateFn SetThreadCreateForTest(ThreadCreateFn create) {
    return gCreate.exchange(create != nullptr ? create : pthread_create);
}

}  // namespace aidl::vendor::zelvo::hardware::tp
