// tpctl's device build with the service in the same process, as the host can have it: the
// service binary's own steps publish the service over the simulated device module when tpctl
// first asks the service manager for it, as init starts a declared HAL on a device, and the
// device then reports every kind of event, steadily, as a touched panel does. tpctl itself is
// the device build: it reaches the service only through the service manager.
//
// Leading harness options, before tpctl's own: --undeclared leaves the name undeclared, as on a
// device without the HAL; --not-running declares it but never publishes it, as on a device whose
// service exits at once; --service-log writes the service's log to stderr, where a test can see
// what the service was asked; --not-root takes root's user ids away, if tpctl has them, as
// a shell user runs it (before the module is loaded, so that HOST_HAL_LIBRARY_PATH must name a
// folder that user can read: tests/tpctl/NotRootRun.h makes one); --calls-fail publishes a
// service whose hwTsSetGloveMode fails as a transaction, as every call of a client that the
// device's policy keeps out does.
//
// SIGUSR2 plays the death of the service's process: whoever linked to its binder hears of it.
#include <ZvTouchscreen.h>
#include <aidl/vendor/zelvo/hardware/tp/ITouchscreen.h>
#include <android/binder_manager.h>
#include <android/log.h>
#include <errno.h>
#include <hostbinder/HostBinder.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <touchscreen.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "CommandLine.h"
#include "DeviceBackend.h"
#include "DeviceEntries.h"
#include "SimulatedService.h"

namespace {

constexpr int kEventPeriodMs = 10;
constexpr int kEventRounds = 20000;  // 200 s of events, far beyond any run
// The service binary's tag, under which it says why it did not start.
constexpr char kServiceBinaryLogTag[] = "vendor.zelvo.hardware.tp-service";

void DropLog(const struct __android_log_message*) {}

void StderrLog(const struct __android_log_message* message) {
    std::string line = std::string(message->message != nullptr ? message->message : "") + "\n";
    ssize_t written = write(STDERR_FILENO, line.data(), line.size());
    (void)written;
}

// On a device the service logs in its own process, not on tpctl's stderr; what libbinder says of
// tpctl's own use of binder (libbinder_ndk under the process's own tag), it says in tpctl's
// process. The links to tpctl's callbacks are the service's. Only the service binary's start-up
// errors show: here a failed start ends tpctl's process, which is the service's too.
void ClientLog(const struct __android_log_message* message) {
    if (message->tag != nullptr && strcmp(message->tag, kServiceBinaryLogTag) == 0) {
        StderrLog(message);
        return;
    }
    if (message->tag == nullptr || (strcmp(message->tag, "libbinder") != 0 &&
                                    strcmp(message->tag, program_invocation_short_name) != 0)) {
        return;
    }
    const std::string text = message->message != nullptr ? message->message : "";
    for (const char* descriptor :
         {aidl::vendor::zelvo::hardware::tp::ITPCallback::descriptor,
          aidl::vendor::zelvo::hardware::tp::ITPGripCallback::descriptor}) {
        if (text.find(descriptor) != std::string::npos) return;
    }
    StderrLog(message);
}

const std::string& Instance() {
    static const std::string instance =
            std::string(aidl::vendor::zelvo::hardware::tp::ITouchscreen::descriptor) + "/default";
    return instance;
}

// Blocked in every thread (they inherit main's mask), so that only this one takes it.
void DieOnSignal() {
    sigset_t die;
    sigemptyset(&die);
    sigaddset(&die, SIGUSR2);
    int signal = 0;
    if (sigwait(&die, &signal) != 0) return;
    ndk::SpAIBinder binder(AServiceManager_checkService(Instance().c_str()));
    if (binder.get() != nullptr) hostbinder::die(binder.get());
}

// The service over the simulated device module, but its glove call fails as a transaction.
class RefusingTouchscreen : public aidl::vendor::zelvo::hardware::tp::ZvTouchscreen {
  public:
    using ZvTouchscreen::ZvTouchscreen;
    ndk::ScopedAStatus hwTsSetGloveMode(bool /*status*/, bool* /*out*/) override {
        return ndk::ScopedAStatus::fromStatus(STATUS_FAILED_TRANSACTION);
    }
};

void StartRefusingService() {
    std::string reason;
    touchscreen_device_t* device = aidl::vendor::zelvo::hardware::tp::OpenTouchscreenDevice(
            TOUCHSCREEN_HARDWARE_MODULE_ID, &reason);
    if (device == nullptr) {
        // As the service binary ends, having closed a device that it opened.
        fprintf(stderr, "the simulated device module does not open: %s\n", reason.c_str());
        _exit(1);
    }
    // Kept for the life of the process, as the service binary keeps its service.
    static std::shared_ptr<RefusingTouchscreen> service =
            ndk::SharedRefBase::make<RefusingTouchscreen>(device);
    if (AServiceManager_addService(service->asBinder().get(), Instance().c_str()) != EX_NONE) {
        fprintf(stderr, "the service manager refused the service\n");
        abort();
    }
}

}  // namespace

int main(int argc, char** argv) {
    // As the host tpctl does for the simulated device's workers, which it starts here too: they
    // inherit this thread's mask, and take signal 10 only in their waits.
    sigset_t stopSignal;
    sigemptyset(&stopSignal);
    sigaddset(&stopSignal, SIGUSR1);
    sigaddset(&stopSignal, SIGUSR2);
    pthread_sigmask(SIG_BLOCK, &stopSignal, nullptr);
    std::thread(DieOnSignal).detach();
    bool declared = true;
    bool running = true;
    bool log = false;
    bool callsFail = false;
    int skipped = 0;
    for (; 1 + skipped < argc; ++skipped) {
        const char* arg = argv[1 + skipped];
        if (strcmp(arg, "--undeclared") == 0) {
            declared = false;
        } else if (strcmp(arg, "--not-running") == 0) {
            running = false;
        } else if (strcmp(arg, "--service-log") == 0) {
            log = true;
        } else if (strcmp(arg, "--calls-fail") == 0) {
            callsFail = true;
        } else if (strcmp(arg, "--not-root") == 0) {
            // A nobody's user ids, all of them: with root's real id kept, LeakSanitizer could
            // not stop the process's threads at exit. The change of user also made the process
            // undumpable, which would keep it from them too.
            if (geteuid() == 0 && setresuid(65534, 65534, 65534) != 0) {
                perror("setresuid");
                return 1;
            }
            prctl(PR_SET_DUMPABLE, 1);
        } else {
            break;
        }
    }
    __android_log_set_logger(log ? StderrLog : ClientLog);

    if (declared && !running) {
        hostbinder::declareInstance(Instance().c_str(), nullptr);
    } else if (declared) {
        tptest::DeclareSimulatedService(tptest::SteadyEvents(kEventPeriodMs, kEventRounds, false));
        // The same name, started another way; the module's search path stays as set above.
        if (callsFail) hostbinder::declareInstance(Instance().c_str(), StartRefusingService);
    }
    argv[skipped] = argv[0];
    const int status = tpctl::Main(tpctl::DeviceBackend(), argc - skipped, argv + skipped);
    // tpctl's process ends here on a device, and its proxy of the service with it.
    ndk::SpAIBinder binder(AServiceManager_checkService(Instance().c_str()));
    if (binder.get() != nullptr) hostbinder::dropProxy(binder.get());
    // On a device the service lives on in its own process; here it ends with tpctl's, quietly,
    // and the process must not exit while its threads are still ending.
    __android_log_set_logger(DropLog);
    tptest::EndSimulatedService();
    return status;
}
