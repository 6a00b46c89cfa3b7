// Test and diagnostic commands: the device writes a text into a zeroed buffer of the call's own;
// its result and that text come back whatever the result was.
#include "ZvTouchscreen.h"
#include "service/BoundedText.h"
#include "service/Log.h"
#include "service/Status.h"

namespace aidl::vendor::zelvo::hardware::tp {

namespace {

// Shared last step of the calls that return a text. size is the capacity of the whole buffer, not
// the length of the text in it; callers pass sizeof(text), which is right only while text is a
// local array and not a pointer.
void SetResult(ITPIntString* out, int result, const char* text, size_t size) {
    // The device's code is passed on unchanged: a return of -5 reaches the client as intValue -5,
    // beside whatever text was written.
    out->intValue = result;
    out->strValue = BoundedText(text, size);
}

}  // namespace

::ndk::ScopedAStatus ZvTouchscreen::hwTsCalibrationTest(int32_t testType, ITPIntString* out) {
    TS_LOGI("%s\n", "hwTsCalibrationTest");
    // Zeroed so that a device call which fails before writing leaves an empty text and not stack
    // contents. tsCalibrationTest is given no size, so this constant alone agrees the length with
    // the device and the array must not be made shorter.
    char text[TOUCHSCREEN_TEST_TEXT_SIZE] = {};
    int result = mDevice->tsCalibrationTest(testType, text);
    if (result != 0) TS_LOGE("tsCalibrationTest fail, ret=%d\n", result);
    SetResult(out, result, text, sizeof(text));
    // The binder status is OK even when the test failed; a client has to look at intValue.
    return OkStatus();
}

::ndk::ScopedAStatus ZvTouchscreen::hwTsCapacitanceMmiTest(ITPIntString* out) {
    TS_LOGI("%s\n", "hwTsCapacitanceMmiTest");
    char text[TOUCHSCREEN_TEST_TEXT_SIZE] = {};
    int result = mDevice->tsCapacitanceMmiTest(text);
    if (result != 0) TS_LOGE("tsCapacitanceMmiTest fail, ret=%d\n", result);
    SetResult(out, result, text, sizeof(text));
    return OkStatus();
}

::ndk::ScopedAStatus ZvTouchscreen::hwTsCapacitanceRunningTest(int32_t runningTestStatus,
                                                               ITPIntString* out) {
    TS_LOGI("%s\n", "hwTsCapacitanceRunningTest");
    char text[TOUCHSCREEN_TEST_TEXT_SIZE] = {};
    int result = mDevice->tsCapacitanceRunningTest(runningTestStatus, text);
    if (result != 0) TS_LOGE("tsCapacitanceRunningTest fail, ret=%d\n", result);
    SetResult(out, result, text, sizeof(text));
    return OkStatus();
}

::ndk::ScopedAStatus ZvTouchscreen::hwTsGetChipInfo(ITPIntString* out) {
    TS_LOGI("%s\n", "hwTsGetChipInfo");
    char text[TOUCHSCREEN_CHIP_INFO_SIZE] = {};
    // Unlike the test operations, this one is told the buffer's capacity, so the argument and the
    // array must keep the same constant.
    int result = mDevice->tsGetChipInfo(text, TOUCHSCREEN_CHIP_INFO_SIZE);
    if (result != 0) TS_LOGE("tsGetChipInfo get chip info fail, ret=%d\n", result);
    SetResult(out, result, text, sizeof(text));
    return OkStatus();
}

::ndk::ScopedAStatus ZvTouchscreen::hwTsRunCommand(const std::string& command,
                                                   const std::string& parameter,
                                                   ITPIntString* out) {
    TS_LOGI("%s\n", "hwTsRunCommand");
    char text[TOUCHSCREEN_COMMAND_TEXT_SIZE] = {};
    // Both strings cross as C strings: a parameter holding "a", a zero byte and "b" arrives as
    // "a". The pointers are borrowed from the caller's strings, which outlive this call but not
    // necessarily anything later.
    int result = mDevice->tsRunCommand(command.c_str(), parameter.c_str(), text,
                                       TOUCHSCREEN_COMMAND_TEXT_SIZE);
    if (result != 0) TS_LOGE("hwTsRunCommand fail, ret=%d\n", result);
    SetResult(out, result, text, sizeof(text));
    return OkStatus();
}

::ndk::ScopedAStatus ZvTouchscreen::hwTsSnrTest(int32_t* out) {
    TS_LOGI("%s\n", "hwTsSnrTest");
    *out = mDevice->tsSnrTest();
    // There is no text here, so the device's value went straight into out, neither tested nor
    // logged.
    return OkStatus();
}

::ndk::ScopedAStatus ZvTouchscreen::hwTsStylusCalibrationMmiTest(ITPIntString* out) {
    char text[TOUCHSCREEN_TEST_TEXT_SIZE] = {};
    int result = mDevice->tsStylusCalibrationMmiTest(text);
    if (result != 0) TS_LOGE("tsStylusCalibrationMmiTest fail, ret=%d\n", result);
    SetResult(out, result, text, sizeof(text));
    return OkStatus();
}

}  // namespace aidl::vendor::zelvo::hardware::tp
