package vendor.zelvo.hardware.tp;

/**
 * Receives grip frames from ITouchscreen, registered with hwTsSetGripCallback.
 */
@VintfStability
interface ITPGripCallback {
    void onGripData(in int[] data);
}
