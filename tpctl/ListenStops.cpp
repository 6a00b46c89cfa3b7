#include "ListenStops.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace tpctl {

namespace {

using Clock = std::chrono::steady_clock;

// The self-pipe: the signal handler, the death notice and the event sink write the byte of a
// StopReason to it, the listening thread waits on it. Only the handler's write happens in signal
// context. Made once, for every listen of the run, by the first listen.
//
// Its descriptors are atomic words: the first listen makes the pipe on the main thread while
// sinks registered before it (callback on -- listen) may already wake from binder and worker
// threads, and on a device the service's threads run before tpctl's main. Making it earlier
// instead would depend on every path that starts a thread. Lock-free, so that a signal handler
// may read them.
std::atomic<int> gReadEnd{-1};
// -1 until the first listen: a wake before it finds no pipe and is lost, as it would be drained
// unread at the start of that listen anyway.
std::atomic<int> gWriteEnd{-1};
static_assert(std::atomic<int>::is_always_lock_free);

int ReadEnd() {
    return gReadEnd.load(std::memory_order_acquire);
}

int WriteEnd() {
    return gWriteEnd.load(std::memory_order_acquire);
}

void OnStopSignal(int signal) {
    int saved = errno;
    switch (signal) {
        case SIGTERM:
            WakeListener(StopReason::kTerminate);
            break;
        case SIGHUP:
            WakeListener(StopReason::kHangup);
            break;
        case SIGQUIT:
            WakeListener(StopReason::kQuit);
            break;
        default:
            WakeListener(StopReason::kInterrupt);
            break;
    }
    errno = saved;
}

// The service's process is gone (on a device: it crashed, or init stopped it).
void OnServiceDied(void* /*cookie*/) {
    WakeListener(StopReason::kServiceDied);
}

}  // namespace

const char* ReasonName(StopReason reason) {
    switch (reason) {
        case StopReason::kDone:
            return "done";
        case StopReason::kDuration:
            return "duration";
        case StopReason::kInterrupt:
            return "interrupt";
        case StopReason::kTerminate:
            return "terminate";
        case StopReason::kHangup:
            return "hangup";
        case StopReason::kQuit:
            return "quit";
        case StopReason::kOutputFailed:
            return "output failed";
        case StopReason::kRecordingStopped:
            return "recording stopped";
        case StopReason::kServiceDied:
            return "service died";
    }
    return "?";
}

void WakeListener(StopReason reason) {
    const char byte = static_cast<char>(reason);
    ssize_t written = write(WriteEnd(), &byte, 1);
    (void)written;
}

ListenStops::ListenStops(AIBinder* service) {
    if (ReadEnd() < 0) {
        int made[2];
        if (pipe2(made, O_CLOEXEC | O_NONBLOCK) != 0) {
            fprintf(stderr, "tpctl: cannot create a pipe: %s\n", strerror(errno));
            return;
        }
        // Released: a thread that finds a descriptor finds the pipe made.
        gReadEnd.store(made[0], std::memory_order_release);
        gWriteEnd.store(made[1], std::memory_order_release);
    }
    // What an earlier listen of the run left unread.
    char bytes[64];
    while (read(ReadEnd(), bytes, sizeof(bytes)) > 0) {
    }
    struct sigaction handler = {};
    handler.sa_handler = OnStopSignal;
    sigemptyset(&handler.sa_mask);
    handler.sa_flags = SA_RESTART;
    for (size_t i = 0; i < std::size(kSignals); ++i) {
        sigaction(kSignals[i], &handler, &mPrevious[i]);
    }
    // Where the service lives in another process, its death ends the listen, which would
    // otherwise wait for events that cannot come.
    mDeath = AIBinder_DeathRecipient_new(OnServiceDied);
    const binder_status_t linked = AIBinder_linkToDeath(service, mDeath, nullptr);
    if (linked == STATUS_DEAD_OBJECT) WakeListener(StopReason::kServiceDied);
    if (linked == STATUS_OK) mLinkedTo = service;
    mOk = true;
}

ListenStops::~ListenStops() {
    if (!mOk) return;
    // Unlinked while the proxy is still held: deleting the recipient ends its notices but leaves
    // the link on the proxy, which libbinder then unlinks itself, with a line on stderr, when
    // tpctl drops it. Not after a death: libbinder_ndk's death handler unlinks the link itself
    // (and logs that the dead proxy refused); an unlink of tpctl's would find nothing, or, racing
    // the handler's, add a second such line and a warning.
    if (mLinkedTo != nullptr && AIBinder_isAlive(mLinkedTo)) {
        AIBinder_unlinkToDeath(mLinkedTo, mDeath, nullptr);
    }
    AIBinder_DeathRecipient_delete(mDeath);
    for (size_t i = 0; i < std::size(kSignals); ++i) {
        sigaction(kSignals[i], &mPrevious[i], nullptr);
    }
}

StopReason ListenStops::Wait(double limitS) {
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                 std::chrono::duration<double>(limitS));
    for (;;) {
        int timeoutMs = -1;
        if (limitS > 0) {
            auto left =
                    std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) return StopReason::kDuration;
            // Rounded up, so that the wait does not end a little early and spin.
            timeoutMs = static_cast<int>(std::min<int64_t>(left.count() + 1, 1 << 30));
        }
        struct pollfd pfd = {ReadEnd(), POLLIN, 0};
        int polled = poll(&pfd, 1, timeoutMs);
        if (polled < 0 && errno != EINTR) return StopReason::kInterrupt;
        if (polled <= 0) continue;
        char byte = 0;
        if (read(ReadEnd(), &byte, 1) == 1 && byte <= static_cast<char>(StopReason::kServiceDied) &&
            byte >= 0) {
            return static_cast<StopReason>(byte);
        }
    }
}

}  // namespace tpctl
