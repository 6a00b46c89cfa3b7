/*
 * Checks a touchscreen device's operation table against the contract in touchscreen.h and hands
 * out its clauses as a table through DeviceClauses. Clauses on plain outputs call the entries with
 * guarded buffers, then look at the text's end and the guard bytes. Clauses on the blocking waits
 * run the wait on another thread and time it; the stop clauses also send that thread signal 10. A
 * clause returns a failure with what was seen and what is asked, a note, or an empty result.
 * Detached threads share heap state with their clause, so that it can return while a call is still
 * blocked.
 */
#include "Clauses.h"

#include <errno.h>
#include <string.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <iterator>
#include <thread>

#include "DeviceWait.h"
#include "tptext/Text.h"

namespace modulecheck {

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// How long a wait has to end once its thread received signal 10. The service's stop waits for
// its worker, so a wait that never ends holds the unregistration, or the service's end, for good.
constexpr Clock::duration kStopBound = seconds(2);
// How long a call stays in its wait before the checker takes it to be blocked and signals it.
constexpr Clock::duration kSettle = milliseconds(100);
// How many times a stop may lose the race against a real event before the clause gives up.
constexpr int kStopAttempts = 10;
// How long a clause waits for a real event to see the outputs of one.
constexpr Clock::duration kEventBound = seconds(3);
// The same bound as kEventBound, as a number for the "no event" note; change the two together.
constexpr int kEventBoundS = 3;
// A wait that returns this many times in kSpinWindow without blocking makes its worker spin:
// no panel reports a thousand events a second.
constexpr int kSpinReturns = 1000;
constexpr Clock::duration kSpinWindow = seconds(1);
// How long ts_get_grip_data mode 0, a read of what there is now, may take.
constexpr Clock::duration kReadBound = seconds(1);
// How long each thread of the thread clause calls entries, and the bound for all of them.
constexpr Clock::duration kThreadsCalling = milliseconds(500);
// Counted from when the clause starts to wait, so it covers the 500 ms of calling and leaves about
// 9.5 s for calls that are slow to return. The failure text spells out the 10 s.
constexpr Clock::duration kThreadsBound = seconds(10);
constexpr int kCallerThreads = 4;

// The cast shows a negative value by its bits: -1 gives 0xffffffff, ten characters and a NUL,
// which fits the 16 bytes.
std::string Hex(int value) {
    char text[16];
    snprintf(text, sizeof(text), "0x%x", static_cast<unsigned>(value));
    return text;
}

std::string Quoted(const std::string& text) {
    return tptext::Printable(text, false, true);
}

// EINTR goes by its name because the stop clauses turn on it; other errors carry their number and
// the system's text.
std::string Errno(int error) {
    if (error == 0) return "errno 0";
    if (error == EINTR) return "errno EINTR";
    return "errno " + std::to_string(error) + " (" + strerror(error) + ")";
}

// The end of the clause ids of a wait: "event" of "stop-event".
const char* KindId(WaitKind kind) {
    // Stop and Outputs build "spin-" plus this id to point the reader at another clause, so the
    // names must match the ids in DeviceClauses.
    switch (kind) {
        case WaitKind::kEvent:
            return "event";
        case WaitKind::kPenMain:
            return "pen-main";
        case WaitKind::kPenSub:
            return "pen-sub";
        case WaitKind::kGrip:
            return "grip";
    }
    return "";
}

// What a return of a wait was, for a line.
std::string Describe(WaitKind kind, const WaitResult& r) {
    std::string said = "returned " + std::to_string(r.result) + " with " + Errno(r.error);
    // After a nonzero result the outputs mean nothing, so none is shown.
    if (r.result != 0) return said;
    if (kind == WaitKind::kGrip) return said + " and a frame";
    // An event that still holds kPoison was not written by the module, and is said to be so
    // instead of being shown as a number.
    said += ", event " + (r.event == kPoison ? std::string("left as it was (") + Hex(kPoison) + ")"
                                             : std::to_string(r.event));
    return said;
}

// The text and ints outputs of the entries that are no wait, and the arguments to call them with.
struct TextEntry {
    const char* name;
    int size;
    // Entries with this set are skipped unless CheckOptions::irreversible asks for them.
    bool irreversible;
    // Takes the size for every entry; the lambdas of entries whose operation has no size argument
    // ignore it.
    int (*call)(touchscreen_device_t* d, char* text, int size);
};
// tsGetChipInfo must stay first: Threads calls kTextEntries[0] and names tsGetChipInfo in its
// messages.
const TextEntry kTextEntries[] = {
        {"tsGetChipInfo", TOUCHSCREEN_CHIP_INFO_SIZE, false,
         [](touchscreen_device_t* d, char* t, int size) { return d->tsGetChipInfo(t, size); }},
        {"tsCapacitanceMmiTest", TOUCHSCREEN_TEST_TEXT_SIZE, false,
         [](touchscreen_device_t* d, char* t, int) { return d->tsCapacitanceMmiTest(t); }},
        {"tsCapacitanceRunningTest", TOUCHSCREEN_TEST_TEXT_SIZE, false,
         [](touchscreen_device_t* d, char* t, int) { return d->tsCapacitanceRunningTest(0, t); }},
        {"tsStylusCalibrationMmiTest", TOUCHSCREEN_TEST_TEXT_SIZE, true,
         [](touchscreen_device_t* d, char* t, int) { return d->tsStylusCalibrationMmiTest(t); }},
        {"tsCalibrationTest", TOUCHSCREEN_TEST_TEXT_SIZE, true,
         [](touchscreen_device_t* d, char* t, int) { return d->tsCalibrationTest(0, t); }},
        {"tsRunCommand", TOUCHSCREEN_COMMAND_TEXT_SIZE, true,
         [](touchscreen_device_t* d, char* t, int size) {
             // An empty command and parameter: the clauses look at the text buffer, not at what a
             // command does.
             return d->tsRunCommand("", "", t, size);
         }},
};

struct IntsEntry {
    const char* name;
    // In ints, not bytes: CallInts makes 49 * 4 = 196 bytes for the ROI data and 6 * 4 = 24 for
    // the gesture data.
    int count;
    int (*call)(touchscreen_device_t* d, int* data);
};
// Threads keeps the overruns of its calls made alone in this order and compares by index.
const IntsEntry kIntsEntries[] = {
        {"tsGetRoiData", TOUCHSCREEN_ROI_DATA_COUNT,
         [](touchscreen_device_t* d, int* data) {
             return d->tsGetRoiData(data, TOUCHSCREEN_ROI_DATA_COUNT);
         }},
        {"tsGetEasyWakeupGestureData", TOUCHSCREEN_GESTURE_DATA_COUNT,
         [](touchscreen_device_t* d, int* data) {
             return d->tsGetEasyWakeupGestureData(data, TOUCHSCREEN_GESTURE_DATA_COUNT);
         }},
};

// One call of an entry with its buffer: what came back.
struct Output {
    const char* name;
    // Neither Texts nor Bounds judges the result, so an entry that fails is still held to its
    // buffer; only Threads compares it, for tsGetChipInfo.
    int result = 0;
    bool text = false;
    // True by default, so that outputs that are no text pass as ended.
    bool ended = true;  // a text with a NUL within its size
    std::string value;  // a text up to its NUL
    // What GuardedBuffer says of writes outside the buffer; Bounds takes an empty string as none.
    std::string overrun;
};

Output CallText(touchscreen_device_t* d, const TextEntry& e) {
    // Zeroed, as the service hands it.
    GuardedBuffer buffer(e.size, 0);
    Output out;
    out.name = e.name;
    out.text = true;
    out.result = e.call(d, reinterpret_cast<char*>(buffer.data()), e.size);
    const char* bytes = reinterpret_cast<const char*>(buffer.data());
    // Bounded by the size, so a text without a NUL is not read past its buffer. For a size of 257,
    // a NUL in the last byte gives length 256 and counts as ended; no NUL gives 257 and does not.
    const size_t length = strnlen(bytes, e.size);
    out.ended = length < static_cast<size_t>(e.size);
    out.value.assign(bytes, length);
    out.overrun = buffer.Overrun();
    return out;
}

// Leaves text false and value empty: the ints themselves are not kept, only the result and the
// overrun.
Output CallInts(touchscreen_device_t* d, const IntsEntry& e) {
    GuardedBuffer buffer(e.count * sizeof(int), 0);
    Output out;
    out.name = e.name;
    out.result = e.call(d, reinterpret_cast<int*>(buffer.data()));
    out.overrun = buffer.Overrun();
    return out;
}

// ts_get_grip_data mode 0 on a thread of its own: false when it has not returned within
// kReadBound (its own clause says so; the thread is left behind).
bool ReadGripNow(touchscreen_device_t* d, Output* out) {
    // What the reading thread hands back. Each side holds a reference, as either may be the last
    // to let go: the thread when the read comes after kReadBound, the caller otherwise.
    struct Read {
        std::mutex lock;
        std::condition_variable done;
        bool finished = false;
        Output out;
    };
    auto read = std::make_shared<Read>();
    std::thread([d, read] {
        // Owned by the reading thread, so a write that comes after the caller has given up still
        // lands in a live buffer.
        GuardedBuffer buffer(TOUCHSCREEN_GRIP_DATA_BYTES, 0);
        Output o;
        o.name = "ts_get_grip_data mode 0";
        o.result = d->ts_get_grip_data(reinterpret_cast<int*>(buffer.data()),
                                       TOUCHSCREEN_GRIP_DATA_BYTES, 0);
        o.overrun = buffer.Overrun();
        // Taken only once the device call is over. Held during the call, it would keep the wait
        // below from getting the lock back at its timeout, and a blocked read would block the
        // checker too.
        std::lock_guard<std::mutex> lock(read->lock);
        read->out = o;
        read->finished = true;
        read->done.notify_all();
    }).detach();
    std::unique_lock<std::mutex> lock(read->lock);
    // The predicate also covers a read that finished before this wait began, whose notification is
    // already gone. On a timeout *out is left untouched.
    if (!read->done.wait_for(lock, kReadBound, [&] { return read->finished; })) return false;
    *out = read->out;
    return true;
}

// Every text and ints output that is no wait, called once each.
std::vector<Output> CallEveryOutput(touchscreen_device_t* d, const CheckOptions& options,
                                    std::string* note) {
    std::vector<Output> outputs;
    for (const TextEntry& e : kTextEntries) {
        // Skipped entries are named in the note below, so a result without them does not pass for
        // a full check.
        if (e.irreversible && !options.irreversible) continue;
        outputs.push_back(CallText(d, e));
    }
    for (const IntsEntry& e : kIntsEntries) outputs.push_back(CallInts(d, e));
    Output grip;
    // A read that blocks adds no output and only a note here, so that GripNow alone fails it.
    // Texts and Bounds each spend kReadBound on finding this out.
    if (ReadGripNow(d, &grip)) {
        outputs.push_back(grip);
    } else {
        *note = "ts_get_grip_data mode 0 did not return (its own clause says so)";
    }
    if (!options.irreversible) {
        // Both remarks can apply, so the second is joined to the first. The first is assigned, not
        // appended: the callers pass an empty note.
        if (!note->empty()) *note += "; ";
        *note += "not called: tsStylusCalibrationMmiTest, tsCalibrationTest, tsRunCommand "
                 "(--irreversible calls them)";
    }
    return outputs;
}

ClauseResult Texts(touchscreen_device_t* d, const CheckOptions& options) {
    std::string note;
    std::string saw;
    for (const Output& o : CallEveryOutput(d, options, &note)) {
        // Ints outputs have no NUL to look for, and a text that ended within its size passes
        // whatever it says or its entry returned.
        if (!o.text || o.ended) continue;
        if (!saw.empty()) saw += "; ";
        // Only the first 40 bytes are quoted: an unended text from tsRunCommand is 20481 bytes
        // long.
        saw += std::string(o.name) + " filled its text with no NUL (" +
               Quoted(o.value.substr(0, 40)) + "...)";
    }
    if (!saw.empty()) {
        return ClauseResult::Fail(saw,
                                  "a text comes back NUL-terminated within its size (the last "
                                  "byte of the buffer is the NUL of a text that fills it)");
    }
    // Nothing failed, but the note still tells which entries were not looked at.
    return ClauseResult::Note(note);
}

ClauseResult Bounds(touchscreen_device_t* d, const CheckOptions& options) {
    std::string note;
    std::string saw;
    // Calls the entries anew instead of sharing outputs with Texts, so each clause stands alone;
    // with both run, an entry is called twice, the irreversible ones too when they are asked for.
    for (const Output& o : CallEveryOutput(d, options, &note)) {
        if (o.overrun.empty()) continue;
        if (!saw.empty()) saw += "; ";
        saw += std::string(o.name) + " " + o.overrun;
    }
    if (!saw.empty()) {
        return ClauseResult::Fail(saw,
                                  "a module writes within the buffer it is given: texts of the "
                                  "size passed, ints of the count in touchscreen.h");
    }
    return ClauseResult::Note(note);
}

ClauseResult GripNow(touchscreen_device_t* d, const CheckOptions&) {
    Output out;
    // Only the return in time counts here. The result is not judged, and a write past the frame is
    // for Bounds to report.
    if (!ReadGripNow(d, &out)) {
        return ClauseResult::Fail("ts_get_grip_data mode 0 had not returned 1 s after the call",
                                  "mode 0 reads the frame there is now and returns; only mode 1 "
                                  "waits for a frame (a snapshot read blocks a binder thread)");
    }
    return ClauseResult();
}

// The wait's thread receives signal 10 once it has stayed in its wait for kSettle; a return
// before that, or one with a real event just after it, lost a race with the panel, and the
// clause tries again.
ClauseResult Stop(touchscreen_device_t* d, WaitKind kind) {
    const std::string name = WaitName(kind);
    const std::string asks =
            "within 2 s of signal 10 the wait returns nonzero, or 0 with errno "
            "EINTR and nothing to deliver";
    // One waiter serves all tries; each try starts a new call of the wait on it.
    Waiter waiter(d, kind);
    int early = 0;
    int events = 0;
    for (int attempt = 0; attempt < kStopAttempts; attempt++) {
        waiter.Start();
        WaitResult r;
        // A return within kSettle came before any signal, so it says nothing about stopping. With
        // result 0 it was an event or an idle return, and the try is spent; ten such tries take at
        // most about 1 s.
        if (waiter.Finish(kSettle, &r)) {
            if (r.result != 0) {
                // Before any stop: the wait failed, which the spin clause fails.
                return ClauseResult::Note("not checked: " + name + " " + Describe(kind, r) +
                                                  " before signal 10 was sent (spin-" +
                                                  KindId(kind) + " fails it)",
                                          false);
            }
            early++;
            continue;
        }
        waiter.Signal();
        // The 2 s run from the signal, not from the start of the wait.
        if (!waiter.Finish(kStopBound, &r)) {
            return ClauseResult::Fail(name + " was still waiting 2 s after its thread received "
                                             "signal 10 (a wait that retries on EINTR, or a "
                                             "handler with SA_RESTART, never ends on a stop)",
                                      asks);
        }
        // A nonzero result is a clean stop whatever errno holds: the worker can tell it from an
        // event.
        if (r.result != 0) return ClauseResult();
        if (r.error == EINTR) {
            // With EINTR a pen or touch wait must also say event 0. The grip wait has no event
            // output, so for it EINTR is enough.
            if (kind == WaitKind::kGrip || r.event == 0) return ClauseResult();
            return ClauseResult::Fail(name + " ended on signal 10 with EINTR but " +
                                              Describe(kind, r) + ": a made-up event",
                                      asks + " (event 0)");
        }
        // The module returned 0 but never wrote the event. The service keeps its buffers between
        // calls, so it would act on the event before this one.
        if (kind != WaitKind::kGrip && r.event == kPoison) {
            return ClauseResult::Fail(name + " ended on signal 10 but " + Describe(kind, r) +
                                              ": the service sees its previous event again",
                                      asks);
        }
        // Result 0, no EINTR and nothing to deliver looks just like an idle return, so the worker
        // would go back to waiting instead of stopping.
        if (Nothing(kind, r)) {
            return ClauseResult::Fail(name + " ended on signal 10 but " + Describe(kind, r) +
                                              ": the service cannot tell that its stop ended it",
                                      asks);
        }
        // A real event, which came as the signal did.
        events++;
    }
    // Reached when no try settled the matter. One event after a signal is enough to fail: nine
    // early returns and one event give "1 times in 10 tries".
    if (events > 0) {
        return ClauseResult::Fail(name + " returned an event (errno not EINTR) after signal 10 " +
                                          std::to_string(events) + " times in " +
                                          std::to_string(kStopAttempts) + " tries",
                                  asks);
    }
    // With no event counted, each try was an early return, so the signal was never sent and the
    // stop remains unchecked.
    return ClauseResult::Note(
            name + " never stayed in its wait for 0.1 s (" + std::to_string(early) + " returns)",
            false);
}

ClauseResult Outputs(touchscreen_device_t* d, WaitKind kind) {
    const std::string name = WaitName(kind);
    Waiter waiter(d, kind);
    // One deadline for all the waits together, so idle returns cannot stretch the clause. After
    // 1.2 s of them, the next wait gets the remaining 1.8 s.
    const Clock::time_point deadline = Clock::now() + kEventBound;
    const std::string notChecked =
            "not checked: no event in " + std::to_string(kEventBoundS) + " s";
    for (;;) {
        const Clock::time_point now = Clock::now();
        if (now >= deadline) return ClauseResult::Note(notChecked, false);
        waiter.Start();
        WaitResult r;
        if (!waiter.Finish(deadline - now, &r)) {
            // Ended so that the thread does not wait on; whether it ends is the stop clause's.
            waiter.Signal();
            return ClauseResult::Note(notChecked, false);
        }
        // A failed wait has no outputs to judge; it is left to the spin clause, and this one is
        // only noted.
        if (r.result != 0) {
            return ClauseResult::Note("not checked: " + name + " returned " +
                                              std::to_string(r.result) + " with no event (spin-" +
                                              KindId(kind) + " fails it)",
                                      false);
        }
        // Only a real event has outputs to check, so an interrupted or empty return goes round
        // again, without a pause, until the deadline.
        if (r.error == EINTR || Nothing(kind, r)) continue;
        std::string saw;
        // Joins the findings with "; ", so that one failure lists every output at fault.
        auto add = [&](const std::string& what) { saw += (saw.empty() ? "" : "; ") + what; };
        if (kind == WaitKind::kGrip) {
            std::string left;
            int count = 0;
            for (size_t i = 0; i < r.grip.size(); i++) {
                if (r.grip[i] != kPoison) continue;
                // Counts each value left but lists only the first eight indexes. With ten left,
                // the message says 10, gives eight indexes and ends in " ...".
                if (count++ < 8) left += (left.empty() ? "" : " ") + std::to_string(i);
            }
            if (count > 0) {
                add(std::to_string(count) + " of the frame's " +
                    std::to_string(TOUCHSCREEN_GRIP_DATA_COUNT) + " values left as they were (" +
                    left + (count > 8 ? " ..." : "") + ")");
            }
        } else {
            if (r.event == kPoison) add("event left as it was");
            // zelvo_tp_get_event_data has the event as its only output; value and text exist on
            // the pen channels alone.
            if (kind != WaitKind::kEvent) {
                if (r.value == kPoison) add("value left as it was");
                if (!r.textEnded) add("text with no NUL within its 32 bytes");
            }
        }
        if (!r.overrun.empty()) add(r.overrun);
        if (!saw.empty()) {
            return ClauseResult::Fail(name + " returned 0 with an event but: " + saw,
                                      "a wait that returns 0 writes every output anew (the "
                                      "service keeps its buffers from one call to the next)");
        }
        // The first real event decides; later ones are not looked at.
        return ClauseResult();
    }
}

ClauseResult Spin(touchscreen_device_t* d, WaitKind kind) {
    const std::string name = WaitName(kind);
    // Atomics, because the clause reads the counts while the thread may still be running.
    struct Count {
        std::atomic<int> nothing{0};
        std::atomic<int> failed{0};  // the first nonzero return, or 0
        std::atomic<int> failedError{0};
        std::atomic<int64_t> failedAfterMs{0};  // how long the failed call took
        std::atomic<bool> stop{false};
    };
    // The thread may stay blocked in its wait long after this clause has returned, since nothing
    // signals it. When the wait does return, the thread reads stop from here and ends.
    auto count = std::make_shared<Count>();
    // Its own loop, not a Waiter's: a hand-over per call would be slower than the spin it counts.
    std::thread([d, kind, count] {
        while (!count->stop.load()) {
            // Set anew for each call, so an event from the call before cannot be taken for this
            // one's.
            int event = kPoison;
            int value = kPoison;
            char text[TOUCHSCREEN_PEN_TEXT_SIZE] = {};
            int grip[TOUCHSCREEN_GRIP_DATA_COUNT] = {};
            // A call that succeeds need not reset errno, so it is cleared to make sure that a
            // failure reports its own error.
            errno = 0;
            int result = 0;
            const Clock::time_point called = Clock::now();
            switch (kind) {
                case WaitKind::kEvent:
                    result = d->zelvo_tp_get_event_data(&event);
                    break;
                case WaitKind::kPenMain:
                case WaitKind::kPenSub:
                    result = d->zelvo_tp_get_callback_event(&event, &value, text, sizeof(text),
                                                            kind == WaitKind::kPenMain ? 0 : 1);
                    break;
                case WaitKind::kGrip:
                    result = d->ts_get_grip_data(grip, TOUCHSCREEN_GRIP_DATA_BYTES, 1);
                    event = 1;
                    break;
            }
            if (result != 0) {
                count->failedError.store(errno);
                // Shows in the message whether the wait failed at once or only after blocking for
                // a time.
                count->failedAfterMs.store(
                        std::chrono::duration_cast<milliseconds>(Clock::now() - called).count());
                // Stored last: the clause reads failed first, so once it sees a nonzero value the
                // error and the time are already in place.
                count->failed.store(result);
                // Ends at the first failure, as the service's worker does, so the first error is
                // the one reported.
                return;
            }
            // For touch and pen only event 0 counts, so a busy panel is not taken for a spin. The
            // grip wait has no way to say "nothing", so each of its returns counts.
            if (event == 0 || kind == WaitKind::kGrip) count->nothing.fetch_add(1);
        }
    }).detach();
    // Takes the whole window even if the wait has already failed, so each spin clause lasts about
    // 1 s.
    std::this_thread::sleep_for(kSpinWindow);
    count->stop.store(true);
    const int returns = count->nothing.load();
    // Checked before the failure, so a wait that spins and then fails is reported as spinning.
    // 1000 returns in 1 s means one per millisecond on average.
    if (returns >= kSpinReturns) {
        return ClauseResult::Fail(
                name + " returned at once " + std::to_string(returns) + " times in 1 s" +
                        (kind == WaitKind::kGrip ? "" : " with nothing (event 0)") +
                        ": the service's worker would spin on it",
                "the wait blocks until the device has data, or until signal 10");
    }
    // No stop is sent here: a failed return is the wait's own, and the service's worker ends
    // at it, so that events of its kind stop.
    if (const int failed = count->failed.load(); failed != 0) {
        return ClauseResult::Fail(
                name + " returned " + std::to_string(failed) + " with " +
                        Errno(count->failedError.load()) + ", " +
                        std::to_string(count->failedAfterMs.load()) +
                        " ms after the call and with no signal 10 sent: the service's worker "
                        "ends at a failed wait",
                "the wait blocks until the device has data, or until signal 10");
    }
    // Also the result for a wait that simply stayed blocked, or that came back empty fewer than
    // 1000 times.
    return ClauseResult();
}

// Entries called from several threads at once while every wait is under way: each must answer
// as it does alone, text and buffers. What a call does alone is the other clauses' to judge.
ClauseResult Threads(touchscreen_device_t* d, const CheckOptions&) {
    // Taken before any wait starts, so it shows what the entry does with nothing else under way.
    const Output alone = CallText(d, kTextEntries[0]);
    std::vector<std::string> aloneOverrun;
    // Only the overruns are kept: the callers do not compare the ints or the results of these
    // entries.
    for (const IntsEntry& e : kIntsEntries) aloneOverrun.push_back(CallInts(d, e).overrun);
    std::vector<std::unique_ptr<Waiter>> waiters;
    for (WaitKind kind :
         {WaitKind::kEvent, WaitKind::kPenMain, WaitKind::kPenSub, WaitKind::kGrip}) {
        waiters.push_back(std::make_unique<Waiter>(d, kind));
        waiters.back()->Start();
    }
    // The callers' shared result, kept alive by each of them, since a caller stuck in a device
    // call outlasts the clause.
    struct Callers {
        std::mutex lock;
        std::condition_variable done;
        int finished = 0;
        std::string saw;
    };
    auto callers = std::make_shared<Callers>();
    for (int i = 0; i < kCallerThreads; i++) {
        // Captures copies, not references: the clause's own alone and aloneOverrun are gone if it
        // gives up before this thread ends.
        std::thread([d, callers, alone, aloneOverrun] {
            std::string saw;
            const Clock::time_point end = Clock::now() + kThreadsCalling;
            // The time is looked at only between rounds, so a caller stops after the round in
            // which the 500 ms run out, or after its first finding.
            while (saw.empty() && Clock::now() < end) {
                const Output chip = CallText(d, kTextEntries[0]);
                if (chip.value != alone.value || chip.result != alone.result) {
                    saw = "tsGetChipInfo gave " + Quoted(chip.value) + " (returning " +
                          std::to_string(chip.result) +
                          ") while others called it; alone it "
                          "gives " +
                          Quoted(alone.value) + " (returning " + std::to_string(alone.result) + ")";
                }
                // Compared with the call made alone: an entry that overruns its buffer in the same
                // way each time fails Bounds, not this clause.
                if (saw.empty() && chip.overrun != alone.overrun) {
                    saw = "tsGetChipInfo " + chip.overrun + " while others called it";
                }
                for (size_t i = 0; i < std::size(kIntsEntries); i++) {
                    const Output ints = CallInts(d, kIntsEntries[i]);
                    if (saw.empty() && ints.overrun != aloneOverrun[i]) {
                        saw = std::string(kIntsEntries[i].name) + " " + ints.overrun +
                              " while others called it";
                    }
                }
            }
            // Taken after the device calls, so the callers do run against each other; holding it
            // during them would put the calls in turn.
            std::lock_guard<std::mutex> lock(callers->lock);
            // The first caller with a finding is the one reported, but each caller counts as
            // finished, with or without one.
            if (callers->saw.empty()) callers->saw = saw;
            callers->finished++;
            callers->done.notify_all();
        }).detach();
    }
    std::unique_lock<std::mutex> lock(callers->lock);
    // Returns with the lock held again, and it stays held to the end of the clause, so
    // callers->saw is read below without a race with a late caller.
    const bool finished = callers->done.wait_for(
            lock, kThreadsBound, [&] { return callers->finished == kCallerThreads; });
    // The waits are left as they are: whether they end is the stop clauses'.
    for (auto& waiter : waiters) waiter->Signal();
    const std::string asks =
            "any entry may be called from several threads at once, also while the waits are "
            "under way, and answers as it does alone";
    if (!finished) {
        return ClauseResult::Fail(
                "calls of tsGetChipInfo, tsGetRoiData and "
                "tsGetEasyWakeupGestureData from " +
                        std::to_string(kCallerThreads) + " threads had not returned after 10 s",
                asks);
    }
    // Looked at only when all four callers have finished; if one is stuck, that is the failure
    // reported, whatever the others found.
    if (!callers->saw.empty()) return ClauseResult::Fail(callers->saw, asks);
    return ClauseResult();
}

}  // namespace

