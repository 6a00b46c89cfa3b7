#include "sim/ScenarioClock.h"

#include <errno.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <limits>

namespace sim {

namespace {

constexpr int kStopSignal = 10;  // SIGUSR1
constexpr int64_t kNeverUs = std::numeric_limits<int64_t>::max();

int KindIndex(EventKind kind) {
    return static_cast<int>(kind);
}

// What a thread keeps between its waits, so that a read of an event that is already due makes
// no system call: signal 10 blocked once, for good, and an eventfd made at its first wait.
class ThreadWait {
  public:
    ThreadWait() = default;
    ThreadWait(const ThreadWait&) = delete;
    ThreadWait& operator=(const ThreadWait&) = delete;
    ~ThreadWait() {
        if (mFd >= 0) close(mFd);
    }

    void BlockStopSignal() {
        if (mStopSignalBlocked) return;
        sigset_t stop;
        sigemptyset(&stop);
        sigaddset(&stop, kStopSignal);
        pthread_sigmask(SIG_BLOCK, &stop, nullptr);
        mStopSignalBlocked = true;
    }

    // The thread's eventfd, or a negative errno.
    int Fd() {
        if (mFd < 0) {
            mFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
            if (mFd < 0) return -errno;
        }
        return mFd;
    }

  private:
    bool mStopSignalBlocked = false;
    int mFd = -1;
};

thread_local ThreadWait tThreadWait;

// The mask to wait with: every signal blocked but signal 10.
const sigset_t* WaitMask() {
    static const sigset_t mask = [] {
        sigset_t all;
        sigfillset(&all);
        sigdelset(&all, kStopSignal);
        return all;
    }();
    return &mask;
}

}  // namespace

void ScenarioClock::RewindLocked() {
    for (Kind& kind : mKinds) kind = Kind{{}, 0, -1, kind.callers, 0, 0};
    for (size_t i = 0; i < mScenario.events.size(); ++i) {
        mKinds[KindIndex(mScenario.events[i].kind)].indices.push_back(i);
    }
}

void ScenarioClock::Clear() {
    std::lock_guard<std::mutex> lock(mLock);
    mScenario = Scenario();
    mStarted = false;
    mRepeatUs = 0;
    RewindLocked();
    WakeWaitersLocked();
}

int ScenarioClock::Start(Scenario scenario, int64_t repeatUs) {
    if (repeatUs < 0 || repeatUs > kScenarioOffsetMaxUs) return -EINVAL;
    int64_t previous = 0;
    for (const ScenarioEvent& e : scenario.events) {
        if (e.offsetUs < 0 || e.offsetUs > kScenarioOffsetMaxUs) return -EINVAL;
        // Rounds in order and within their period: a round's events are found by offset.
        if (repeatUs > 0 && (e.offsetUs < previous || e.offsetUs > repeatUs)) return -EINVAL;
        previous = e.offsetUs;
    }
    std::lock_guard<std::mutex> lock(mLock);
    mScenario = std::move(scenario);
    mStarted = true;
    mStart = Clock::now();
    mRepeatUs = repeatUs;
    RewindLocked();
    WakeWaitersLocked();
    return 0;
}

int ScenarioClock::Waiting() {
    std::lock_guard<std::mutex> lock(mLock);
    return static_cast<int>(mWaiters.size());
}

size_t ScenarioClock::Delivered(EventKind kind) {
    std::lock_guard<std::mutex> lock(mLock);
    return mKinds[KindIndex(kind)].delivered;
}

size_t ScenarioClock::Skipped(EventKind kind) {
    std::lock_guard<std::mutex> lock(mLock);
    return mKinds[KindIndex(kind)].skipped;
}

std::string ScenarioClock::StateText() {
    std::lock_guard<std::mutex> lock(mLock);
    if (!mStarted) return "scenario=none\n";
    char line[400];
    std::string text;
    auto add = [&](int n) {
        if (n > 0) text.append(line, std::min<size_t>(static_cast<size_t>(n), sizeof(line) - 1));
    };
    const auto elapsed = Clock::now() - mStart;
    const size_t events = mScenario.events.size();
    const char* const noun = events == 1 ? "event" : "events";
    const double seconds = std::chrono::duration<double>(elapsed).count();
    const Kind* const k = mKinds.data();
    if (mRepeatUs == 0) {
        add(snprintf(line, sizeof(line),
                     "scenario=%zu %s, %.3f s in; delivered touch %zu/%zu, pen main %zu/%zu, "
                     "pen sub %zu/%zu, grip %zu/%zu\n",
                     events, noun, seconds, k[0].delivered, k[0].indices.size(), k[1].delivered,
                     k[1].indices.size(), k[2].delivered, k[2].indices.size(), k[3].delivered,
                     k[3].indices.size()));
        return text;
    }
    // Rounds counted from 1, as a reader counts them.
    const long long round =
            std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count() / mRepeatUs + 1;
    add(snprintf(line, sizeof(line), "scenario_repeat=every %.3f s, round %lld\n",
                 static_cast<double>(mRepeatUs) / 1e6, round));
    add(snprintf(line, sizeof(line),
                 "scenario=%zu %s a round, %.3f s in; delivered touch %zu (%zu skipped), "
                 "pen main %zu (%zu skipped), pen sub %zu (%zu skipped), grip %zu (%zu "
                 "skipped)\n",
                 events, noun, seconds, k[0].delivered, k[0].skipped, k[1].delivered, k[1].skipped,
                 k[2].delivered, k[2].skipped, k[3].delivered, k[3].skipped));
    return text;
}

void ScenarioClock::WakeWaitersLocked() {
    for (Waiter* waiter : mWaiters) {
        if (waiter->woken) continue;
        uint64_t one = 1;
        // The counter only has to become non-zero; a full counter is already readable.
        ssize_t written = write(waiter->fd, &one, sizeof(one));
        (void)written;
        waiter->woken = true;
    }
}

bool ScenarioClock::DueUsLocked(int k, int64_t n, int64_t* dueUs) const {
    const std::vector<size_t>& indices = mKinds[k].indices;
    const int64_t count = static_cast<int64_t>(indices.size());
    if (count == 0 || (mRepeatUs == 0 && n >= count)) return false;
    const int64_t offsetUs = mScenario.events[indices[static_cast<size_t>(n % count)]].offsetUs;
    // Rounds go on for good: a time past what int64 holds is never due.
    int64_t roundUs = 0;
    if (__builtin_mul_overflow(n / count, mRepeatUs, &roundUs) ||
        __builtin_add_overflow(roundUs, offsetUs, dueUs)) {
        *dueUs = kNeverUs;
    }
    return true;
}

bool ScenarioClock::IsDueLocked(int64_t dueUs, Clock::time_point now, Clock::time_point* deadline,
                                bool* haveDeadline) const {
    // How far after the start the clock counts, in whole microseconds; nothing beyond is due.
    const int64_t rangeUs =
            std::chrono::duration_cast<std::chrono::microseconds>(Clock::time_point::max() - mStart)
                    .count();
    if (dueUs > rangeUs) {
        *haveDeadline = false;
        return false;
    }
    *deadline = mStart + std::chrono::microseconds(dueUs);
    *haveDeadline = true;
    return now >= *deadline;
}

void ScenarioClock::SkipUnheardLocked(int k, Clock::time_point now) {
    Kind& kind = mKinds[k];
    int64_t dueUs = 0;
    if (!mStarted || mRepeatUs == 0 || !DueUsLocked(k, kind.next, &dueUs)) return;
    // Due with the last one handed out: it waits for this caller, however late it comes.
    if (dueUs <= kind.lastDueUs) return;
    // Now, in microseconds rounded up: an event due at or after it is not skipped.
    const int64_t elapsedNs =
            std::chrono::duration_cast<std::chrono::nanoseconds>(now - mStart).count();
    const int64_t nowUs = elapsedNs / 1000 + (elapsedNs % 1000 > 0 ? 1 : 0);
    if (dueUs >= nowUs) return;
    // The first event due at or after nowUs is in the round that nowUs falls in or in the one
    // before (whose last event may be due at the end of its round), or else it is the first of
    // the round after.
    const std::vector<size_t>& indices = kind.indices;
    const int64_t count = static_cast<int64_t>(indices.size());
    int64_t next = kind.next;
    for (int64_t round = std::max<int64_t>(nowUs / mRepeatUs - 1, 0);; ++round) {
        const int64_t fromUs = nowUs - round * mRepeatUs;
        auto first = std::partition_point(indices.begin(), indices.end(), [&](size_t i) {
            return mScenario.events[i].offsetUs < fromUs;
        });
        if (first != indices.end()) {
            next = round * count + (first - indices.begin());
            break;
        }
    }
    if (next <= kind.next) return;
    kind.skipped += static_cast<size_t>(next - kind.next);
    kind.next = next;
}

int ScenarioClock::Next(EventKind kind, ScenarioEvent* out) {
    ThreadWait& thread = tThreadWait;
    thread.BlockStopSignal();
    const int k = KindIndex(kind);
    Kind& of = mKinds[k];
    Waiter waiter{-1, false};
    int result = 0;
    std::unique_lock<std::mutex> lock(mLock);
    // Read under the lock, so that it is never before the start of the scenario.
    Clock::time_point now = Clock::now();
    // Only a caller that finds none of its kind waiting passes over what came due unheard: the
    // events that come due while one waits are theirs, even when it wakes late.
    if (of.callers++ == 0) SkipUnheardLocked(k, now);
    for (;;) {
        bool haveDeadline = false;
        Clock::time_point deadline;
        int64_t dueUs = 0;
        if (mStarted && DueUsLocked(k, of.next, &dueUs) &&
            IsDueLocked(dueUs, now, &deadline, &haveDeadline)) {
            const int64_t count = static_cast<int64_t>(of.indices.size());
            *out = mScenario.events[of.indices[static_cast<size_t>(of.next % count)]];
            ++of.next;
            of.lastDueUs = dueUs;
            ++of.delivered;
            break;
        }
        if (waiter.fd < 0) {
            waiter.fd = thread.Fd();
            if (waiter.fd < 0) {
                result = waiter.fd;
                break;
            }
        }
        waiter.woken = false;
        mWaiters.push_back(&waiter);
        lock.unlock();
        struct timespec timeout = {};
        if (haveDeadline) {
            // From a time read before the lock was let go: the wait ends late, never early.
            const int64_t leftNs = std::max<int64_t>(
                    std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - now).count(),
                    0);
            timeout.tv_sec = static_cast<time_t>(leftNs / 1000000000);
            timeout.tv_nsec = static_cast<long>(leftNs % 1000000000);
        }
        struct pollfd pfd = {waiter.fd, POLLIN, 0};
        const int polled = ppoll(&pfd, 1, haveDeadline ? &timeout : nullptr, WaitMask());
        const int pollError = errno;
        lock.lock();
        mWaiters.erase(std::find(mWaiters.begin(), mWaiters.end(), &waiter));
        // The eventfd is the thread's for its next waits: it leaves empty.
        if (waiter.woken) {
            uint64_t count;
            ssize_t drained = read(waiter.fd, &count, sizeof(count));
            (void)drained;
        }
        if (polled < 0) {
            result = -pollError;
            break;
        }
        now = Clock::now();
    }
    --of.callers;
    return result;
}

bool ScenarioClock::LatestDue(EventKind kind, ScenarioEvent* out) {
    std::lock_guard<std::mutex> lock(mLock);
    if (!mStarted) return false;
    const int64_t elapsedUs =
            std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - mStart).count();
    // The latest event of kind of the round that starts at roundUs that is due, or null.
    auto latestOf = [&](int64_t roundUs) -> const ScenarioEvent* {
        const ScenarioEvent* latest = nullptr;
        for (const ScenarioEvent& e : mScenario.events) {
            if (roundUs + e.offsetUs > elapsedUs) break;
            if (e.kind == kind) latest = &e;
        }
        return latest;
    };
    const ScenarioEvent* latest = nullptr;
    if (mRepeatUs == 0) {
        latest = latestOf(0);
    } else {
        // Rounds do not overlap: the event is of this round, or else the last of the one before.
        const int64_t round = elapsedUs / mRepeatUs;
        latest = latestOf(round * mRepeatUs);
        if (latest == nullptr && round > 0) latest = latestOf((round - 1) * mRepeatUs);
    }
    if (latest == nullptr) return false;
    *out = *latest;
    return true;
}

}  // namespace sim
