// What ends a listen: the stop signals, the death of the service, and the listen's own sink,
// which says when every expected event has come or its output has failed. All of them wake the
// one thread that waits, through one pipe.
#pragma once

#include <android/binder_ibinder.h>
#include <signal.h>

#include <iterator>

namespace tpctl {

enum class StopReason {
    kDone,
    kDuration,
    kInterrupt,
    kTerminate,
    kHangup,
    kQuit,
    kOutputFailed,
    kRecordingStopped,
    kServiceDied,
};

// "done", "duration", "interrupt", ... as summaries name them.
const char* ReasonName(StopReason reason);

// Wakes the waiting thread with reason. Safe from any thread and from a signal handler.
void WakeListener(StopReason reason);

// The stops of one listen, from construction to destruction: the signals that end it as Ctrl-C
// does (SIGINT, SIGTERM, SIGHUP, SIGQUIT) and the death of binder's process.
class ListenStops {
  public:
    // service must outlive this object.
    explicit ListenStops(AIBinder* service);
    ~ListenStops();
    ListenStops(const ListenStops&) = delete;
    ListenStops& operator=(const ListenStops&) = delete;

    // False when the wake pipe could not be made (said on stderr): nothing can stop a wait.
    bool ok() const { return mOk; }
    // Waits until a wake, or limitS seconds (0: no limit).
    StopReason Wait(double limitS);

  private:
    static constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
    bool mOk = false;
    struct sigaction mPrevious[std::size(kSignals)] = {};
    AIBinder_DeathRecipient* mDeath = nullptr;
    // The service, while the listen's death link to it is in place; the caller keeps it.
    AIBinder* mLinkedTo = nullptr;
};

}  // namespace tpctl
