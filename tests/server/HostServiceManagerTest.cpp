// What the service binary and its clients rely on in the host's service manager: it takes only
// declared names that the policy does not deny, keeps what it publishes alive, drops what a new
// registration replaces, forgets a service whose process died, and a binder leads back to its
// object only through the object's own interface.
#include <aidl/vendor/zelvo/hardware/tp/BnTPCallback.h>
#include <aidl/vendor/zelvo/hardware/tp/ITPGripCallback.h>
#include <android/binder_manager.h>
#include <gtest/gtest.h>
#include <hostbinder/HostBinder.h>

#include <memory>

#include "support/LogCapture.h"

namespace tptest {
namespace {

using ::aidl::vendor::zelvo::hardware::tp::BnTPCallback;
using ::aidl::vendor::zelvo::hardware::tp::ITPCallback;
using ::aidl::vendor::zelvo::hardware::tp::ITPGripCallback;

// Both callbacks do nothing and report success, because the tests never deliver an event: they
// compare these objects by pointer and watch how long they live.
class Callback : public BnTPCallback {
  public:
    ::ndk::ScopedAStatus onEvent(int32_t, int32_t) override { return ::ndk::ScopedAStatus::ok(); }
    ::ndk::ScopedAStatus onPenFrepEvent(int32_t, int32_t, const std::string&) override {
        return ::ndk::ScopedAStatus::ok();
    }
};

// Nothing declares this name up front, so each test that publishes under it must call
// declareInstance first.
constexpr const char* kName = "vendor.zelvo.hardware.tp.ITPCallback/default";

class HostServiceManagerTest : public ::testing::Test {
  protected:
    // Declarations and registrations are state of the whole process; clearing them on both sides
    // of a test keeps a name declared in one from being accepted in the next.
    void SetUp() override { hostbinder::resetServiceManager(); }
    void TearDown() override { hostbinder::resetServiceManager(); }
};

TEST_F(HostServiceManagerTest, KeepsWhatItPublishesUnderDeclaredNamesOnly) {
    std::shared_ptr<Callback> first = ::ndk::SharedRefBase::make<Callback>();
    EXPECT_EQ(AServiceManager_addService(first->asBinder().get(), kName), EX_ILLEGAL_ARGUMENT);
    EXPECT_FALSE(AServiceManager_isDeclared(kName));
    EXPECT_EQ(AServiceManager_waitForService(kName), nullptr);  // at once: nothing may come

    hostbinder::declareInstance(kName);
    ASSERT_EQ(AServiceManager_addService(first->asBinder().get(), kName), EX_NONE);
    // A weak reference lets the test watch the object's lifetime without prolonging it. Once first
    // is reset, the test holds no strong reference until fromBinder returns one.
    std::weak_ptr<Callback> firstAlive = first;
    first.reset();
    ::ndk::SpAIBinder found(AServiceManager_waitForService(kName));
    std::shared_ptr<ITPCallback> object = ITPCallback::fromBinder(found);
    ASSERT_NE(object, nullptr) << "the published object did not outlive its maker's reference";
    EXPECT_EQ(object, firstAlive.lock());
    // This strong reference must go before the replacement, or firstAlive could not expire below
    // even if the service manager had let go.
    object.reset();

    std::shared_ptr<Callback> second = ::ndk::SharedRefBase::make<Callback>();
    ASSERT_EQ(AServiceManager_addService(second->asBinder().get(), kName), EX_NONE);
    found.set(AServiceManager_checkService(kName));
    EXPECT_EQ(found.get(), second->asBinder().get());
    EXPECT_TRUE(firstAlive.expired()) << "the replaced service was kept";
}

// As SELinux on Android: the policy is asked before the declaration.
TEST_F(HostServiceManagerTest, RefusesANameThePolicyDeniesWhetherDeclaredOrNot) {
    std::shared_ptr<Callback> callback = ::ndk::SharedRefBase::make<Callback>();
    hostbinder::denyAdd(kName);
    EXPECT_EQ(AServiceManager_addService(callback->asBinder().get(), kName), EX_SECURITY);
    hostbinder::declareInstance(kName);
    EXPECT_EQ(AServiceManager_addService(callback->asBinder().get(), kName), EX_SECURITY);
    EXPECT_EQ(::ndk::SpAIBinder(AServiceManager_checkService(kName)).get(), nullptr);

    hostbinder::resetServiceManager();  // forgets the denial with the rest
    hostbinder::declareInstance(kName);
    EXPECT_EQ(AServiceManager_addService(callback->asBinder().get(), kName), EX_NONE);
}

// Restart takes no arguments, so the object it makes is kept here, where the test can compare it
// with what the service manager hands out.
std::shared_ptr<Callback>& Restarted() {
    static std::shared_ptr<Callback> restarted;
    return restarted;
}

void Restart() {
    Restarted() = ::ndk::SharedRefBase::make<Callback>();
    // The result is not checked here; a refused registration would show in the test as a binder
    // that differs from this one.
    AServiceManager_addService(Restarted()->asBinder().get(), kName);
}

TEST_F(HostServiceManagerTest, AServiceWhoseProcessDiedIsGoneAndItsNameFree) {
    hostbinder::declareInstance(kName, Restart);
    std::shared_ptr<Callback> first = ::ndk::SharedRefBase::make<Callback>();
    ASSERT_EQ(AServiceManager_addService(first->asBinder().get(), kName), EX_NONE);
    {
        LogCapture log;
        hostbinder::die(first->asBinder().get());
        // The service manager is a process of its own on Android: its link says nothing here.
        EXPECT_TRUE(log.lines().empty()) << ::testing::PrintToString(log.texts());
    }
    EXPECT_EQ(::ndk::SpAIBinder(AServiceManager_checkService(kName)).get(), nullptr);

    // A client's demand starts the service anew, as init would.
    ::ndk::SpAIBinder found(AServiceManager_waitForService(kName));
    ASSERT_NE(Restarted(), nullptr) << "the declared service was not started";
    EXPECT_EQ(found.get(), Restarted()->asBinder().get());
    found.set(AServiceManager_checkService(kName));
    EXPECT_EQ(found.get(), Restarted()->asBinder().get());
    Restarted().reset();
}

TEST_F(HostServiceManagerTest, FromBinderGivesTheObjectOnlyThroughItsOwnInterface) {
    std::shared_ptr<Callback> callback = ::ndk::SharedRefBase::make<Callback>();
    ::ndk::SpAIBinder binder = callback->asBinder();
    EXPECT_EQ(ITPCallback::fromBinder(binder), callback);
    EXPECT_EQ(ITPGripCallback::fromBinder(binder), nullptr);
    EXPECT_EQ(ITPCallback::fromBinder(::ndk::SpAIBinder()), nullptr);
    // The binder is still held here, but it does not count as an owner of the object: the lookup
    // must give null, not a pointer to freed memory.
    callback.reset();
    EXPECT_EQ(ITPCallback::fromBinder(binder), nullptr) << "a binder outlived its object";
}

}  // namespace
}  // namespace tptest
