// Data snapshot reads: the array the device fills and how it replaces the caller's vector.
#include <functional>
#include <numeric>
#include <string>

#include "support/ServiceFixture.h"

namespace tptest {
namespace {

// Checks the reads that copy a fixed number of device values into the caller's vector. Every
// SnapshotCase is run through success, a short device answer and failure; the fake is given a
// result and values beforehand, then the vector, the out flag and the log are compared. The vector
// starts with filler the device does not supply, so leftovers of the caller's data show up.
// Success must give exactly count values whatever size came in, and failure must give none.
struct SnapshotCase {
    const char* method;
    size_t count;
    std::string entryLine;
    // The expected error line is start, result and end joined, as in "tsGetRoiData get roi data
    // fail, ret=-5" followed by a newline.
    std::string errorLineStart;  // followed by the device result
    std::string errorLineEnd;
    std::function<void(ZvTouchscreen&, std::vector<int32_t>*, bool*)> call;
    // The grip read passes 212, which is its 53 values times the four bytes of an int32_t; the
    // other two pass the number of values.
    DeviceCall expected;  // its ints: what the device is told besides the array
};

const SnapshotCase kCases[] = {
        {"hwTsGetEasyWakeupGestureData",
         TOUCHSCREEN_GESTURE_DATA_COUNT,
         "hwTsGetEasyWakeupGestureData\n",
         "tsGetEasyWakeupGestureData get data fail, ret=",
         "\n",
         [](ZvTouchscreen& s, std::vector<int32_t>* d, bool* o) {
             s.hwTsGetEasyWakeupGestureData(d, o);
         },
         {"tsGetEasyWakeupGestureData", {TOUCHSCREEN_GESTURE_DATA_COUNT}, {}}},
        {"hwTsGetGripData",
         TOUCHSCREEN_GRIP_DATA_COUNT,
         "hwTsGetGripData called\n",
         "hwTsGetGripData ts_get_grip_data err ret = ",
         "",
         [](ZvTouchscreen& s, std::vector<int32_t>* d, bool* o) { s.hwTsGetGripData(d, o); },
         {"ts_get_grip_data", {TOUCHSCREEN_GRIP_DATA_BYTES, 0}, {}}},
        {"hwTsGetRoiData",
         TOUCHSCREEN_ROI_DATA_COUNT,
         "hwTsGetRoiData\n",
         "tsGetRoiData get roi data fail, ret=",
         "\n",
         [](ZvTouchscreen& s, std::vector<int32_t>* d, bool* o) { s.hwTsGetRoiData(d, o); },
         {"tsGetRoiData", {TOUCHSCREEN_ROI_DATA_COUNT}, {}}},
};

// Consecutive values make a shifted, repeated or dropped element visible: Sequence(4, -3) is -3,
// -2, -1, 0.
std::vector<int> Sequence(size_t n, int first) {
    std::vector<int> values(n);
    std::iota(values.begin(), values.end(), first);
    return values;
}

class SnapshotReadsTest : public ServiceTest {};

TEST_F(SnapshotReadsTest, SuccessReplacesTheVectorWithExactlyTheDeviceValues) {
    for (const SnapshotCase& c : kCases) {
        // Vectors larger, smaller and as large as the snapshot.
        for (size_t before : {size_t{0}, c.count, size_t{100}}) {
            SCOPED_TRACE(std::string(c.method) + " vector of " + std::to_string(before));
            Fake().result = 0;
            // More values than the array holds: the device must be cut at the array's end.
            Fake().values = Sequence(c.count + 10, -3);
            log.clear();
            // The filler 777 lies outside every sequence used here, the largest value being 59.
            std::vector<int32_t> data(before, 777);
            bool out = false;

            c.call(*service, &data, &out);

            EXPECT_TRUE(out);
            std::vector<int> expected = Sequence(c.count, -3);
            EXPECT_EQ(data, std::vector<int32_t>(expected.begin(), expected.end()));
            EXPECT_EQ(Fake().calls().back().op, c.expected.op);
            EXPECT_EQ(Fake().calls().back().ints, c.expected.ints);
            EXPECT_EQ(log.lines(), (std::vector<LogLine>{{kInfo, kTag, c.entryLine}}));
        }
    }
}

// The fake supplies a single value, so for a count of 6 the result must be 5, 0, 0, 0, 0, 0.
// Neither the caller's old 9s nor stale memory may appear in the rest.
TEST_F(SnapshotReadsTest, ValuesTheDeviceLeavesUnwrittenAreZero) {
    for (const SnapshotCase& c : kCases) {
        SCOPED_TRACE(c.method);
        Fake().result = 0;
        Fake().values = {5};
        std::vector<int32_t> data(3, 9);
        bool out = false;
        c.call(*service, &data, &out);
        EXPECT_TRUE(out);
        std::vector<int32_t> expected(c.count, 0);
        expected[0] = 5;
        EXPECT_EQ(data, expected);
    }
}

TEST_F(SnapshotReadsTest, FailureEmptiesTheVector) {
    for (const SnapshotCase& c : kCases) {
        // A positive result counts as a failure just like a negative one.
        for (int deviceResult : {1, -5}) {
            SCOPED_TRACE(std::string(c.method) + " device result " + std::to_string(deviceResult));
            Fake().result = deviceResult;
            // The fake has a full set of values to offer even though it reports failure; none of
            // them may get through.
            Fake().values = Sequence(c.count, 1);
            log.clear();
            std::vector<int32_t> data(10, 4);
            bool out = true;

            c.call(*service, &data, &out);

            EXPECT_FALSE(out);
            EXPECT_TRUE(data.empty());
            // The entry line comes before the error line, and nothing else is logged.
            EXPECT_EQ(log.lines(),
                      (std::vector<LogLine>{
                              {kInfo, kTag, c.entryLine},
                              {kError, kTag,
                               c.errorLineStart + std::to_string(deviceResult) + c.errorLineEnd}}));
        }
    }
}

}  // namespace
}  // namespace tptest
