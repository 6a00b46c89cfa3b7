// Each worker thread carries the name of its kind, so that ps -T, top -H, traces, tombstones and
// ANR dumps tell the workers apart.
#include <pthread.h>

#include "EventFixture.h"

namespace tptest {
namespace {

struct NamedKind {
    KindInfo kind;
    const char* threadName;
};

TEST_F(EventTest, EachWorkerThreadCarriesTheNameOfItsKind) {
    ASSERT_EQ(setCallback(client), 0);
    ASSERT_EQ(setGripCallback(gripClient), 0);
    const NamedKind named[] = {{kPollKind, "tp_poll"},
                               {kMainPenKind, "tp_pen_main"},
                               {kSubPenKind, "tp_pen_sub"},
                               {kGripKind, "tp_grip"}};
    for (const NamedKind& n : named) {
        SCOPED_TRACE(n.kind.name);
        // Waiting in the device, the worker is alive and its thread id names it.
        ASSERT_TRUE(awaitInDevice(n.kind));
        char name[16] = {};
        ASSERT_EQ(pthread_getname_np(static_cast<pthread_t>(tid(n.kind)), name, sizeof name), 0);
        EXPECT_STREQ(name, n.threadName);
    }
}

}  // namespace
}  // namespace tptest
