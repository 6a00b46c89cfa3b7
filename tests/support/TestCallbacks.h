// Clients for tests: callbacks that record what reaches them and answer a chosen status.
#pragma once

#include <aidl/vendor/zelvo/hardware/tp/BnTPCallback.h>
#include <aidl/vendor/zelvo/hardware/tp/BnTPGripCallback.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace tptest {

// One callback's arguments in a form that tests can compare. Touch deliveries have an empty text,
// and kind keeps a touch distinct from a pen delivery with the same numbers.
struct Delivery {
    enum Kind { kTouch, kPen } kind;
    int event;
    int value;
    std::string text;

    bool operator==(const Delivery& o) const {
        return kind == o.kind && event == o.event && value == o.value && text == o.text;
    }
};

// What a callback answers: STATUS_OK, STATUS_DEAD_OBJECT or any other status code.
inline ::ndk::ScopedAStatus Answer(binder_status_t code) {
    return code == STATUS_OK ? ::ndk::ScopedAStatus::ok() : ::ndk::ScopedAStatus::fromStatus(code);
}

// A thread-safe, append-only list: callbacks add from the delivering thread while the test reads
// or waits on its own. Readers get copies made under the lock, so a result does not change when
// more items arrive.
template <typename Item>
class Recorder {
  public:
    void add(Item item) {
        std::lock_guard<std::mutex> lock(mLock);
        mItems.push_back(std::move(item));
        mChanged.notify_all();
    }
    std::vector<Item> items() const {
        std::lock_guard<std::mutex> lock(mLock);
        return mItems;
    }
    size_t size() const {
        std::lock_guard<std::mutex> lock(mLock);
        return mItems.size();
    }
    // Waits (generously) until at least n items have arrived.
    bool awaitCount(size_t n) const {
        std::unique_lock<std::mutex> lock(mLock);
        // The count is checked before the first sleep, so items that arrived earlier satisfy the
        // wait at once. After 30 s without enough items it returns false, which the caller must
        // check.
        return mChanged.wait_for(lock, std::chrono::seconds(30),
                                 [&] { return mItems.size() >= n; });
    }

  private:
    mutable std::mutex mLock;
    mutable std::condition_variable mChanged;
    std::vector<Item> mItems;
};

// Both callback methods funnel into deliver, so touch and pen events share one list in arrival
// order, one hook and one answer. A test may change the hook or the answer between deliveries.
class TestCallback : public ::aidl::vendor::zelvo::hardware::tp::BnTPCallback {
  public:
    ::ndk::ScopedAStatus onEvent(int32_t event, int32_t value) override {
        return deliver({Delivery::kTouch, event, value, ""});
    }
    ::ndk::ScopedAStatus onPenFrepEvent(int32_t event, int32_t value,
                                        const std::string& text) override {
        return deliver({Delivery::kPen, event, value, text});
    }

    void setAnswer(binder_status_t code) {
        std::lock_guard<std::mutex> lock(mLock);
        mAnswer = code;
    }
    // Runs inside every delivery, on the delivering thread, before the answer.
    void setInside(std::function<void(const Delivery&)> inside) {
        std::lock_guard<std::mutex> lock(mLock);
        mInside = std::move(inside);
    }

    Recorder<Delivery> received;

  private:
    ::ndk::ScopedAStatus deliver(Delivery delivery) {
        // The hook and the answer are copied under the lock and used after it is released. A hook
        // can therefore call setAnswer or setInside without deadlock, but the change applies from
        // the next delivery on, as this one already holds its copies.
        std::function<void(const Delivery&)> inside;
        binder_status_t answer;
        {
            std::lock_guard<std::mutex> lock(mLock);
            inside = mInside;
            answer = mAnswer;
        }
        if (inside) inside(delivery);
        // Recorded after the hook returns, so a hook that blocks also holds back awaitCount, and a
        // test woken by awaitCount knows that the hook has finished.
        received.add(std::move(delivery));
        return Answer(answer);
    }

    std::mutex mLock;
    binder_status_t mAnswer = STATUS_OK;
    std::function<void(const Delivery&)> mInside;
};

// The grip counterpart of TestCallback, with the same order: copy hook and answer under the lock,
// run the hook unlocked, record the frame, then answer.
class TestGripCallback : public ::aidl::vendor::zelvo::hardware::tp::BnTPGripCallback {
  public:
    ::ndk::ScopedAStatus onGripData(const std::vector<int32_t>& data) override {
        std::function<void(const std::vector<int32_t>&)> inside;
        binder_status_t answer;
        {
            std::lock_guard<std::mutex> lock(mLock);
            inside = mInside;
            answer = mAnswer;
        }
        if (inside) inside(data);
        // Adds a copy, because data is a reference that belongs to the caller. The frame is stored
        // whatever status is answered.
        received.add(data);
        return Answer(answer);
    }

    void setAnswer(binder_status_t code) {
        std::lock_guard<std::mutex> lock(mLock);
        mAnswer = code;
    }
    void setInside(std::function<void(const std::vector<int32_t>&)> inside) {
        std::lock_guard<std::mutex> lock(mLock);
        mInside = std::move(inside);
    }

    Recorder<std::vector<int32_t>> received;

  private:
    std::mutex mLock;
    binder_status_t mAnswer = STATUS_OK;
    std::function<void(const std::vector<int32_t>&)> mInside;
};

}  // namespace tptest
