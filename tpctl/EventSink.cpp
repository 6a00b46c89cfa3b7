#include "EventSink.h"

#include "EventPrinter.h"
#include "ListenStops.h"

namespace tpctl {

namespace {

// The content of a delivery as its raw bytes, which is what matching compares.
void Append(std::string* key, const void* data, size_t size) {
    key->append(static_cast<const char*>(data), size);
}

// A touch by its code alone: the device's event read has no value, and the service delivers
// every touch event with value 0, so a scenario's value cannot come back.
std::string TouchKey(int32_t event) {
    std::string key;
    Append(&key, &event, sizeof(event));
    return key;
}

// Both channels alike: onPenFrepEvent does not say which one an event came on.
std::string PenKey(int32_t event, int32_t value, const std::string& text) {
    std::string key;
    Append(&key, &event, sizeof(event));
    Append(&key, &value, sizeof(value));
    key += text;
    return key;
}

std::string GripKey(const int32_t* data, size_t size) {
    std::string key;
    Append(&key, data, size * sizeof(*data));
    return key;
}

std::string KeyOf(const sim::ScenarioEvent& e) {
    switch (e.kind) {
        case sim::EventKind::kTouch:
            return TouchKey(e.event);
        case sim::EventKind::kMainPen:
        case sim::EventKind::kSubPen:
            return PenKey(e.event, e.value, e.text);
        case sim::EventKind::kGrip:
            break;
    }
    return GripKey(e.grip.data(), e.grip.size());
}

}  // namespace

void EventSink::Begin(const sim::Scenario* expected, bool wakeWhenDone, Recording* recording) {
    std::lock_guard<std::mutex> lock(mLock);
    mOrigin = Clock::now();
    mCounts = EventCounts();
    mMatching = expected != nullptr;
    for (Expected* e : {&mTouch, &mPen, &mGrip}) *e = Expected();
    if (expected != nullptr) {
        for (const sim::ScenarioEvent& e : expected->events) {
            const bool touch = e.kind == sim::EventKind::kTouch;
            const bool grip = e.kind == sim::EventKind::kGrip;
            if (touch ? !mKinds.touch : grip ? !mKinds.grip : !mKinds.pen) continue;
            Expected& of = touch ? mTouch : grip ? mGrip : mPen;
            ++of.pending[KeyOf(e)];
            ++of.total;
        }
    }
    mOthers = 0;
    mWakeWhenDone = wakeWhenDone && expected != nullptr;
    mDoneSent = false;
    mRecording = recording;
    mRecordingStopSent = false;
    CheckDoneLocked();
}

void EventSink::Show(Kinds kinds) {
    std::lock_guard<std::mutex> lock(mLock);
    mKinds = kinds;
}

void EventSink::End() {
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
    const int64_t us = SinceOriginUsLocked();
    Print(TouchLine(mOut.json(), static_cast<double>(us) / 1e6, event, value));
    CountLocked(mTouch, &mCounts.touch, TouchKey(event));
    if (mRecording != nullptr) RecordedLocked(mRecording->AddTouch(us, event, value));
}

void EventSink::Pen(int32_t event, int32_t value, const std::string& text) {
    std::lock_guard<std::mutex> lock(mLock);
    if (!mKinds.pen || mEnded) return;
    const int64_t us = SinceOriginUsLocked();
    Print(PenLine(mOut.json(), static_cast<double>(us) / 1e6, event, value, text));
    CountLocked(mPen, &mCounts.pen, PenKey(event, value, text));
    if (mRecording != nullptr) RecordedLocked(mRecording->AddPen(us, event, value, text));
}

void EventSink::Grip(const std::vector<int32_t>& data) {
    std::lock_guard<std::mutex> lock(mLock);
    if (!mKinds.grip || mEnded) return;
    const int64_t us = SinceOriginUsLocked();
    Print(GripLine(mOut.json(), static_cast<double>(us) / 1e6, data));
    CountLocked(mGrip, &mCounts.grip, GripKey(data.data(), data.size()));
    if (mRecording != nullptr) RecordedLocked(mRecording->AddGrip(us, data));
}

int64_t EventSink::SinceOriginUsLocked() const {
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - mOrigin).count();
}

void EventSink::CountLocked(Expected& expected, size_t* count, const std::string& key) {
    if (!mMatching) {
        ++*count;
        return;
    }
    // Events of one kind from two channels (pen main and sub) may come in either order, so a
    // delivery takes any event of its content that is still due.
    auto due = expected.pending.find(key);
    if (due == expected.pending.end() || due->second == 0) {
        ++mOthers;
        return;
    }
    --due->second;
    ++*count;
    CheckDoneLocked();
}

// A line that cannot be written ends the listen: nobody reads it any more.
void EventSink::Print(const std::string& line) {
    if (!mOut.Line(line) && !mOutputFailedSent) {
        mOutputFailedSent = true;
        WakeListener(StopReason::kOutputFailed);
    }
}

void EventSink::CheckDoneLocked() {
    if (!mWakeWhenDone || mDoneSent) return;
    if (mCounts.touch >= mTouch.total && mCounts.pen >= mPen.total && mCounts.grip >= mGrip.total) {
        mDoneSent = true;
        WakeListener(StopReason::kDone);
    }
}

void EventSink::RecordedLocked(bool ok) {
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
