///////////////////////////////////////////////////////////////////////////////
// THIS FILE IS IMMUTABLE. DO NOT EDIT IN ANY CASE.                          //
///////////////////////////////////////////////////////////////////////////////

// This file is a snapshot of an AIDL file. Do not edit it manually. There are
// two cases:
// 1). this is a frozen version file - do not edit this in any case.
// 2). this is a 'current' file. If you make a backwards compatible change to
//     the interface (from the latest frozen version), the build system will
//     prompt you to update this file with `m <name>-update-api`.
//
// You must not make a backward incompatible change to any AIDL file built
// with the aidl_interface module type with versions property set. The module
// type is used to build AIDL files in a way that they can be used across
// independently updatable components of the system. If a device is shipped
// with such a backward incompatible change, it has a high risk of breaking
// later when a module using the interface is updated, e.g., Mainline modules.

package vendor.zelvo.hardware.tp;
@VintfStability
interface ITouchscreen {
  int hwSetFeatureConfig(in int type, in String config);
  vendor.zelvo.hardware.tp.ITPIntString hwTsCalibrationTest(in int testType);
  vendor.zelvo.hardware.tp.ITPIntString hwTsCapacitanceMmiTest();
  vendor.zelvo.hardware.tp.ITPIntString hwTsCapacitanceRunningTest(in int runningTestStatus);
  vendor.zelvo.hardware.tp.ITPIntString hwTsGetChipInfo();
  boolean hwTsGetEasyWakeupGestureData(out int[] data);
  boolean hwTsGetGripData(out int[] data);
  boolean hwTsGetRoiData(out int[] data);
  vendor.zelvo.hardware.tp.ITPIntString hwTsRunCommand(in String command, in String parameter);
  int hwTsSetAftAlgoOrientation(in int orientation);
  int hwTsSetAftAlgoState(in int state);
  int hwTsSetAftConfig(in String config);
  int hwTsSetCallback(in @nullable vendor.zelvo.hardware.tp.ITPCallback callback);
  boolean hwTsSetCoverMode(in boolean status);
  boolean hwTsSetCoverWindowSize(in boolean status, in int winXStart, in int winYStart, in int winXEnd, in int winYEnd);
  boolean hwTsSetDozeMode(in int mode, in int param1, in int param2);
  boolean hwTsSetEasyWakeupGesture(in int gesture);
  boolean hwTsSetEasyWakeupGestureReportEnable(in boolean enable);
  boolean hwTsSetGloveMode(in boolean status);
  int hwTsSetGripCallback(in @nullable vendor.zelvo.hardware.tp.ITPGripCallback callback);
  boolean hwTsSetRoiEnable(in boolean enable);
  int hwTsSnrTest();
  vendor.zelvo.hardware.tp.ITPIntString hwTsStylusCalibrationMmiTest();
}
