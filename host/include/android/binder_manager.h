/*
 * Host stand-in for the NDK service manager API, in process: services published here are found
 * by the same process only.
 *
 * As on Android: a returned binder carries a strong reference that the caller owns (wrap it in
 * ndk::SpAIBinder); the service manager holds its own reference to each published binder and so
 * keeps the service alive; a stable (VINTF) service can be published only under a name that a
 * VINTF manifest declares, else AServiceManager_addService answers EX_ILLEGAL_ARGUMENT; adding a
 * name again replaces the service published under it, even while the first one's process lives;
 * the service manager links to the death of each published binder and forgets the service when
 * that death notice reaches it (here: hostbinder::die() on its binder), so from the death until
 * then a lookup still finds the dead binder (AIBinder_ping() tells); a binder that is dead already
 * is refused with EX_ILLEGAL_STATE. Names are "<descriptor>/<instance>".
 *
 * A name that the policy does not let the process add is refused with EX_SECURITY, before the
 * declaration is looked at.
 *
 * Differs from Android on purpose: the declared names come from hostbinder::declareInstance()
 * instead of the device's VINTF manifests, and the policy is nothing but the names that
 * hostbinder::denyAdd() lists, instead of SELinux's service_contexts and add rules; finding a
 * name is never denied.
 */
#pragma once

#include <android/binder_ibinder.h>
#include <android/binder_status.h>

#ifdef __cplusplus
extern "C" {
#endif

// API level 29.
binder_exception_t AServiceManager_addService(AIBinder* binder, const char* instance);
// The service published under instance, or null at once when there is none; never starts one
// (API level 29).
AIBinder* AServiceManager_checkService(const char* instance);
// Waits until a service is published under instance and returns it (API level 31). Here a name
// that is not declared gives null at once, so that a test that asks for a service that cannot
// come does not hang.
AIBinder* AServiceManager_waitForService(const char* instance);
// Whether a VINTF manifest declares instance (API level 31).
bool AServiceManager_isDeclared(const char* instance);
// Calls callback with each declared instance name of the interface, the part after the '/'
// (API level 31).
void AServiceManager_forEachDeclaredInstance(const char* interface, void* context,
                                             void (*callback)(const char*, void*));

#ifdef __cplusplus
}
#endif
