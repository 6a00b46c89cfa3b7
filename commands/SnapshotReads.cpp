// Data snapshot reads: the device fills a zeroed array of the call's own; on success its values
// replace the caller's vector, on failure the vector is emptied.
#include "ZvTouchscreen.h"
#include "service/Log.h"
#include "service/Status.h"

#include <algorithm>

namespace aidl::vendor::zelvo::hardware::tp {

namespace {

constexpr int kGripOnRequest = 0;
// The grip read takes its size in bytes, where the other two take a count of ints. This ties the
// two constants together: with 4-byte ints, 10 values would need 40 bytes.
static_assert(TOUCHSCREEN_GRIP_DATA_BYTES == TOUCHSCREEN_GRIP_DATA_COUNT * sizeof(int));

// N is deduced from the array reference, so the whole array is copied and no caller can pass a
// length that doesn't match.
template <size_t N>
void SetSnapshot(int result, const int (&values)[N], std::vector<int32_t>* data, bool* out) {
    if (result != 0) {
        // The caller's vector may hold earlier values; emptying it keeps them, and anything the
        // device wrote before failing, from passing as a fresh snapshot.
        data->clear();
        *out = false;
        return;
    }
    // assign replaces both contents and length: a vector of 3 comes back with N values. Those the
    // device left unwritten are 0, from the zeroed array.
    data->assign(std::begin(values), std::end(values));
    *out = true;
}

}  // namespace

::ndk::ScopedAStatus ZvTouchscreen::hwTsGetEasyWakeupGestureData(std::vector<int32_t>* data,
                                                                 bool* out) {
    TS_LOGI("%s\n", "hwTsGetEasyWakeupGestureData");
    int values[TOUCHSCREEN_GESTURE_DATA_COUNT] = {};
    int result = mDevice->tsGetEasyWakeupGestureData(values, TOUCHSCREEN_GESTURE_DATA_COUNT);
    if (result != 0) TS_LOGE("tsGetEasyWakeupGestureData get data fail, ret=%d\n", result);
    SetSnapshot(result, values, data, out);
    return OkStatus();
}

::ndk::ScopedAStatus ZvTouchscreen::hwTsGetGripData(std::vector<int32_t>* data, bool* out) {
    TS_LOGI("%s called\n", "hwTsGetGripData");
    int values[TOUCHSCREEN_GRIP_DATA_COUNT] = {};
    // The size here is in bytes, not TOUCHSCREEN_GRIP_DATA_COUNT, which would describe only part
    // of the array.
    int result = mDevice->ts_get_grip_data(values, TOUCHSCREEN_GRIP_DATA_BYTES, kGripOnRequest);
    if (result != 0) TS_LOGE("%s ts_get_grip_data err ret = %d", "hwTsGetGripData", result);
    SetSnapshot(result, values, data, out);
    return OkStatus();
}

::ndk::ScopedAStatus ZvTouchscreen::hwTsGetRoiData(std::vector<int32_t>* data, bool* out) {
    TS_LOGI("%s\n", "hwTsGetRoiData");
    int values[TOUCHSCREEN_ROI_DATA_COUNT] = {};
    int result = mDevice->tsGetRoiData(values, TOUCHSCREEN_ROI_DATA_COUNT);
    if (result != 0) TS_LOGE("tsGetRoiData get roi data fail, ret=%d\n", result);
    SetSnapshot(result, values, data, out);
    return OkStatus();
}

}  // namespace aidl::vendor::zelvo::hardware::tp
