// Where the callbacks of listen, demo, callback and grip-callback deliver: each event is printed,
// counted, matched against the scenario being played, and recorded when asked.
#pragma once

#include <aidl/vendor/zelvo/hardware/tp/BnTPCallback.h>
#include <aidl/vendor/zelvo/hardware/tp/BnTPGripCallback.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "Listen.h"
#include "Output.h"
#include "Recording.h"
#include "sim/Scenario.h"

namespace tpctl {

// Which kinds of event a sink takes.
struct Kinds {
    bool touch = false;
    bool pen = false;
    bool grip = false;
};

class EventSink {
  public:
    EventSink(Output& out, Kinds kinds) : mOut(out), mKinds(kinds) {}

    // Events are timed from now on. With expected, each delivery is matched against its events
    // of the kinds taken (by content; those of a kind in any order of arrival; a touch by its
    // code alone, as the service delivers every touch with value 0), and with wakeWhenDone the
    // listener is woken once all have come. Deliveries go to recording too,
    // if there is one; the listener is woken when it stops.
    void Begin(const sim::Scenario* expected, bool wakeWhenDone, Recording* recording);
    // From now on only these kinds are printed: a listen mutes, in the sink of callback and
    // grip-callback, the kinds it does not listen to.
    void Show(Kinds kinds);
    // Nothing that arrives from now on is printed or counted. A service that is gone may still
    // have deliveries under way, and a summary must stay the last line of a listen.
    void End();

    // The events delivered of each kind; with an expected scenario, those that it holds.
    EventCounts Received();
    // With an expected scenario: the deliveries that it does not hold.
    size_t Others();
    double Elapsed();

    void Touch(int32_t event, int32_t value);
    void Pen(int32_t event, int32_t value, const std::string& text);
    void Grip(const std::vector<int32_t>& data);

  private:
    using Clock = std::chrono::steady_clock;

    // What a scenario holds of one kind that has not come yet, counted by content: a delivery
    // is looked up at once, however many events the scenario holds and however many deliveries
    // it does not hold. Events of equal content are alike, so which one a delivery takes does
    // not matter.
    struct Expected {
        std::unordered_map<std::string, size_t> pending;  // content -> how many are still due
        size_t total = 0;
    };

    // Now, in microseconds since Begin.
    int64_t SinceOriginUsLocked() const;
    // Counts a delivery of *count's kind, of content key: matched against expected if there is
    // one.
    void CountLocked(Expected& expected, size_t* count, const std::string& key);
    void Print(const std::string& line);
    void CheckDoneLocked();
    void RecordedLocked(bool ok);

    Output& mOut;
    std::mutex mLock;
    Kinds mKinds;
    Clock::time_point mOrigin = Clock::now();
    EventCounts mCounts;
    bool mMatching = false;
    Expected mTouch, mPen, mGrip;
    size_t mOthers = 0;
    bool mWakeWhenDone = false;
    bool mDoneSent = false;
    bool mOutputFailedSent = false;
    Recording* mRecording = nullptr;
    bool mRecordingStopSent = false;
    bool mEnded = false;
};

class PrintingCallback : public ::aidl::vendor::zelvo::hardware::tp::BnTPCallback {
  public:
    explicit PrintingCallback(std::shared_ptr<EventSink> sink) : mSink(std::move(sink)) {}
    ndk::ScopedAStatus onEvent(int32_t event, int32_t value) override;
    ndk::ScopedAStatus onPenFrepEvent(int32_t event, int32_t value,
                                      const std::string& text) override;

  private:
    std::shared_ptr<EventSink> mSink;
};

class PrintingGripCallback : public ::aidl::vendor::zelvo::hardware::tp::BnTPGripCallback {
  public:
    explicit PrintingGripCallback(std::shared_ptr<EventSink> sink) : mSink(std::move(sink)) {}
    ndk::ScopedAStatus onGripData(const std::vector<int32_t>& data) override;

  private:
    std::shared_ptr<EventSink> mSink;
};

}  // namespace tpctl
