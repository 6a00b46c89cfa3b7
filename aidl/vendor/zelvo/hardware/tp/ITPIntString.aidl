package vendor.zelvo.hardware.tp;

/**
 * A status code together with a text, as returned by the tests and commands of ITouchscreen.
 */
@VintfStability
parcelable ITPIntString {
    int intValue;
    String strValue;
}
