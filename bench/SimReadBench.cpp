// The simulated device's event read, which the service calls once per event (on a phone too, as
// touchscreen.sim): what an event that is already due costs.
//  - The read alone: zelvo_tp_get_event_data over a scenario whose events are all due, against a
//    bare loop that hands out the same events (a mutex, a copy of the event, a count) without the
//    scenario clock.
//  - Through the service: touch deliveries to a client over the simulated device, against the
//    same service over the bench's device, whose read makes no system call.
// System calls per event are counted by the kernel, with the raw_syscalls:sys_enter tracepoint
// through perf_event_open, over every thread of the process while it reads (tracefs and the right
// to open the tracepoint are needed: root, or a low perf_event_paranoid; elsewhere the figure is
// "nan" and the note says why). The host's binder runs in the process, so unlike a phone's it adds
// no ioctl: what is counted is the device's read.
#include <android/log.h>
#include <dirent.h>
#include <linux/perf_event.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "BenchSupport.h"
#include "sim/SimDevice.h"

namespace tpbench {

namespace {

// The tracepoint's id, or -1 with *why set.
long SysEnterId(std::string* why) {
    for (const char* path : {"/sys/kernel/tracing/events/raw_syscalls/sys_enter/id",
                             "/sys/kernel/debug/tracing/events/raw_syscalls/sys_enter/id"}) {
        FILE* file = fopen(path, "re");
        if (file == nullptr) continue;
        long id = -1;
        if (fscanf(file, "%ld", &id) != 1) id = -1;
        fclose(file);
        if (id >= 0) return id;
    }
    *why = "no tracefs with raw_syscalls:sys_enter";
    return -1;
}

std::vector<pid_t> ProcessThreads() {
    std::vector<pid_t> tids;
    DIR* dir = opendir("/proc/self/task");
    if (dir == nullptr) return tids;
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] != '.') tids.push_back(static_cast<pid_t>(atoi(entry->d_name)));
    }
    closedir(dir);
    return tids;
}

// Counts the system calls that the given threads make from its construction to Stop().
class SyscallCount {
  public:
    explicit SyscallCount(const std::vector<pid_t>& tids) {
        const long id = SysEnterId(&mWhy);
        if (id < 0) return;
        for (pid_t tid : tids) {
            struct perf_event_attr attr = {};
            attr.type = PERF_TYPE_TRACEPOINT;
            attr.size = sizeof(attr);
            attr.config = static_cast<uint64_t>(id);
            attr.disabled = 1;
            const int fd = static_cast<int>(
                    syscall(SYS_perf_event_open, &attr, tid, -1, -1, PERF_FLAG_FD_CLOEXEC));
            if (fd < 0) {
                mWhy = std::string("perf_event_open: ") + strerror(errno);
                Close();
                return;
            }
            mFds.push_back(fd);
        }
        for (int fd : mFds) ioctl(fd, PERF_EVENT_IOC_ENABLE, 0);
    }
    ~SyscallCount() { Close(); }

    // The total, or NaN when they cannot be counted here (why() says why).
    double Stop() {
        for (int fd : mFds) ioctl(fd, PERF_EVENT_IOC_DISABLE, 0);
        if (mFds.empty()) return std::nan("");
        uint64_t total = 0;
        for (int fd : mFds) {
            uint64_t count = 0;
            if (read(fd, &count, sizeof(count)) != sizeof(count)) return std::nan("");
            total += count;
        }
        return static_cast<double>(total);
    }
    const std::string& why() const { return mWhy; }

  private:
    void Close() {
        for (int fd : mFds) close(fd);
        mFds.clear();
    }

    std::vector<int> mFds;
    std::string mWhy;
};

sim::Scenario DueTouches(int64_t n) {
    sim::Scenario scenario;
    scenario.events.resize(static_cast<size_t>(n));
    for (int64_t i = 0; i < n; ++i) scenario.events[static_cast<size_t>(i)].event = 1 + (i & 0xff);
    return scenario;
}

struct Pass {
    double ns = 0;        // per event
    double syscalls = 0;  // per event
    std::string why;      // when syscalls is NaN
};

// The bare loop: the same events handed out under a mutex, without a clock.
struct BareEvents {
    std::mutex lock;
    std::vector<sim::ScenarioEvent> events;
    size_t next = 0;
    int Read(int* event) {
        std::lock_guard<std::mutex> hold(lock);
        sim::ScenarioEvent e = events[next++];
        *event = e.event;
        return 0;
    }
};

// n reads by a thread of its own: the first read blocks signal 10 in its thread for good, and
// the bench's own threads are to keep their mask.
template <typename Read>
Pass ReadInAThread(int64_t n, Read read) {
    Pass pass;
    std::thread reader([&] {
        int event = 0;
        read(&event);  // the thread's first call, which sets it up, outside the count
        SyscallCount count({0});
        const int64_t t0 = NowNs();
        for (int64_t i = 1; i < n; ++i) {
            if (read(&event) != 0) abort();
        }
        const int64_t t1 = NowNs();
        pass.syscalls = count.Stop() / static_cast<double>(n - 1);
        pass.why = count.why();
        pass.ns = static_cast<double>(t1 - t0) / static_cast<double>(n - 1);
        benchmark::DoNotOptimize(event);
    });
    reader.join();
    return pass;
}

