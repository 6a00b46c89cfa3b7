/*
 * Host stand-in for bionic's system property read.
 *
 * Differs from Android on purpose: a property's value is the environment variable
 * HOST_PROPERTY_<name>, with every '.' of the name as '_' (HOST_PROPERTY_ro_build_fingerprint for
 * ro.build.fingerprint), as HOST_HAL_VARIANT_<id> stands in for ro.hardware.<id>. As on Android:
 * the value is cut to PROP_VALUE_MAX - 1 bytes, and a property that is not set reads as "" with
 * length 0.
 */
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

#define PROP_VALUE_MAX 92

// Writes the property's value, NUL-terminated, to value (PROP_VALUE_MAX bytes); returns its
// length.
int __system_property_get(const char* name, char* value);

#ifdef __cplusplus
}
#endif
