// The check of a device table's entries: every NULL entry but unused5 and unused12 is named, in
// table order, as touchscreen.h names it.
#include <DeviceEntries.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <touchscreen.h>

#include <iterator>
#include <string>
#include <vector>

#include "support/FakeDevice.h"

namespace tptest {
namespace {

using ::aidl::vendor::zelvo::hardware::tp::EmptyDeviceEntries;
using ::aidl::vendor::zelvo::hardware::tp::JoinEntryNames;

// Every entry, in table order, with a way to empty it: spelled out here, not taken from the code
// under test, so that a name or an entry missing there shows.
struct EntryCase {
    const char* name;
    void (*clear)(touchscreen_device_t&);
};

#define TP_CLEAR(member)                                              \
    {                                                                 \
#member, [](touchscreen_device_t & d) { d.member = nullptr; } \
    }
const EntryCase kEntries[] = {
        TP_CLEAR(tsOnCreate),
        TP_CLEAR(tsSetGloveMode),
        TP_CLEAR(tsSetCoverMode),
        TP_CLEAR(tsSetCoverWindowSize),
        TP_CLEAR(tsSetRoiEnable),
        TP_CLEAR(unused5),
        TP_CLEAR(tsGetRoiData),
        TP_CLEAR(tsGetChipInfo),
        TP_CLEAR(tsSetEasyWakeupGesture),
        TP_CLEAR(tsSetEasyWakeupGestureReportEnable),
        TP_CLEAR(tsGetEasyWakeupGestureData),
        TP_CLEAR(tsSetDozeMode),
        TP_CLEAR(unused12),
        TP_CLEAR(tsSetFeatureConfig),
        TP_CLEAR(tsCapacitanceMmiTest),
        TP_CLEAR(tsStylusCalibrationMmiTest),
        TP_CLEAR(tsCapacitanceRunningTest),
        TP_CLEAR(tsCalibrationTest),
        TP_CLEAR(tsSnrTest),
        TP_CLEAR(zelvo_tp_get_event_data),
        TP_CLEAR(zelvo_tp_get_callback_event),
        TP_CLEAR(tsRunCommand),
        TP_CLEAR(tsSetAftAlgoState),
        TP_CLEAR(tsSetAftAlgoOrientation),
        TP_CLEAR(tsSetAftConfig),
        TP_CLEAR(ts_get_grip_data),
};
#undef TP_CLEAR

// The entries between common and the end of the table, which the list above must all cover.
constexpr size_t kTableEntries =
        (sizeof(touchscreen_device_t) - sizeof(hw_device_t)) / sizeof(int (*)(void));
static_assert(std::size(kEntries) == kTableEntries, "an entry of touchscreen.h is missing here");

bool MayBeEmpty(const char* name) {
    return std::string(name) == "unused5" || std::string(name) == "unused12";
}

std::vector<std::string> Names(const std::vector<const char*>& names) {
    return {names.begin(), names.end()};
}

TEST(DeviceEntriesTest, AFullTableHasNoEmptyEntryNorDoesOneWithoutTheUnusedEntries) {
    touchscreen_device_t device = NewFakeDevice().table;
    EXPECT_THAT(EmptyDeviceEntries(device), ::testing::IsEmpty());
    device.unused5 = nullptr;
    device.unused12 = nullptr;
    EXPECT_THAT(EmptyDeviceEntries(device), ::testing::IsEmpty());
}

TEST(DeviceEntriesTest, EachEntryThatTheServiceCallsIsNamedWhenItAloneIsEmpty) {
    for (const EntryCase& entry : kEntries) {
        SCOPED_TRACE(entry.name);
        touchscreen_device_t device = NewFakeDevice().table;
        entry.clear(device);
        if (MayBeEmpty(entry.name)) {
            EXPECT_THAT(EmptyDeviceEntries(device), ::testing::IsEmpty());
        } else {
            EXPECT_THAT(Names(EmptyDeviceEntries(device)), ::testing::ElementsAre(entry.name));
        }
    }
}

TEST(DeviceEntriesTest, ATableOfOnlyItsCommonHeaderHasEveryCalledEntryNamedInTableOrder) {
    touchscreen_device_t device = {};
    std::vector<std::string> expected;
    for (const EntryCase& entry : kEntries) {
        if (!MayBeEmpty(entry.name)) expected.push_back(entry.name);
    }
    EXPECT_EQ(Names(EmptyDeviceEntries(device)), expected);
}

TEST(DeviceEntriesTest, SomeEmptyEntriesAreJoinedInTableOrder) {
    touchscreen_device_t device = NewFakeDevice().table;
    device.ts_get_grip_data = nullptr;
    device.tsOnCreate = nullptr;
    device.tsSetDozeMode = nullptr;
    EXPECT_EQ(JoinEntryNames(EmptyDeviceEntries(device)),
              "tsOnCreate, tsSetDozeMode, ts_get_grip_data");
    EXPECT_EQ(JoinEntryNames({}), "");
}

}  // namespace
}  // namespace tptest