std::string SyscallNote(const Pass& pass, const char* what) {
    if (std::isnan(pass.syscalls)) return "not countable here: " + pass.why;
    return what;
}

void BM_SimRead(benchmark::State& state) {
    const int64_t n = Pick(20000, 1000);
    const sim::Scenario due = DueTouches(n);
    touchscreen_device_t* device = sim::DeviceTable();
    std::vector<double> simNs;
    std::vector<double> bareNs;
    Pass sim;
    Pass bare;
    for (auto _ : state) {
        sim::Device().Start(due);
        sim = ReadInAThread(n, [&](int* event) { return device->zelvo_tp_get_event_data(event); });
        simNs.push_back(sim.ns);
        BareEvents events;
        events.events = due.events;
        bare = ReadInAThread(n, [&](int* event) { return events.Read(event); });
        bareNs.push_back(bare.ns);
    }
    sim::Device().Reset();
    const double ns = Median(simNs);
    const double base = Median(bareNs);
    state.counters["sim_ns"] = ns;
    state.counters["bare_ns"] = base;
    char note[128];
    snprintf(note, sizeof(note), "%.0f ns/event (bare %.0f), every event already due", ns, base);
    AddRow({"8 simulated device read, touch", 1e9 / ns, 1e9 / base, "events/s", note, ns / base});
    AddRow({"8 simulated device read, system calls per event", sim.syscalls, bare.syscalls,
            "syscalls", SyscallNote(sim, "of the reading thread, after its first read"), 0});
}

// Touch deliveries through a service: start() makes n events due on its device, and its worker
// delivers them to callback.
template <typename StartEvents>
Pass Deliver(CountingCallback& callback, int64_t n, StartEvents start) {
    callback.arm(n);
    SyscallCount count(ProcessThreads());
    const int64_t t0 = NowNs();
    start();
    callback.awaitDone();
    const int64_t t1 = callback.lastDeliveryNs();
    Pass pass;
    pass.syscalls = count.Stop() / static_cast<double>(n);
    pass.why = count.why();
    pass.ns = static_cast<double>(t1 - t0) / static_cast<double>(n);
    return pass;
}

void AwaitSimWaiters(int n) {
    const int64_t giveUp = NowNs() + 30'000'000'000;
    while (sim::Device().Waiting() < n) {
        if (NowNs() > giveUp) abort();
        std::this_thread::yield();
    }
}

void BM_SimDelivery(benchmark::State& state) {
    const int64_t n = Pick(20000, 1000);
    const sim::Scenario due = DueTouches(n);
    sim::Device().Reset();
    auto simCallback = ::ndk::SharedRefBase::make<CountingCallback>();
    auto fastCallback = ::ndk::SharedRefBase::make<CountingCallback>();
    auto simService = ::ndk::SharedRefBase::make<ZvTouchscreen>(sim::DeviceTable());
    auto fastService = NewService();
    int32_t out = 1;
    simService->hwTsSetCallback(simCallback, &out);
    if (out != 0) abort();
    // The touch and both pen workers wait in the simulated device.
    AwaitSimWaiters(3);
    Register(*fastService, fastCallback, nullptr);
    std::vector<double> simNs;
    std::vector<double> fastNs;
    Pass sim;
    Pass fast;
    for (auto _ : state) {
        // The copy, and the freeing of the scenario before, outside the time.
        sim::Scenario copy = due;
        sim::Device().Reset();
        AwaitSimWaiters(3);
        sim = Deliver(*simCallback, n, [&] { sim::Device().Start(std::move(copy)); });
        simNs.push_back(sim.ns);
        AwaitWaiters(0, 1, 1, 1, 0);
        fast = Deliver(*fastCallback, n, [&] { Gates(0).touch.grant(n); });
        fastNs.push_back(fast.ns);
    }
    // The simulated device ends a wait with -EINTR, which the workers log as an error as they stop.
    __android_log_set_minimum_priority(ANDROID_LOG_FATAL);
    simService.reset();
    fastService.reset();
    sim::Device().Reset();
    DropInfoLines();
    const double ns = Median(simNs);
    const double base = Median(fastNs);
    char note[128];
    snprintf(note, sizeof(note), "%.0f ns/event (bench's device %.0f) = %s", ns, base,
             ShareOfMillisecond(ns).c_str());
    AddRow({"8 touch throughput over the simulated device", 1e9 / ns, 1e9 / base, "events/s", note,
            ns / base});
    AddRow({"8 touch over the simulated device, system calls per event", sim.syscalls,
            fast.syscalls, "syscalls",
            SyscallNote(sim, "every thread of the process; baseline: the bench's device"), 0});
}

BENCHMARK(BM_SimRead)->Apply([](benchmark::internal::Benchmark* b) { Tune(b, 15, 1); });
BENCHMARK(BM_SimDelivery)->Apply([](benchmark::internal::Benchmark* b) { Tune(b, 15, 1); });

}  // namespace

}  // namespace tpbench
