/*
 * Gives the benchmarks their counting clients, clock, log set-ups, result table and bare worker
 * threads. Workers, the service's or the bare ones, take items from a device gate and call the
 * client, whose delivered() counts up to the armed target and then wakes awaitDone().
 * AwaitWaiters() holds a caller back until the workers sit in their device waits. Figures go to
 * AddRow(), which gathers them in gRows until PrintTable() sorts and prints them.
 */
#include "BenchSupport.h"

#include <android/log.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "service/StopSignal.h"

namespace tpbench {

namespace {

std::vector<Row> gRows;

void Fail(const char* what) {
    fprintf(stderr, "tp_bench: %s\n", what);
    abort();
}

void WriteErrors(int priority, const char* tag, const char* message) {
    if (priority >= ANDROID_LOG_ERROR) fprintf(stderr, "E %s: %s\n", tag, message);
}

void ErrorsOnly(const struct __android_log_message* message) {
    WriteErrors(message->priority, message->tag, message->message);
}

// A logcat "threadtime"-like line, made in full and thrown away.
void FormatLine(const struct __android_log_message* message) {
    thread_local char line[1200];
    thread_local int tid = gettid();
    static const int pid = getpid();
    static const char kLetters[] = "??VDIWEFS";
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    // kLetters has nine letters for the priorities 0 to 8: 4, info, gives I, and a number outside
    // that range falls back to the question mark at 0.
    int priority = message->priority >= 0 && message->priority < 9 ? message->priority : 0;
    snprintf(line, sizeof(line), "%lld.%06ld %5d %5d %c %-8s: %s\n",
             static_cast<long long>(now.tv_sec), now.tv_nsec / 1000, pid, tid, kLetters[priority],
             message->tag != nullptr ? message->tag : "", message->message);
    benchmark::DoNotOptimize(line);
    WriteErrors(message->priority, message->tag, message->message);
}

std::string Number(double value) {
    char text[64];
    double a = std::fabs(value);
    if (a >= 1e9) {
        snprintf(text, sizeof(text), "%.2fG", value / 1e9);
    } else if (a >= 1e6) {
        snprintf(text, sizeof(text), "%.2fM", value / 1e6);
    } else if (a >= 1e4) {
        snprintf(text, sizeof(text), "%.1fk", value / 1e3);
    } else if (a >= 100 || value == std::floor(value)) {
        snprintf(text, sizeof(text), "%.0f", value);
    } else {
        snprintf(text, sizeof(text), "%.3g", value);
    }
    return text;
}

}  // namespace

bool Quick() {
    static const bool quick = [] {
        const char* value = getenv("TP_BENCH_QUICK");
        return value != nullptr && value[0] != '\0' && strcmp(value, "0") != 0;
    }();
    return quick;
}

void Tune(benchmark::internal::Benchmark* b, int64_t normal, int64_t quick) {
    b->Iterations(Pick(normal, quick))->UseRealTime()->Unit(benchmark::kMicrosecond);
}

void AddRow(Row row) {
    for (Row& r : gRows) {
        if (r.figure == row.figure) {
            r = std::move(row);
            return;
        }
    }
    gRows.push_back(std::move(row));
}

void PrintTable() {
    // By figure number (each figure starts with it), in the order of appearance within one.
    std::stable_sort(gRows.begin(), gRows.end(),
                     [](const Row& a, const Row& b) { return a.figure[0] < b.figure[0]; });
    size_t figureWidth = 6;
    for (const Row& r : gRows) figureWidth = std::max(figureWidth, r.figure.size());
    printf("\n%-*s  %12s  %12s  %7s  %-10s  %s\n", static_cast<int>(figureWidth), "figure", "value",
           "baseline", "ratio", "unit", "note");
    printf("%s\n", std::string(figureWidth + 62, '-').c_str());
    for (const Row& r : gRows) {
        // A ratio given by the caller wins, and a zero baseline yields 0, which prints as a dash.
        // Otherwise 300 against 200 gives 1.50.
        double ratio = r.ratio >= 0 ? r.ratio : (r.baseline != 0 ? r.value / r.baseline : 0);
        char ratioText[32] = "-";
        if (ratio > 0) snprintf(ratioText, sizeof(ratioText), "%.2f", ratio);
        printf("%-*s  %12s  %12s  %7s  %-10s  %s\n", static_cast<int>(figureWidth),
               r.figure.c_str(), Number(r.value).c_str(), Number(r.baseline).c_str(), ratioText,
               r.unit.c_str(), r.note.c_str());
    }
    printf("\nratio: value / baseline (for rates: baseline / value, so > 1 is always the "
           "service's extra cost)%s\n",
           Quick() ? "\nTP_BENCH_QUICK: minimal repetitions, the figures are not meaningful" : "");
}

int64_t NowNs() {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

double Quantile(std::vector<double>& samples, double q) {
    if (samples.empty()) return 0;
    std::sort(samples.begin(), samples.end());
    // Nearest rank, no interpolation: with q 0.5, five samples give index 2, the middle one, and
    // four give index 1, the lower of the two middle ones.
    size_t index = static_cast<size_t>(std::ceil(q * static_cast<double>(samples.size()))) - 1;
    return samples[std::min(index, samples.size() - 1)];
}

double Median(std::vector<double>& samples) {
    return Quantile(samples, 0.5);
}

std::string ShareOfMillisecond(double ns) {
    char text[64];
    snprintf(text, sizeof(text), "%.4f%% of 1 ms", ns / 1e6 * 100);
    return text;
}

void DropInfoLines() {
    __android_log_set_logger(ErrorsOnly);
    __android_log_set_minimum_priority(ANDROID_LOG_WARN);
}

void FormatEveryLine() {
    // This holds for the whole process until DropInfoLines() puts the default back.
    __android_log_set_logger(FormatLine);
    __android_log_set_minimum_priority(ANDROID_LOG_VERBOSE);
}

::ndk::ScopedAStatus CountingCallback::onEvent(int32_t, int32_t) {
    int64_t hold = holdNs.load(std::memory_order_relaxed);
    if (hold != 0) {
        // Spins instead of sleeping, so the delivering thread stays busy, and the delivery is
        // counted only after the hold.
        int64_t until = NowNs() + hold;
        while (NowNs() < until) {
        }
    }
    delivered();
    return ::ndk::ScopedAStatus::ok();
}

::ndk::ScopedAStatus CountingCallback::onPenFrepEvent(int32_t, int32_t, const std::string& text) {
    benchmark::DoNotOptimize(text.data());
    delivered();
    return ::ndk::ScopedAStatus::ok();
}

void DeliveryCount::delivered() {
    int64_t n = mCount.fetch_add(1, std::memory_order_relaxed) + 1;
    // fetch_add gives each delivery its own number, so one thread alone takes each branch. The
    // allocation counts are per thread: their difference means something when the same thread
    // makes both deliveries, and with a target of 1000 it spans 999 of them.
    if (n == 1) mAllocFirst = ThreadAllocations();
    if (n == mTarget.load(std::memory_order_relaxed)) {
        mLastNs.store(NowNs());
        mAllocTarget = ThreadAllocations();
        // Raised after the time and the allocation count are noted, so a caller back from
        // awaitDone() can read both.
        mDone.store(true);
        mDone.notify_all();
    }
}

// Call it while nothing is being delivered, since the three stores are separate steps. The target
// has to be at least 1: the first delivery is number 1, so a target of 0 would never be reached.
void DeliveryCount::arm(int64_t target) {
    mDone.store(false);
    mCount.store(0);
    mTarget.store(target);
}

void DeliveryCount::awaitDone() {
    mDone.wait(false);
}

::ndk::ScopedAStatus CountingGripCallback::onGripData(const std::vector<int32_t>& data) {
    mChecksum += data.back();
    delivered();
    return ::ndk::ScopedAStatus::ok();
}

std::shared_ptr<ZvTouchscreen> NewService() {
    return ::ndk::SharedRefBase::make<ZvTouchscreen>(Device());
}

void UsePriorityInheritanceLock(ZvTouchscreen& service) {
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_setprotocol(&attr, PTHREAD_PRIO_INHERIT);
    // The protocol is fixed when a mutex is initialised, so the lock is destroyed and made anew.
    // It must be free at this point, with no thread waiting on it.
    pthread_mutex_destroy(&service.mLock);
    pthread_mutex_init(&service.mLock, &attr);
    pthread_mutexattr_destroy(&attr);
}

void Register(ZvTouchscreen& service, const std::shared_ptr<CountingCallback>& callback,
              const std::shared_ptr<CountingGripCallback>& grip) {
    // Starts as a failure, so a call that leaves out unwritten counts as refused.
    int32_t out = 1;
    if (callback != nullptr) {
        service.hwTsSetCallback(callback, &out);
        if (out != 0) Fail("hwTsSetCallback refused");
    }
    if (grip != nullptr) {
        service.hwTsSetGripCallback(grip, &out);
        if (out != 0) Fail("hwTsSetGripCallback refused");
    }
    // One callback brings three waiting workers: touch and both pen channels.
    int touch = callback != nullptr ? 1 : 0;
    AwaitWaiters(0, touch, touch, touch, grip != nullptr ? 1 : 0);
}

void AwaitWaiters(int set, int touch, int pen0, int pen1, int grip) {
    GateSet& gates = Gates(set);
    const int64_t giveUp = NowNs() + 30'000'000'000;
    while (gates.touch.waiters() < touch || gates.pen[0].waiters() < pen0 ||
           gates.pen[1].waiters() < pen1 || gates.grip.waiters() < grip) {
        // Thirty seconds without the expected waiters abort the bench, which would otherwise spin
        // here for ever.
        if (NowNs() > giveUp) Fail("workers never reached their device wait");
        std::this_thread::yield();
    }
}

BareWorkers::BareWorkers(std::vector<BareKind> kinds, std::shared_ptr<CountingCallback> callback,
                         std::shared_ptr<CountingGripCallback> grip)
    : mCallback(std::move(callback)), mGrip(std::move(grip)) {
    // Has to come before any signalStop(): the default action of SIGUSR1 would end the process.
    aidl::vendor::zelvo::hardware::tp::InstallStopSignalHandler();
    mSlots.reserve(kinds.size());
    // All slots are in place before the first thread starts, because each thread keeps a pointer
    // into mSlots that a growing vector would break.
    for (BareKind kind : kinds) mSlots.push_back({this, kind, {}});
    for (Slot& slot : mSlots) {
        // Counted before the thread exists, so the thread's own decrement can't come first.
        mLive.fetch_add(1);
        if (pthread_create(&slot.thread, nullptr, Run, &slot) != 0) Fail("pthread_create");
    }
}

BareWorkers::~BareWorkers() {
    signalStop();
    join();
}

void BareWorkers::signalStop() {
    mStop.store(true);
    for (Slot& slot : mSlots) pthread_kill(slot.thread, SIGUSR1);
}

void BareWorkers::join() {
    // A thread may be joined only once, so a later call, such as the destructor's, returns here.
    if (mJoined) return;
    mJoined = true;
    for (Slot& slot : mSlots) pthread_join(slot.thread, nullptr);
}

void* BareWorkers::Run(void* arg) {
    auto* slot = static_cast<Slot*>(arg);
    BareWorkers& self = *slot->owner;
    touchscreen_device_t* device = Device();
    UseBareGates();
    int event = 0;
    int value = 0;
    char text[TOUCHSCREEN_PEN_TEXT_SIZE] = {};
    std::string delivery;
    std::vector<int32_t> frame(TOUCHSCREEN_GRIP_DATA_COUNT);
    const int channel = slot->kind == BareKind::kPen1 ? 1 : 0;
    while (!self.mStop.load()) {
        switch (slot->kind) {
            case BareKind::kTouch:
                device->zelvo_tp_get_event_data(&event);
                pthread_mutex_lock(&self.mLock);
                // event is 0 after an interrupted wait: nothing is delivered and the loop goes
                // back to the stop flag.
                if (self.mCallback != nullptr && event != 0) self.mCallback->onEvent(event, 0);
                pthread_mutex_unlock(&self.mLock);
                break;
            case BareKind::kPen0:
            case BareKind::kPen1:
                device->zelvo_tp_get_callback_event(&event, &value, text, TOUCHSCREEN_PEN_TEXT_SIZE,
                                                    channel);
                pthread_mutex_lock(&self.mLock);
                if (self.mCallback != nullptr && event != 0) {
                    delivery.assign(text, strnlen(text, sizeof(text)));
                    self.mCallback->onPenFrepEvent(event, value, delivery);
                }
                pthread_mutex_unlock(&self.mLock);
                break;
            case BareKind::kGrip:
                device->ts_get_grip_data(frame.data(), TOUCHSCREEN_GRIP_DATA_BYTES, 1);
                // An interrupted grip read looks like a good one, with result 0 and the old frame
                // still in place, so the stop flag is tested before delivery to keep a stale frame
                // from being counted.
                if (self.mStop.load()) break;
                pthread_mutex_lock(&self.mLock);
                if (self.mGrip != nullptr) self.mGrip->onGripData(frame);
                pthread_mutex_unlock(&self.mLock);
                break;
        }
    }
    self.mLive.fetch_sub(1);
    return nullptr;
}

}  // namespace tpbench
