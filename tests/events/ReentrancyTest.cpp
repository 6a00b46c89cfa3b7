// A client callback that calls back into registration on the thread that delivers to it: the
// worker holds mLock for the whole delivery, so the call must be refused rather than wait.
#include "EventFixture.h"

namespace tptest {
namespace {

enum class Call { kRegisterEvent, kUnregisterEvent, kRegisterGrip, kUnregisterGrip };

struct ReentrancyCase {
    KindInfo deliverer;
    Call call;
};

std::string CaseName(const ::testing::TestParamInfo<ReentrancyCase>& info) {
    const char* call[] = {"RegisterEvent", "UnregisterEvent", "RegisterGrip", "UnregisterGrip"};
    return std::string(info.param.deliverer.name) + "_" + call[static_cast<int>(info.param.call)];
}

class ReentrancyTest : public EventTest, public ::testing::WithParamInterface<ReentrancyCase> {
  protected:
    // Makes the call of the case, as a client would from inside its callback; returns *out.
    int32_t callInside() {
        int32_t out = -1;
        switch (GetParam().call) {
            case Call::kRegisterEvent:
                service->hwTsSetCallback(::ndk::SharedRefBase::make<TestCallback>(), &out);
                break;
            case Call::kUnregisterEvent:
                service->hwTsSetCallback(nullptr, &out);
                break;
            case Call::kRegisterGrip:
                service->hwTsSetGripCallback(::ndk::SharedRefBase::make<TestGripCallback>(), &out);
                break;
            case Call::kUnregisterGrip:
                service->hwTsSetGripCallback(nullptr, &out);
                break;
        }
        return out;
    }
    const char* method() {
        Call call = GetParam().call;
        return call == Call::kRegisterEvent || call == Call::kUnregisterEvent
                       ? "hwTsSetCallback"
                       : "hwTsSetGripCallback";
    }
};

TEST_P(ReentrancyTest, CallOnTheDeliveringThreadIsRefusedAtOnce) {
    const KindInfo& deliverer = GetParam().deliverer;
    ASSERT_EQ(setCallback(client), 0);
    ASSERT_EQ(setGripCallback(gripClient), 0);
    ASSERT_TRUE(awaitEventWorkersInDevice());
    ASSERT_TRUE(awaitInDevice(kGripKind));
    std::vector<long> tids;
    for (const KindInfo& kind : kAllKinds) tids.push_back(tid(kind));
    std::atomic<int32_t> insideOut{-1};
    std::atomic<int> calls{0};
    auto inside = [&] {
        if (calls++ == 0) insideOut = callInside();
    };
    client->setInside([&](const Delivery&) { inside(); });
    gripClient->setInside([&](const std::vector<int32_t>&) { inside(); });
    log.clear();

    pushEvent(deliverer, 1);
    if (!awaitDeliveries(deliverer, 1)) {
        // The worker waits for itself and can never leave: keep the object, or the destructor
        // would wait for it forever.
        new std::shared_ptr<ZvTouchscreen>(std::move(service));
        FAIL() << "the delivery did not finish: the call from inside the callback waits for mLock";
    }

    EXPECT_EQ(insideOut.load(), 1);
    const std::string refusal =
            std::string(method()) + ": called from a callback on its delivering thread, refused";
    EXPECT_EQ(countLine(kError, refusal), 1u);
    EXPECT_FALSE(log.contains("registering callback"));
    EXPECT_FALSE(log.contains("Registering grip data callback"));
    // Nothing changed, and the worker goes on delivering.
    EXPECT_TRUE(hasCallback());
    EXPECT_TRUE(hasGripCallback());
    for (size_t i = 0; i < tids.size(); ++i) {
        EXPECT_EQ(tid(kAllKinds[i]), tids[i]) << kAllKinds[i].name;
        EXPECT_EQ(exitFlag(kAllKinds[i]), 0) << kAllKinds[i].name;
    }
    pushEvent(deliverer, 2);
    EXPECT_TRUE(awaitDeliveries(deliverer, 2)) << "no delivery after the refused call";
}

std::vector<ReentrancyCase> AllCases() {
    std::vector<ReentrancyCase> cases;
    for (const KindInfo& deliverer : kAllKinds) {
        for (Call call : {Call::kRegisterEvent, Call::kUnregisterEvent, Call::kRegisterGrip,
                          Call::kUnregisterGrip}) {
            cases.push_back({deliverer, call});
        }
    }
    return cases;
}
INSTANTIATE_TEST_SUITE_P(Cases, ReentrancyTest, ::testing::ValuesIn(AllCases()), CaseName);

// The refusal is for the delivering thread only: a call that a callback hands to another thread
// waits for the delivery to end and then goes through.
TEST_F(EventTest, CallFromAnotherThreadDuringADeliveryGoesThroughAfterIt) {
    ASSERT_EQ(setCallback(client), 0);
    std::thread other;
    std::atomic<int32_t> otherOut{-1};
    std::atomic<int> calls{0};
    client->setInside([&](const Delivery&) {
        if (calls++ != 0) return;
        other = std::thread([&] {
            int32_t out = -1;
            service->hwTsSetGripCallback(gripClient, &out);
            otherOut = out;
        });
    });

    Fake().touch.push({0, 1});
    ASSERT_TRUE(client->received.awaitCount(1));
    other.join();

    EXPECT_EQ(otherOut.load(), 0);
    EXPECT_TRUE(hasGripCallback());
    EXPECT_FALSE(
            log.contains("hwTsSetGripCallback: called from a callback on its delivering "
                         "thread, refused"));
}

}  // namespace
}  // namespace tptest
