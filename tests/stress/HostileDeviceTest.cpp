// Devices that break their side of the table: texts that fill their buffer with no NUL or are
// garbage, strings of a megabyte or holding NUL bytes, and event waits that fail at once, return
// at once with nothing forever, or ignore signal 10 until the test lets them go.
#include <android/binder_interface_utils.h>
#include <errno.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "service/LiveWorkers.h"
#include "stress/EveryCommand.h"
#include "support/ProcessThreads.h"
#include "support/ServiceFixture.h"
#include "support/TestCallbacks.h"

namespace tptest {
namespace {

using ::aidl::vendor::zelvo::hardware::tp::LiveWorkers;

// Bytes 1..255 in a scrambled order, with no NUL.
std::string Garbage(size_t n) {
    // The result depends on n only through its length: the sequence always begins the same way, so
    // Garbage(100) equals the first 100 bytes of Garbage(164). The tests rely on this to compute
    // what is left of a longer text after it is cut.
    std::string bytes(n, '\0');
    unsigned x = 12345;
    for (size_t i = 0; i < n; ++i) {
        // Unsigned arithmetic wraps modulo 2 to the 32nd where unsigned has 32 bits, so the
        // overflow is well defined and repeatable.
        x = x * 1103515245u + 12345u;
        // The remainder is 0 to 254 and adding 1 makes it 1 to 255, so no NUL can appear. For the
        // first byte, x is 3554416254, shifted it is 54236, the remainder is 176 and the byte is
        // 177. The upper bits are used because the low bits of such a generator repeat after short
        // periods.
        bytes[i] = static_cast<char>(1 + (x >> 16) % 255);
    }
    return bytes;
}

// A service method that returns text, with its other arguments fixed by the lambda. size is the
// device's buffer for that method and so also the longest text that may come back.
struct TextMethod {
    const char* name;
    size_t size;
    std::function<ITPIntString(ZvTouchscreen&)> call;
};

// Built on the first call and kept for the rest of the process, so the returned reference stays
// valid.
const std::vector<TextMethod>& TextMethods() {
    static const std::vector<TextMethod> methods = {
            {"hwTsCalibrationTest", TOUCHSCREEN_TEST_TEXT_SIZE,
             [](ZvTouchscreen& s) {
                 // Returned by value so that the caller can check the device's result in intValue
                 // together with the text.
                 ITPIntString out;
                 s.hwTsCalibrationTest(1, &out);
                 return out;
             }},
            {"hwTsCapacitanceMmiTest", TOUCHSCREEN_TEST_TEXT_SIZE,
             [](ZvTouchscreen& s) {
                 ITPIntString out;
                 s.hwTsCapacitanceMmiTest(&out);
                 return out;
             }},
            {"hwTsCapacitanceRunningTest", TOUCHSCREEN_TEST_TEXT_SIZE,
             [](ZvTouchscreen& s) {
                 ITPIntString out;
                 s.hwTsCapacitanceRunningTest(1, &out);
                 return out;
             }},
            {"hwTsGetChipInfo", TOUCHSCREEN_CHIP_INFO_SIZE,
             [](ZvTouchscreen& s) {
                 ITPIntString out;
                 s.hwTsGetChipInfo(&out);
                 return out;
             }},
            {"hwTsRunCommand", TOUCHSCREEN_COMMAND_TEXT_SIZE,
             [](ZvTouchscreen& s) {
                 ITPIntString out;
                 s.hwTsRunCommand("c", "p", &out);
                 return out;
             }},
            {"hwTsStylusCalibrationMmiTest", TOUCHSCREEN_TEST_TEXT_SIZE,
             [](ZvTouchscreen& s) {
                 ITPIntString out;
                 s.hwTsStylusCalibrationMmiTest(&out);
                 return out;
             }},
    };
    return methods;
}

using HostileDeviceTest = ServiceTest;

// The fake writes exactly up to the end of each buffer; a read past it is an ASan report.
TEST_F(HostileDeviceTest, TextThatFillsItsBufferOrIsGarbageEndsAtTheBuffer) {
    std::string withNul = Garbage(TOUCHSCREEN_COMMAND_TEXT_SIZE + 64);
    // The expected text for this content is 150 bytes for all the methods, so each method's buffer
    // must hold at least that many.
    withNul[150] = '\0';
    // device is what the fake offers; expected computes what must remain of it for a buffer of the
    // given size. Without a NUL that is a text of exactly size bytes, and with one it ends just
    // before the NUL whatever the size.
    const struct {
        const char* what;
        std::string device;
        std::function<std::string(size_t)> expected;
    } contents[] = {
            {"no NUL", std::string(TOUCHSCREEN_COMMAND_TEXT_SIZE + 64, 'z'),
             [](size_t size) { return std::string(size, 'z'); }},
            {"garbage without NUL", Garbage(TOUCHSCREEN_COMMAND_TEXT_SIZE + 64),
             [](size_t size) { return Garbage(size); }},
            {"garbage with a NUL", withNul, [&](size_t) { return withNul.substr(0, 150); }},
    };
    for (const auto& content : contents) {
        // Set before the inner loop, so all the text methods are given the same content.
        Fake().text = content.device;
        Fake().result = -5;  // the text comes back whatever the result
        for (const TextMethod& method : TextMethods()) {
            ITPIntString out = method.call(*service);
            EXPECT_EQ(out.intValue, -5) << method.name;
            EXPECT_EQ(out.strValue, content.expected(method.size))
                    << method.name << ", " << content.what;
        }
    }
}

// The same rule for texts that arrive through a pen wait and are delivered to a callback, where
// the test has to wait for the service's worker to pass them on.
TEST_F(HostileDeviceTest, PenTextThatFillsItsBufferEndsAtTheBuffer) {
    auto callback = ::ndk::SharedRefBase::make<TestCallback>();
    // Starts at 1 so that the 0 checked below must have been written by the call.
    int32_t out = 1;
    service->hwTsSetCallback(callback, &out);
    ASSERT_EQ(out, 0);
    const std::string texts[] = {std::string(TOUCHSCREEN_PEN_TEXT_SIZE, 'p'),
                                 Garbage(TOUCHSCREEN_PEN_TEXT_SIZE),
                                 Garbage(TOUCHSCREEN_PEN_TEXT_SIZE + 8), "short"};
    // All four go to one pen channel, so one worker reads them in turn and the deliveries can be
    // compared by position.
    for (const std::string& text : texts) Fake().pen[1].push({0, 3, 4, text, true});
    ASSERT_TRUE(callback->received.awaitCount(4));
    std::vector<Delivery> got = callback->received.items();
    // The wait above ends once four have arrived; this makes sure that there are not more, and
    // that the indexing below is valid.
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0].text, std::string(TOUCHSCREEN_PEN_TEXT_SIZE, 'p'));
    EXPECT_EQ(got[1].text, Garbage(TOUCHSCREEN_PEN_TEXT_SIZE));
    EXPECT_EQ(got[2].text,
              Garbage(TOUCHSCREEN_PEN_TEXT_SIZE + 8).substr(0, TOUCHSCREEN_PEN_TEXT_SIZE));
    // A short text after three full ones must arrive without any remains of the longer texts.
    EXPECT_EQ(got[3].text, "short");
}

