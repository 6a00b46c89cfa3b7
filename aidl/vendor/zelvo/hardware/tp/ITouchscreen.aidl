package vendor.zelvo.hardware.tp;

import vendor.zelvo.hardware.tp.ITPCallback;
import vendor.zelvo.hardware.tp.ITPGripCallback;
import vendor.zelvo.hardware.tp.ITPIntString;

/**
 * The vendor touchscreen service.
 *
 * Methods are listed in transaction order: appending is the only compatible change, and any
 * change needs a new frozen version.
 */
@VintfStability
interface ITouchscreen {
    int hwSetFeatureConfig(in int type, in String config);
    ITPIntString hwTsCalibrationTest(in int testType);
    ITPIntString hwTsCapacitanceMmiTest();
    ITPIntString hwTsCapacitanceRunningTest(in int runningTestStatus);
    ITPIntString hwTsGetChipInfo();
    boolean hwTsGetEasyWakeupGestureData(out int[] data);
    boolean hwTsGetGripData(out int[] data);
    boolean hwTsGetRoiData(out int[] data);
    ITPIntString hwTsRunCommand(in String command, in String parameter);
    int hwTsSetAftAlgoOrientation(in int orientation);
    int hwTsSetAftAlgoState(in int state);
    int hwTsSetAftConfig(in String config);
    /** A null callback unregisters the current one. */
    int hwTsSetCallback(in @nullable ITPCallback callback);
    boolean hwTsSetCoverMode(in boolean status);
    boolean hwTsSetCoverWindowSize(in boolean status, in int winXStart, in int winYStart,
            in int winXEnd, in int winYEnd);
    boolean hwTsSetDozeMode(in int mode, in int param1, in int param2);
    boolean hwTsSetEasyWakeupGesture(in int gesture);
    boolean hwTsSetEasyWakeupGestureReportEnable(in boolean enable);
    boolean hwTsSetGloveMode(in boolean status);
    /** A null callback unregisters the current one. */
    int hwTsSetGripCallback(in @nullable ITPGripCallback callback);
    boolean hwTsSetRoiEnable(in boolean enable);
    int hwTsSnrTest();
    ITPIntString hwTsStylusCalibrationMmiTest();
}
