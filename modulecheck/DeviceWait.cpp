/*
 * Runs one blocking device call at a time on a detached thread, so that the caller decides how
 * long to wait for it. Start raises a request count; the thread makes the call with poisoned,
 * guarded outputs, stores the result and raises a finished count; Finish waits until the two
 * counts meet. Both sides share one block of state under one mutex, and it lives until the last
 * holder lets go. InstallStopHandler has to run before Signal, because the default action of
 * SIGUSR1 ends the process.
 */
#include "DeviceWait.h"

#include <errno.h>
#include <signal.h>
#include <string.h>

namespace modulecheck {

GuardedBuffer::GuardedBuffer(size_t size, unsigned char fill)
    : mSize(size), mBytes(size + 2 * kGuardBytes, kGuardByte) {
    memset(data(), fill, size);
}

std::string GuardedBuffer::Overrun() const {
    size_t before = 0;
    size_t after = 0;
    for (size_t i = 0; i < kGuardBytes; i++) {
        // The first changed byte is the farthest from the buffer and sets the distance: with 16
        // guard bytes, i = 14 gives 2, and a change at i = 15 then gives 1 and does not lower it.
        if (mBytes[i] != kGuardByte) before = kGuardBytes - i > before ? kGuardBytes - i : before;
        // Here the last changed byte wins: changes at i = 0 and i = 4 give 5, the untouched bytes
        // between them included.
        if (mBytes[kGuardBytes + mSize + i] != kGuardByte) after = i + 1;
    }
    std::string said;
    if (before > 0) said = "wrote " + std::to_string(before) + " bytes before the buffer";
    if (after > 0) {
        if (!said.empty()) said += " and ";
        said += "wrote " + std::to_string(after) + " bytes past the buffer";
    }
    return said;
}

const char* WaitName(WaitKind kind) {
    switch (kind) {
        case WaitKind::kEvent:
            return "zelvo_tp_get_event_data";
        case WaitKind::kPenMain:
            return "zelvo_tp_get_callback_event channel 0";
        case WaitKind::kPenSub:
            return "zelvo_tp_get_callback_event channel 1";
        case WaitKind::kGrip:
            return "ts_get_grip_data mode 1";
    }
    return "";
}

// An event the module left unwritten still holds kPoison, not 0, so it does not count as nothing.
bool Nothing(WaitKind kind, const WaitResult& r) {
    return kind != WaitKind::kGrip && r.event == 0;
}

struct Waiter::Shared {
    touchscreen_device_t* device;
    WaitKind kind;
    std::mutex lock;
    std::condition_variable changed;
    int requested = 0;  // calls asked for
    int finished = 0;   // calls returned
    WaitResult last;
};

Waiter::Waiter(touchscreen_device_t* device, WaitKind kind) : mShared(std::make_shared<Shared>()) {
    mShared->device = device;
    mShared->kind = kind;
    // The thread holds its own reference: the clause may end while it is still in a wait.
    auto* held = new std::shared_ptr<Shared>(mShared);
    // Started after device and kind are set, since the thread reads both without the lock.
    pthread_create(&mThread, nullptr, Run, held);
    pthread_detach(mThread);
}

void* Waiter::Run(void* arg) {
    std::shared_ptr<Shared> shared = *static_cast<std::shared_ptr<Shared>*>(arg);
    delete static_cast<std::shared_ptr<Shared>*>(arg);
    touchscreen_device_t* d = shared->device;
    // done is the number of calls this thread has completed. Comparing it with requested means
    // that a Start made before the thread reaches its wait is not lost.
    for (int done = 0;; done++) {
        {
            std::unique_lock<std::mutex> lock(shared->lock);
            shared->changed.wait(lock, [&] { return shared->requested > done; });
        }
        int event = kPoison;
        int value = kPoison;
        GuardedBuffer text(TOUCHSCREEN_PEN_TEXT_SIZE, kPoisonByte);
        GuardedBuffer grip(TOUCHSCREEN_GRIP_DATA_BYTES, kPoisonByte);
        const Clock::time_point start = Clock::now();
        errno = 0;
        int result = 0;
        switch (shared->kind) {
            case WaitKind::kEvent:
                result = d->zelvo_tp_get_event_data(&event);
                break;
            case WaitKind::kPenMain:
            case WaitKind::kPenSub:
                result = d->zelvo_tp_get_callback_event(
                        &event, &value, reinterpret_cast<char*>(text.data()),
                        TOUCHSCREEN_PEN_TEXT_SIZE, shared->kind == WaitKind::kPenMain ? 0 : 1);
                break;
            case WaitKind::kGrip:
                result = d->ts_get_grip_data(reinterpret_cast<int*>(grip.data()),
                                             TOUCHSCREEN_GRIP_DATA_BYTES, 1);
                break;
        }
        // Saved before the clock, the allocations and the copies below can change errno.
        const int error = errno;
        WaitResult r;
        r.took = Clock::now() - start;
        r.result = result;
        r.error = error;
        r.event = event;
        r.value = value;
        if (shared->kind == WaitKind::kGrip) {
            r.grip.resize(TOUCHSCREEN_GRIP_DATA_COUNT);
            memcpy(r.grip.data(), grip.data(), TOUCHSCREEN_GRIP_DATA_BYTES);
            r.overrun = grip.Overrun();
        } else if (shared->kind != WaitKind::kEvent) {
            const char* bytes = reinterpret_cast<const char*>(text.data());
            const size_t length = strnlen(bytes, TOUCHSCREEN_PEN_TEXT_SIZE);
            r.text.assign(bytes, length);
            // strnlen stops at the buffer's size, so a length equal to it means no NUL was found.
            r.textEnded = length < TOUCHSCREEN_PEN_TEXT_SIZE;
            r.overrun = text.Overrun();
        }
        // The lock is taken just to publish the result, not during the device call; otherwise
        // Finish could not time out while the module blocks.
        std::lock_guard<std::mutex> lock(shared->lock);
        shared->last = std::move(r);
        shared->finished = done + 1;
        shared->changed.notify_all();
    }
    return nullptr;
}

void Waiter::Start() {
    std::lock_guard<std::mutex> lock(mShared->lock);
    mShared->requested++;
    mShared->changed.notify_all();
}

// On a timeout *result is left alone and the call stays pending, so a later Finish can still
// collect it. Before the first Start both counts are 0, and it returns at once with a default
// WaitResult.
bool Waiter::Finish(Clock::duration timeout, WaitResult* result) {
    std::unique_lock<std::mutex> lock(mShared->lock);
    if (!mShared->changed.wait_for(lock, timeout,
                                   [&] { return mShared->finished == mShared->requested; })) {
        return false;
    }
    *result = mShared->last;
    return true;
}

void Waiter::Signal() {
    pthread_kill(mThread, SIGUSR1);
}

namespace {
void IgnoreStopSignal(int) {}
}  // namespace

void InstallStopHandler() {
    struct sigaction handler = {};
    handler.sa_handler = IgnoreStopSignal;
    sigemptyset(&handler.sa_mask);
    handler.sa_flags = 0;  // no SA_RESTART, as the service: the interrupted wait must return
    sigaction(SIGUSR1, &handler, nullptr);
}

}  // namespace modulecheck