// What the device reads of a string is the C string the service hands it: all of a megabyte,
// and up to the first NUL of a string that holds one.
TEST_F(HostileDeviceTest, MegabyteAndNulBearingStringsReachTheDeviceAsCStrings) {
    // 1 << 20 is 1048576 bytes. The repeating alphabet holds no NUL and makes a piece that is lost
    // or shifted show up in the comparison, which a single repeated letter would not.
    std::string megabyte(1 << 20, '\0');
    for (size_t i = 0; i < megabyte.size(); ++i) megabyte[i] = static_cast<char>('a' + i % 26);
    // The explicit length 5 is needed for the texts with a NUL inside: built from the bare
    // literal, std::string would stop at the NUL and the case would test nothing.
    const struct {
        std::string sent;
        std::string read;
    } strings[] = {
            {megabyte, megabyte},
            {std::string("ab\0cd", 5), "ab"},
            {std::string("\0tail", 5), ""},
            {"", ""},
            {megabyte + std::string(1, '\0') + "tail", megabyte},
    };
    // tsRunCommand is listed twice, once for the command and once for its parameter; the argument
    // not under test gets a fixed short text.
    const struct {
        const char* op;
        size_t index;  // which of the device's string arguments
        std::function<void(ZvTouchscreen&, const std::string&)> call;
    } methods[] = {
            {"tsSetFeatureConfig", 0,
             [](ZvTouchscreen& s, const std::string& t) {
                 int32_t out;
                 s.hwSetFeatureConfig(2, t, &out);
             }},
            {"tsSetAftConfig", 0,
             [](ZvTouchscreen& s, const std::string& t) {
                 int32_t out;
                 s.hwTsSetAftConfig(t, &out);
             }},
            {"tsRunCommand", 0,
             [](ZvTouchscreen& s, const std::string& t) {
                 ITPIntString out;
                 s.hwTsRunCommand(t, "p", &out);
             }},
            {"tsRunCommand", 1,
             [](ZvTouchscreen& s, const std::string& t) {
                 ITPIntString out;
                 s.hwTsRunCommand("c", t, &out);
             }},
    };
    for (const auto& method : methods) {
        for (const auto& string : strings) {
            // The fake's record of calls grows through both loops, so the check is for one more
            // call than before and not for a total.
            size_t before = Fake().callsOf(method.op).size();
            method.call(*service, string.sent);
            std::vector<DeviceCall> calls = Fake().callsOf(method.op);
            ASSERT_EQ(calls.size(), before + 1) << method.op;
            // Stops the test before the index below could run past the recorded arguments.
            ASSERT_GT(calls.back().texts.size(), method.index);
            // Compares inside EXPECT_TRUE so that a mismatch reports the two lengths and does not
            // print a megabyte of text.
            EXPECT_TRUE(calls.back().texts[method.index] == string.read)
                    << method.op << " argument " << method.index << ": sent " << string.sent.size()
                    << " bytes, device read " << calls.back().texts[method.index].size();
        }
    }
}

