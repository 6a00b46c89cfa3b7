/*
 * Host stand-in for libhardware's <hardware/hardware.h>: the module and device headers that
 * modules and device tables embed, their tags and version macros, and hw_get_module.
 *
 * As on Android: a module is a shared object named <id>.<variant>.so that exports a hw_module_t
 * (or a struct that starts with one) under the symbol HAL_MODULE_INFO_SYM_AS_STR. hw_get_module
 * tries the variant named for the module, then "default", each in every module directory in
 * turn; it loads the first file found with dlopen, checks that the module's id is the one asked
 * for and never unloads it. hw_get_module_by_class(class_id, inst) looks for <class_id>.<inst>
 * the same way, and the module found must still name class_id as its id. When a module is found
 * but does not load or names another id, *module is set to null; when none is found (-ENOENT) it
 * is left as it was.
 *
 * Differs from Android on purpose: libhardware searches /odm, /vendor and /system's lib64/hw and
 * tries the variants named by the ro.hardware.<id>, ro.hardware, ro.product.board,
 * ro.board.platform and ro.arch properties before "default". A host has no properties: the
 * environment variable HOST_HAL_VARIANT_<ID> stands in for ro.hardware.<id>, where <ID> is the
 * name looked for (the id, or <class_id>.<inst>) in upper case with every character other than
 * a letter or digit as '_' (e.g. HOST_HAL_VARIANT_TOUCHSCREEN); the other four are not looked
 * at, and the directories are those of the colon-separated
 * HOST_HAL_LIBRARY_PATH environment variable (the device's three when it is not set).
 */
#pragma once

#include <stdint.h>
#include <sys/cdefs.h>

#ifdef __cplusplus
extern "C" {
#endif

#define MAKE_TAG_CONSTANT(A, B, C, D) (((A) << 24) | ((B) << 16) | ((C) << 8) | (D))

#define HARDWARE_MODULE_TAG MAKE_TAG_CONSTANT('H', 'W', 'M', 'T')
#define HARDWARE_DEVICE_TAG MAKE_TAG_CONSTANT('H', 'W', 'D', 'T')

#define HARDWARE_MAKE_API_VERSION(maj, min) ((((maj)&0xff) << 8) | ((min)&0xff))
#define HARDWARE_MAKE_API_VERSION_2(maj, min, hdr) \
    ((((maj)&0xff) << 24) | (((min)&0xff) << 16) | ((hdr)&0xffff))
#define HARDWARE_API_VERSION_2_MAJ_MIN_MASK 0xffff0000
#define HARDWARE_API_VERSION_2_HEADER_MASK 0x0000ffff

#define HARDWARE_HAL_API_VERSION HARDWARE_MAKE_API_VERSION(1, 0)
#define HARDWARE_MODULE_API_VERSION(maj, min) HARDWARE_MAKE_API_VERSION(maj, min)
#define HARDWARE_DEVICE_API_VERSION(maj, min) HARDWARE_MAKE_API_VERSION(maj, min)

struct hw_module_t;
struct hw_module_methods_t;
struct hw_device_t;

typedef struct hw_module_t {
    uint32_t tag;  // HARDWARE_MODULE_TAG
    uint16_t module_api_version;
#define version_major module_api_version
    uint16_t hal_api_version;  // HARDWARE_HAL_API_VERSION
#define version_minor hal_api_version
    const char* id;
    const char* name;
    const char* author;
    struct hw_module_methods_t* methods;
    void* dso;  // set by hw_get_module: the module's dlopen handle
#ifdef __LP64__
    uint64_t reserved[32 - 7];
#else
    uint32_t reserved[32 - 7];
#endif
} hw_module_t;

typedef struct hw_module_methods_t {
    int (*open)(const struct hw_module_t* module, const char* id, struct hw_device_t** device);
} hw_module_methods_t;

typedef struct hw_device_t {
    uint32_t tag;  // HARDWARE_DEVICE_TAG
    uint32_t version;
    struct hw_module_t* module;
#ifdef __LP64__
    uint64_t reserved[12];
#else
    uint32_t reserved[12];
#endif
    int (*close)(struct hw_device_t* device);
} hw_device_t;

#define HAL_MODULE_INFO_SYM HMI
#define HAL_MODULE_INFO_SYM_AS_STR "HMI"

// Loads the module with this id; 0 and *module set, or a negative errno (-ENOENT: no such
// module; -EINVAL: it does not load, lacks the symbol or names another id, and *module is null).
int hw_get_module(const char* id, const struct hw_module_t** module);
int hw_get_module_by_class(const char* class_id, const char* inst,
                           const struct hw_module_t** module);

#ifdef __cplusplus
}
#endif