// Built once, on the first call, and returned by reference, so callers may keep pointers into it
// for the life of the program. The ids of the wait clauses must end as KindId gives them.
const std::vector<Clause>& DeviceClauses() {
    static const std::vector<Clause> clauses = {
            {"texts", "each text output is NUL-terminated within its size", Texts},
            {"bounds", "no write past a text or ints buffer (guard bytes around each)", Bounds},
            {"grip-now", "ts_get_grip_data mode 0 does not block", GripNow},
            {"stop-event", "zelvo_tp_get_event_data ends on signal 10",
             [](touchscreen_device_t* d, const CheckOptions&) {
                 // Stop, Outputs and Spin take a kind instead of the options, so small lambdas fit
                 // them to the clause signature.
                 return Stop(d, WaitKind::kEvent);
             }},
            {"stop-pen-main", "zelvo_tp_get_callback_event channel 0 ends on signal 10",
             [](touchscreen_device_t* d, const CheckOptions&) {
                 return Stop(d, WaitKind::kPenMain);
             }},
            {"stop-pen-sub", "zelvo_tp_get_callback_event channel 1 ends on signal 10",
             [](touchscreen_device_t* d, const CheckOptions&) {
                 return Stop(d, WaitKind::kPenSub);
             }},
            {"stop-grip", "ts_get_grip_data mode 1 ends on signal 10",
             [](touchscreen_device_t* d, const CheckOptions&) { return Stop(d, WaitKind::kGrip); }},
            {"outputs-event", "zelvo_tp_get_event_data writes every output of an event",
             [](touchscreen_device_t* d, const CheckOptions&) {
                 // The outputs clauses need a real event within 3 s; on an idle panel they end in
                 // a "not checked" note, not in a failure.
                 return Outputs(d, WaitKind::kEvent);
             }},
            {"outputs-pen-main", "zelvo_tp_get_callback_event channel 0 writes every output",
             [](touchscreen_device_t* d, const CheckOptions&) {
                 return Outputs(d, WaitKind::kPenMain);
             }},
            {"outputs-pen-sub", "zelvo_tp_get_callback_event channel 1 writes every output",
             [](touchscreen_device_t* d, const CheckOptions&) {
                 return Outputs(d, WaitKind::kPenSub);
             }},
            {"outputs-grip", "ts_get_grip_data mode 1 writes the whole frame",
             [](touchscreen_device_t* d, const CheckOptions&) {
                 return Outputs(d, WaitKind::kGrip);
             }},
            {"spin-event",
             "zelvo_tp_get_event_data neither fails nor returns at once with nothing, over and "
             "over",
             [](touchscreen_device_t* d, const CheckOptions&) {
                 // The spin clauses send no signal, so a wait left blocked here may still be under
                 // way on its own thread when another clause calls the device.
                 return Spin(d, WaitKind::kEvent);
             }},
            {"spin-pen-main",
             "zelvo_tp_get_callback_event channel 0 neither fails nor returns at once, over and "
             "over",
             [](touchscreen_device_t* d, const CheckOptions&) {
                 return Spin(d, WaitKind::kPenMain);
             }},
            {"spin-pen-sub",
             "zelvo_tp_get_callback_event channel 1 neither fails nor returns at once, over and "
             "over",
             [](touchscreen_device_t* d, const CheckOptions&) {
                 return Spin(d, WaitKind::kPenSub);
             }},
            {"spin-grip",
             "ts_get_grip_data mode 1 neither fails nor returns at once, over and over",
             [](touchscreen_device_t* d, const CheckOptions&) { return Spin(d, WaitKind::kGrip); }},
            {"threads", "entries called from several threads during the waits answer as alone",
             Threads},
    };
    return clauses;
}

}  // namespace modulecheck