// ---- Event waits that misbehave --------------------------------------------------------------

enum class Wait { kFailsAtOnce, kEventZeroForever, kIgnoresStopSignal };

// Shared between the test thread and the service's workers, which reach it from the device
// functions below. The mode and the counters are atomic because they are read and written without
// the lock; free is guarded by it.
struct HostileWait {
    std::atomic<Wait> mode{Wait::kFailsAtOnce};
    std::atomic<int> entered[3] = {};  // touch, pen (either channel), grip
    std::mutex lock;
    std::condition_variable released;
    // Once set it stays set, so a wait entered after release() returns at once.
    bool free = false;

    // Signal 10 stays blocked on this thread: it stays pending and changes nothing.
    int ignoreStopSignal() {
        sigset_t set;
        sigemptyset(&set);
        // SIGUSR1 is signal 10 on the usual Linux platforms. Blocking it affects the calling
        // thread alone, and here that is the worker inside the device call.
        sigaddset(&set, SIGUSR1);
        pthread_sigmask(SIG_BLOCK, &set, nullptr);
        std::unique_lock<std::mutex> guard(lock);
        // The predicate covers both a spurious wake-up and a release that came before this thread
        // began to wait.
        released.wait(guard, [this] { return free; });
        // After release() the worker sees the result that an interrupted wait would have given.
        return -EINTR;
    }
    void release() {
        // free changes under the lock so that a worker cannot miss the wake-up between testing it
        // and going to sleep. Several workers may be held at once, hence notify_all.
        std::lock_guard<std::mutex> guard(lock);
        free = true;
        released.notify_all();
    }
};
// The table holds plain C functions with no context argument, so they find the test's state here.
// They use it without a null check: it must be set before the service starts a worker and cleared
// only after the worker threads have ended.
HostileWait* gWait = nullptr;

int HostileTouch(int* event) {
    // Counted before the mode is acted on, so AwaitEntered also sees a worker that then stays
    // blocked.
    gWait->entered[0]++;
    switch (gWait->mode.load()) {
        case Wait::kFailsAtOnce:
            return -EIO;
        case Wait::kEventZeroForever:
            *event = 0;
            // The wait returns at once each time, so a worker that keeps asking would spin;
            // yielding lets the other threads make progress.
            std::this_thread::yield();
            return 0;
        case Wait::kIgnoresStopSignal:
            return gWait->ignoreStopSignal();
    }
    // Each enumerator returns inside the switch; this return is for the compiler, which cannot
    // rule out other values.
    return -EIO;
}

int HostilePen(int* event, int* value, char* text, int size, int channel) {
    // Both pen channels share this counter, so one registration brings it to at least 2.
    gWait->entered[1]++;
    switch (gWait->mode.load()) {
        case Wait::kFailsAtOnce:
            return -EIO;
        case Wait::kEventZeroForever:
            *event = 0;
            *value = 0;
            // Event 0 comes with a properly terminated empty text, so that the one oddity under
            // test is the endless stream of nothing.
            text[0] = '\0';
            std::this_thread::yield();
            return 0;
        case Wait::kIgnoresStopSignal:
            return gWait->ignoreStopSignal();
    }
    (void)size;
    (void)channel;
    return -EIO;
}

// The fake's own grip function, saved by SetUp before the table entry is replaced, so that
// HostileGrip can still pass calls on.
int (*gFakeGrip)(int*, int, int) = nullptr;

