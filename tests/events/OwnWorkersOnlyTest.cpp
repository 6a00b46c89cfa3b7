// A stop that one service object makes reaches only its own workers. A stop reads a worker's id
// from its slot; if that worker ends before the stop signals it, glibc gives its id to the next
// new thread at once, which may be a worker of another object in the process. Signalled, that
// worker's wait would end: it would deliver its previous event again, or, on a device that
// reports the interruption as a failure, end for good.
#include "EventFixture.h"

namespace tptest {
namespace {

using ::aidl::vendor::zelvo::hardware::tp::StoreWord;

enum class StopPath { kUnregister, kClientDeath, kDestroy };

struct StopCase {
    KindInfo kind;
    StopPath path;
    const char* label;
};

void PrintTo(const StopCase& c, std::ostream* os) {
    *os << c.kind.name << " " << c.label;
}

class OwnWorkersOnlyTest : public EventTest, public ::testing::WithParamInterface<StopCase> {};

TEST_P(OwnWorkersOnlyTest, StopLeavesTheWorkerOfAnotherObjectThatHasTheIdItRead) {
    const KindInfo& kind = GetParam().kind;
    // This object's worker of the kind ends by itself; its registration stays in place.
    ASSERT_EQ(registerFor(kind), 0);
    ASSERT_TRUE(awaitInDevice(kind));
    pushFailure(kind, -5);
    ASSERT_TRUE(ended(kind));

    // Another object starts a worker of the same kind: the only one that waits for that kind's
    // events now.
    auto other = ::ndk::SharedRefBase::make<ZvTouchscreen>(&Fake().table);
    auto otherClient = ::ndk::SharedRefBase::make<TestCallback>();
    auto otherGripClient = ::ndk::SharedRefBase::make<TestGripCallback>();
    int32_t out = -1;
    if (kind.grip()) {
        other->hwTsSetGripCallback(otherGripClient, &out);
    } else {
        other->hwTsSetCallback(otherClient, &out);
    }
    ASSERT_EQ(out, 0);
    const long foreign = LoadWord((*other).*kind.slot);
    ASSERT_TRUE(awaitInDevice(kind));

    // The stop reads the id of this object's worker just before it ended; by the time it signals,
    // the id is the other object's worker's.
    StoreWord((*service).*kind.slot, foreign);
    std::vector<long> sentTo;
    {
        ScopedSignals signals(SignalMode::kSend);
        switch (GetParam().path) {
            case StopPath::kUnregister:
                EXPECT_EQ(unregisterFor(kind), 0);
                break;
            case StopPath::kClientDeath:
                Die(kind.grip() ? std::shared_ptr<::ndk::ICInterface>(gripClient) : client);
                EXPECT_FALSE(holdsCallbackOf(kind));
                break;
            case StopPath::kDestroy:
                service.reset();
                break;
        }
        sentTo = SentTo();
    }
    if (service != nullptr) StoreWord((*service).*kind.slot, 0);

    EXPECT_EQ(std::count(sentTo.begin(), sentTo.end(), foreign), 0)
            << "the other object's worker was signalled";
    EXPECT_EQ(countLine(kInfo,
                        "KillThread tid = " + std::to_string(foreign) + " is not exist or exit"),
              1u);
    // The other object's worker goes on waiting and delivers the next event, and only that.
    EXPECT_EQ(LoadWord((*other).*kind.slot), foreign);
    pushEvent(kind, 9);
    if (kind.grip()) {
        ASSERT_TRUE(otherGripClient->received.awaitCount(1));
        EXPECT_EQ(otherGripClient->received.items(),
                  (std::vector<std::vector<int32_t>>{
                          std::vector<int32_t>(TOUCHSCREEN_GRIP_DATA_COUNT, 9)}));
    } else {
        ASSERT_TRUE(otherClient->received.awaitCount(1));
        std::vector<Delivery> got = otherClient->received.items();
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].event, 9);
    }
}

std::vector<StopCase> StopCases() {
    std::vector<StopCase> cases;
    for (const KindInfo& kind : kAllKinds) {
        cases.push_back({kind, StopPath::kUnregister, "Unregister"});
        // The event death handler leaves the sub pen worker alone.
        if (kind.kind != WorkerKind::kSubPenFrep) {
            cases.push_back({kind, StopPath::kClientDeath, "ClientDeath"});
        }
        cases.push_back({kind, StopPath::kDestroy, "Destroy"});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Cases, OwnWorkersOnlyTest, ::testing::ValuesIn(StopCases()),
                         [](const auto& info) {
                             return std::string(info.param.kind.name) + "_" + info.param.label;
                         });

}  // namespace
}  // namespace tptest
