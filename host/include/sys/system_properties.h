/*
 * Host stand-in for bionic's system property read, as far as tpctl uses it: the lookup and the
 * read through a callback, which, unlike __system_property_get, also reads a read-only property
 * longer than PROP_VALUE_MAX - 1 bytes (a build fingerprint may be).
 *
 * Differs from Android on purpose: a property's value is the environment variable
 * HOST_PROPERTY_<name>, with every '.' of the name as '_' (HOST_PROPERTY_ro_build_fingerprint for
 * ro.build.fingerprint), read when the callback is called, as HOST_HAL_VARIANT_<id> stands in for
 * ro.hardware.<id>. As on Android: a property that is not set is not found.
 */
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define PROP_VALUE_MAX 92

typedef struct prop_info prop_info;

// The property's record, or null when it is not set. A record stays valid for the process's life.
const prop_info* __system_property_find(const char* name);

// Calls callback with the property's name, its value (of any length) and a serial number.
void __system_property_read_callback(const prop_info* pi,
                                     void (*callback)(void* cookie, const char* name,
                                                      const char* value, uint32_t serial),
                                     void* cookie);

#ifdef __cplusplus
}
#endif