int HostileGrip(int* data, int size, int mode) {
    // Mode 0 is the read on request, which must be answered even while a grip worker is held. It
    // goes straight to the fake and is not counted as a wait.
    if (mode == 0) return gFakeGrip(data, size, mode);
    gWait->entered[2]++;
    switch (gWait->mode.load()) {
        case Wait::kFailsAtOnce:
            return -EIO;
        case Wait::kEventZeroForever:
            // A grip frame has no "nothing": this device simply has none to give.
            return gFakeGrip(data, size, mode);
        case Wait::kIgnoresStopSignal:
            return gWait->ignoreStopSignal();
    }
    return -EIO;
}

// Runs the real service on a copy of the fake's table in which the three waiting functions are
// replaced by the hostile ones. The other operations still reach the fake, so commands can be
// counted there.
class HostileWaitTest : public ::testing::TestWithParam<Wait> {
  protected:
    void SetUp() override {
        NewFakeDevice();
        // From here on the hostile functions have a state to work on; the service, whose workers
        // call them, is made last.
        gWait = &wait;
        wait.mode = GetParam();
        table = Fake().table;
        // Must be read before the entry is overwritten below, otherwise HostileGrip would forward
        // to itself without end.
        gFakeGrip = table.ts_get_grip_data;
        table.zelvo_tp_get_event_data = HostileTouch;
        table.zelvo_tp_get_callback_event = HostilePen;
        table.ts_get_grip_data = HostileGrip;
        service = ::ndk::SharedRefBase::make<ZvTouchscreen>(&table);
    }
    void TearDown() override {
        // Comes first because a failed ASSERT can leave workers held, and destroying the service
        // waits for them. After a complete run the service is already gone and the reset does
        // nothing.
        wait.release();
        service.reset();
        // The workers have left the record of live workers; their threads may still be ending.
        ExpectLibraryThreadsEnded();
        // Only after the threads have ended, since a worker still inside a hostile function would
        // use the pointer.
        gWait = nullptr;
    }

    // Every command is answered and reaches the device once.
    void ExpectEveryCommandAnswered(const char* when) {
        // The hostile touch and pen functions do not call the fake, so however often those waits
        // return they add nothing to this count.
        size_t before = Fake().callCount();
        PlainArgs args;
        CommandOutcome outcome = CallEveryCommand(*service, args);
        // Checks the helper itself: a method left out of its list would show here and not pass
        // unnoticed.
        EXPECT_EQ(outcome.calls, kCommandCount) << when;
        EXPECT_EQ(outcome.notOk, 0) << when;
        EXPECT_EQ(outcome.badShape, 0) << when;
        EXPECT_EQ(Fake().callCount(), before + kCommandCount) << when;
    }

    // out is set back to 1 before each call, so a 0 left by the first registration cannot pass for
    // the second one's success.
    void RegisterBoth(const char* when) {
        int32_t out = 1;
        service->hwTsSetCallback(callback, &out);
        EXPECT_EQ(out, 0) << when;
        out = 1;
        service->hwTsSetGripCallback(gripCallback, &out);
        EXPECT_EQ(out, 0) << when;
    }

    // A null callback is what unregisters, and success is reported as 0 just as for registering.
    void UnregisterBoth(const char* when) {
        int32_t out = 1;
        service->hwTsSetCallback(nullptr, &out);
        EXPECT_EQ(out, 0) << when;
        out = 1;
        service->hwTsSetGripCallback(nullptr, &out);
        EXPECT_EQ(out, 0) << when;
    }

    // The workers have reached the device: touch, both pen channels, and grip.
    bool AwaitEntered(int touch, int pen, int grip) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // The counters run on from SetUp and are not cleared between registrations, so a second
        // round has to ask for the sum of both. They are compared as minimums because a wait that
        // returns at once may be entered many times.
        while (wait.entered[0] < touch || wait.entered[1] < pen || wait.entered[2] < grip) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    LogCapture log;
    // Declared before the table and the service, and members are destroyed in reverse order, so
    // this state outlives both.
    HostileWait wait;
    touchscreen_device_t table;
    std::shared_ptr<ZvTouchscreen> service;
    std::shared_ptr<TestCallback> callback = ::ndk::SharedRefBase::make<TestCallback>();
    std::shared_ptr<TestGripCallback> gripCallback = ::ndk::SharedRefBase::make<TestGripCallback>();
};

