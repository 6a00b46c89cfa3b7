/*
 * Takes events from the callback objects, prints those of the enabled kinds, counts them, records
 * them if asked, and wakes the listener when there is a reason to stop. Deliveries may come on
 * different threads, so mLock is held for the whole of each one; Print and the methods ending in
 * Locked rely on that. Show has to come before Begin, which picks the expected events by the kinds
 * enabled at that moment, and End shuts the sink. When a scenario is expected, the counts cover
 * matched events only and the rest go to a separate tally.
 */
#include "EventSink.h"

#include <algorithm>

#include "EventPrinter.h"
#include "StopSignals.h"

namespace tpctl {

namespace {

void Fill(const sim::Scenario& scenario, bool take, sim::EventKind a, sim::EventKind b,
          std::vector<sim::ScenarioEvent>* out) {
    out->clear();
    // A kind that is not shown expects nothing, so its count of 0 already satisfies
    // CheckDoneLocked.
    if (!take) return;
    for (const sim::ScenarioEvent& e : scenario.events) {
        if (e.kind == a || e.kind == b) out->push_back(e);
    }
}

}  // namespace

void EventSink::Begin(const sim::Scenario* expected, bool wakeWhenDone, Recording* recording) {
    std::lock_guard<std::mutex> lock(mLock);
    mOrigin = Clock::now();
    mCounts = EventCounts();
    mMatching = expected != nullptr;
    for (Expected* e : {&mTouch, &mPen, &mGrip}) *e = Expected();
    if (expected != nullptr) {
        using sim::EventKind;
        Fill(*expected, mKinds.touch, EventKind::kTouch, EventKind::kTouch, &mTouch.events);
        Fill(*expected, mKinds.pen, EventKind::kMainPen, EventKind::kSubPen, &mPen.events);
        Fill(*expected, mKinds.grip, EventKind::kGrip, EventKind::kGrip, &mGrip.events);
        for (Expected* e : {&mTouch, &mPen, &mGrip}) e->matched.assign(e->events.size(), false);
    }
    mOthers = 0;
    mWakeWhenDone = wakeWhenDone && expected != nullptr;
    mDoneSent = false;
    mRecording = recording;
    mRecordingStopSent = false;
    // If nothing is expected, no delivery will ever complete the set, so the listener has to be
    // woken from here.
    CheckDoneLocked();
}

void EventSink::Show(Kinds kinds) {
    std::lock_guard<std::mutex> lock(mLock);
    mKinds = kinds;
}

void EventSink::End() {
    // Taking the lock waits out a delivery in progress; once End returns, later ones are dropped
    // and the recording passed to Begin is no longer used.
    std::lock_guard<std::mutex> lock(mLock);
    mEnded = true;
}

EventCounts EventSink::Received() {
    std::lock_guard<std::mutex> lock(mLock);
    return mCounts;
}

size_t EventSink::Others() {
    std::lock_guard<std::mutex> lock(mLock);
    return mOthers;
}

double EventSink::Elapsed() {
    std::lock_guard<std::mutex> lock(mLock);
    return static_cast<double>(SinceOriginUsLocked()) / 1e6;
}

void EventSink::Touch(int32_t event, int32_t value) {
    std::lock_guard<std::mutex> lock(mLock);
    if (!mKinds.touch || mEnded) return;
    // The time is read once, so the printed line and the recorded event agree.
    const int64_t us = SinceOriginUsLocked();
    Print(TouchLine(mOut.json(), static_cast<double>(us) / 1e6, event, value));
    CountLocked(mTouch, &mCounts.touch,
                [&](const sim::ScenarioEvent& e) { return e.event == event && e.value == value; });
    if (mRecording != nullptr) RecordedLocked(mRecording->AddTouch(us, event, value));
}

void EventSink::Pen(int32_t event, int32_t value, const std::string& text) {
    std::lock_guard<std::mutex> lock(mLock);
    if (!mKinds.pen || mEnded) return;
    const int64_t us = SinceOriginUsLocked();
    Print(PenLine(mOut.json(), static_cast<double>(us) / 1e6, event, value, text));
    CountLocked(mPen, &mCounts.pen, [&](const sim::ScenarioEvent& e) {
        return e.event == event && e.value == value && e.text == text;
    });
    if (mRecording != nullptr) RecordedLocked(mRecording->AddPen(us, event, value, text));
}

void EventSink::Grip(const std::vector<int32_t>& data) {
    std::lock_guard<std::mutex> lock(mLock);
    if (!mKinds.grip || mEnded) return;
    const int64_t us = SinceOriginUsLocked();
    Print(GripLine(mOut.json(), static_cast<double>(us) / 1e6, data));
    CountLocked(mGrip, &mCounts.grip, [&](const sim::ScenarioEvent& e) {
        // The sizes are compared first because std::equal would read past the end of a shorter
        // e.grip.
        return data.size() == e.grip.size() && std::equal(data.begin(), data.end(), e.grip.begin());
    });
    if (mRecording != nullptr) RecordedLocked(mRecording->AddGrip(us, data));
}

int64_t EventSink::SinceOriginUsLocked() const {
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - mOrigin).count();
}

template <typename Same>
void EventSink::CountLocked(Expected& expected, size_t* count, Same same) {
    if (!mMatching) {
        ++*count;
        return;
    }
    // Events of one kind from two channels (pen main and sub) may come in either order.
    for (size_t i = expected.first; i < expected.events.size(); ++i) {
        // An expected event can be matched once only, so a repeated delivery needs a second equal
        // entry or counts among the others.
        if (expected.matched[i] || !same(expected.events[i])) continue;
        expected.matched[i] = true;
        ++*count;
        // Everything before first is matched. With two events expected, if the second arrives
        // first, first stays at 0; when the other arrives, it moves to 2.
        while (expected.first < expected.events.size() && expected.matched[expected.first]) {
            ++expected.first;
        }
        CheckDoneLocked();
        return;
    }
    ++mOthers;
}

// A line that cannot be written ends the listen: nobody reads it any more.
void EventSink::Print(const std::string& line) {
    if (!mOut.Line(line) && !mOutputFailedSent) {
        // The listener is woken for this once; later events are still counted and recorded.
        mOutputFailedSent = true;
        WakeListener(StopReason::kOutputFailed);
    }
}

void EventSink::CheckDoneLocked() {
    if (!mWakeWhenDone || mDoneSent) return;
    if (mCounts.touch >= mTouch.events.size() && mCounts.pen >= mPen.events.size() &&
        mCounts.grip >= mGrip.events.size()) {
        mDoneSent = true;
        WakeListener(StopReason::kDone);
    }
}

void EventSink::RecordedLocked(bool ok) {
    // Only the first refusal by the recording wakes the listener.
    if (ok || mRecordingStopSent) return;
    mRecordingStopSent = true;
    WakeListener(StopReason::kRecordingStopped);
}

ndk::ScopedAStatus PrintingCallback::onEvent(int32_t event, int32_t value) {
    mSink->Touch(event, value);
    return ndk::ScopedAStatus::ok();
}

ndk::ScopedAStatus PrintingCallback::onPenFrepEvent(int32_t event, int32_t value,
                                                    const std::string& text) {
    mSink->Pen(event, value, text);
    return ndk::ScopedAStatus::ok();
}

ndk::ScopedAStatus PrintingGripCallback::onGripData(const std::vector<int32_t>& data) {
    mSink->Grip(data);
    return ndk::ScopedAStatus::ok();
}

}  // namespace tpctl
