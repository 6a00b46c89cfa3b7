package vendor.zelvo.hardware.tp;

/**
 * Receives touch and pen events from ITouchscreen, registered with hwTsSetCallback.
 */
@VintfStability
interface ITPCallback {
    void onEvent(int event, int value);
    void onPenFrepEvent(int event, int value, String text);
}
