/*
 * The scenario clock of the simulated touchscreen: when each event of a scenario is due, and the
 * blocking reads that hand them out. The simulated device (sim/SimDevice.h) has one.
 *
 * A scenario is started with Start(), once or over and over (each round starts a period after
 * the one before, for a steady stream). Next() returns the next event of its kind once it is
 * due, counted from the start; each event goes to one caller. Without a scenario, or once its
 * events of that kind are used up, it waits without end. LatestDue() returns at once the latest
 * event of a kind that is due.
 *
 * A scenario played once delivers every event in order: one that is already due when a caller
 * comes is returned at once, however late. A scenario played over and over runs like a clock,
 * as a panel does, whose touches that nobody read are gone: a caller that comes while no other
 * caller of its kind waits passes over the events of its kind that came due after the last one
 * handed out (counted by Skipped()), and gets the first one due at or after now. At the edges:
 * an event due at the very moment the caller comes is its own, not skipped; and the events due
 * at the same moment as the last one handed out (a round's last event and the next round's
 * first, say) are not skipped either, as they came due together with it and a caller takes one
 * a call. While callers of a kind wait, each of its events goes to one of them in turn, late or
 * not; a caller that comes then takes its turn with them.
 *
 * Times: the offsets and the period are at most kScenarioOffsetMaxUs (a week), as in the
 * scenario format; Start() refuses any other. Rounds go on for good, and the due time of an
 * event of a later round is worked out so that it never overflows: one beyond what the clock can
 * count is held back, as if it were never due.
 *
 * Signal 10 (SIGUSR1) ends a wait with -EINTR, and only that signal does. Next() blocks signal 10
 * in the calling thread, at its first call in that thread (not again: a thread that unblocks it
 * later has to block it again itself), and leaves it blocked: a signal sent to the thread while it
 * is outside a wait, between two calls, stays pending and ends the next wait at once instead of
 * being lost. The process must have a handler for the signal (the
 * service installs one); the wait lets it run only inside ppoll.
 *
 * An event that is already due costs one read of the clock and no system call (after a thread's
 * first call): a caller gets an eventfd of its thread's own, made at its first wait, only when
 * it must wait.
 */
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "sim/Scenario.h"

namespace sim {

class ScenarioClock {
  public:
    using Clock = std::chrono::steady_clock;

    ScenarioClock() = default;
    ScenarioClock(const ScenarioClock&) = delete;
    ScenarioClock& operator=(const ScenarioClock&) = delete;

    // Starts scenario now, replacing any other; waiting callers look at it at once. With
    // repeatUs > 0 it plays again every repeatUs from the start, for good; then the offsets must
    // run in order from 0 to at most repeatUs, or the rounds would overlap. -EINVAL, and nothing
    // changes, for that, a negative repeatUs, or an offset or period past kScenarioOffsetMaxUs.
    int Start(Scenario scenario, int64_t repeatUs = 0);
    // No scenario. Waiting callers go on waiting (there is nothing left to give them) until
    // signalled.
    void Clear();

    // Waits for the next event of kind and copies it to *out. 0, -EINTR for signal 10, or a
    // negative errno when the wait cannot be set up.
    int Next(EventKind kind, ScenarioEvent* out);
    // The latest event of kind that is due, in this round or else the one before, without
    // waiting and without taking it from Next(); false when there is none yet.
    bool LatestDue(EventKind kind, ScenarioEvent* out);

    // The scenario's lines of the device's "state" command: "scenario=none", or how many events,
    // how far in, and what was delivered (and skipped, with the round, for a repeated one).
    std::string StateText();
    // How many callers are now inside a blocking wait.
    int Waiting();
    // How many events of kind Next() has handed out since the start.
    size_t Delivered(EventKind kind);
    // How many events of kind a repeated scenario has skipped since the start, as they came due
    // while no caller of their kind waited.
    size_t Skipped(EventKind kind);

  private:
    // A caller in a wait: its thread's eventfd, and whether it has been written since the
    // caller went in (then the caller drains it on the way out).
    struct Waiter {
        int fd;
        bool woken;
    };
    // Per kind of event.
    struct Kind {
        std::vector<size_t> indices;  // of its events in the scenario, in order
        int64_t next = 0;             // the next event, counted over all rounds
        int64_t lastDueUs = -1;       // when the last one handed out was due
        int callers = 0;              // inside Next()
        size_t delivered = 0;
        size_t skipped = 0;
    };

    // With mLock held.
    void WakeWaitersLocked();
    // Clears what Start() and Clear() set anew: the place of each kind in the scenario.
    void RewindLocked();
    // The due time of the n-th event of kind k counted from the start, in microseconds from the
    // start; false when there is none (a scenario played once has no more of that kind).
    // INT64_MAX stands for a time past what the clock counts.
    bool DueUsLocked(int k, int64_t n, int64_t* dueUs) const;
    // Whether the event due at dueUs is due at now; false with *deadline (or none, when the
    // clock cannot count that far) when it is still to come.
    bool IsDueLocked(int64_t dueUs, Clock::time_point now, Clock::time_point* deadline,
                     bool* haveDeadline) const;
    // For the first caller of kind k to come in while none waits: passes over what came due
    // before now, as the class comment says.
    void SkipUnheardLocked(int k, Clock::time_point now);

    std::mutex mLock;
    Scenario mScenario;
    bool mStarted = false;
    Clock::time_point mStart;
    int64_t mRepeatUs = 0;  // 0: the scenario plays once
    std::array<Kind, 4> mKinds;
    std::vector<Waiter*> mWaiters;
};

}  // namespace sim