// Polls the record of live workers for one service and gives up after 30 seconds, so a worker that
// does not end becomes a failed check and not a hang.
bool AwaitNoWorkers(const void* owner) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (LiveWorkers::CountOf(owner) != 0) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// For each kind of wait: register, run the commands, unregister, register again, run the commands
// again, unregister, destroy. The service must answer throughout, and destruction must end with no
// live workers, at once or after the held waits are released.
TEST_P(HostileWaitTest, ServiceStaysResponsiveAndDestructionCompletesOnceTheWaitEnds) {
    // In this mode the grip wait is passed to the fake, which blocks until it has a frame. Its
    // worker is therefore awaited through the fake's count of waiters and not through the entry
    // counter.
    const bool gripBlocksNormally = GetParam() == Wait::kEventZeroForever;
    RegisterBoth("first registration");
    // One registration of both callbacks brings one touch worker, two pen workers, one for each
    // channel, and one grip worker.
    ASSERT_TRUE(AwaitEntered(1, 2, gripBlocksNormally ? 0 : 1));
    if (gripBlocksNormally) {
        ASSERT_TRUE(Fake().grip.awaitWaiters(1));
    }
    if (GetParam() == Wait::kFailsAtOnce) {
        // Each worker ends after its failed wait; the registrations stay in place.
        EXPECT_TRUE(AwaitNoWorkers(service.get()));
    }
    ExpectEveryCommandAnswered("while the workers are in the hostile wait");
    UnregisterBoth("unregistration");
    RegisterBoth("registration again");
    if (GetParam() == Wait::kIgnoresStopSignal) {
        // The new workers read the device only once the old ones, which the stop did not reach,
        // have left it with what it hands them.
        EXPECT_EQ(LiveWorkers::CountOf(service.get()), 8u);
    } else {
        // Totals over both registrations: 2 touch, 4 pen and, where the grip wait is hostile, 2
        // grip entries.
        ASSERT_TRUE(AwaitEntered(2, 4, gripBlocksNormally ? 0 : 2));
    }
    ExpectEveryCommandAnswered("after registering again");
    UnregisterBoth("unregistration again");
    // A failed wait, an event 0 and a wait that is held all leave nothing to deliver, so neither
    // callback may have been called.
    EXPECT_EQ(callback->received.size(), 0u);
    EXPECT_EQ(gripCallback->received.size(), 0u);

    // Kept because service.get() is null after the reset; from then on the address serves just to
    // look up the count.
    const void* owner = service.get();
    if (GetParam() != Wait::kIgnoresStopSignal) {
        service.reset();
        EXPECT_EQ(LiveWorkers::CountOf(owner), 0u);
        return;
    }
    // Destruction waits for workers that do not heed signal 10, and says so, until their wait
    // ends.
    std::atomic<bool> destroyed{false};
    // Needs its own thread because the reset does not return until release(), which this thread
    // has yet to call. Until the join, only the destroyer touches the service pointer.
    std::thread destroyer([&] {
        service.reset();
        destroyed = true;
    });
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    auto reported = [&] {
        for (const std::string& text : log.texts()) {
            // rfind with position 0 looks at the start of the text alone, so this is a test for
            // the prefix.
            if (text.rfind("~ZvTouchscreen: ", 0) == 0 &&
                text.find("still running after 1 s, waiting") != std::string::npos) {
                return true;
            }
        }
        return false;
    };
    while (!reported() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Asked once more so that a loop ended by the deadline counts as a failure. The checks here
    // are EXPECT and not ASSERT: an early return would destroy a thread that is still joinable,
    // which terminates the process.
    EXPECT_TRUE(reported());
    EXPECT_FALSE(destroyed.load());  // no worker can have left while the device holds them
    EXPECT_GT(LiveWorkers::CountOf(owner), 0u);
    // Must come before the join, as the destroyer is waiting for the workers that this lets go.
    wait.release();
    destroyer.join();
    EXPECT_EQ(LiveWorkers::CountOf(owner), 0u);
}

// Runs the fixture once for each kind of wait. The lambda gives readable test names in place of
// index numbers; GoogleTest requires them to be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Waits, HostileWaitTest,
                         ::testing::Values(Wait::kFailsAtOnce, Wait::kEventZeroForever,
                                           Wait::kIgnoresStopSignal),
                         [](const ::testing::TestParamInfo<Wait>& info) {
                             switch (info.param) {
                                 case Wait::kFailsAtOnce:
                                     return "FailsAtOnce";
                                 case Wait::kEventZeroForever:
                                     return "EventZeroForever";
                                 case Wait::kIgnoresStopSignal:
                                     return "IgnoresStopSignal";
                             }
                             return "Unknown";
                         });

}  // namespace
}  // namespace tptest
