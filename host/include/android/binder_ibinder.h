/*
 * Host stand-in for the NDK binder object and death notification API.
 *
 * Differs from Android on purpose: on Android, linking a local (in-process) binder to death
 * answers STATUS_INVALID_OPERATION; here every binder can be linked, so that tests can play
 * remote clients whose process dies (see <hostbinder/HostBinder.h>).
 *
 * As on Android: unlinking a link that does not exist answers STATUS_NAME_NOT_FOUND, and
 * unlinking from a binder whose process has died STATUS_DEAD_OBJECT (with libbinder's error
 * line); deleting a recipient ends the notices of everything it linked, but the binder keeps
 * those links until its last strong reference goes, which then logs libbinder's "onLastStrongRef
 * automatically unlinking death recipients" (unlink before dropping a binder to avoid it); the
 * on-unlinked function runs once per link, after the link's last possible death notice (on death,
 * on unlink, on delete, or at once when the link itself fails). In addition,
 * AIBinder_DeathRecipient_delete() waits for a death handler of the recipient that is running on
 * another thread.
 */
#pragma once

#include <android/binder_status.h>
#include <sys/types.h>

#ifdef __cplusplus
extern "C" {
#endif

// On Android every function here is in libbinder_ndk from API level 29, except
// AIBinder_DeathRecipient_setOnUnlinked, from API level 33.

typedef struct AIBinder AIBinder;
typedef struct AIBinder_DeathRecipient AIBinder_DeathRecipient;

typedef void (*AIBinder_DeathRecipient_onBinderDied)(void* cookie);
typedef void (*AIBinder_DeathRecipient_onBinderUnlinked)(void* cookie);

void AIBinder_incStrong(AIBinder* binder);
void AIBinder_decStrong(AIBinder* binder);

// False once the binder's process has died (here: once hostbinder::die() was called on it).
bool AIBinder_isAlive(const AIBinder* binder);
// STATUS_OK while the binder's process lives, STATUS_DEAD_OBJECT once it has died (API level 29).
// It waits for as long as the process does not answer (hostbinder::setPingHangs() plays that).
binder_status_t AIBinder_ping(AIBinder* binder);

AIBinder_DeathRecipient* AIBinder_DeathRecipient_new(
        AIBinder_DeathRecipient_onBinderDied onBinderDied);
void AIBinder_DeathRecipient_setOnUnlinked(AIBinder_DeathRecipient* recipient,
                                           AIBinder_DeathRecipient_onBinderUnlinked onUnlinked);
void AIBinder_DeathRecipient_delete(AIBinder_DeathRecipient* recipient);

binder_status_t AIBinder_linkToDeath(AIBinder* binder, AIBinder_DeathRecipient* recipient,
                                     void* cookie);
binder_status_t AIBinder_unlinkToDeath(AIBinder* binder, AIBinder_DeathRecipient* recipient,
                                       void* cookie);

// The pid of the process whose binder call this thread is serving, or this process's own pid when
// the thread serves none (NDK, API level 29). Set on the host with hostbinder::ScopedIncomingCall.
pid_t AIBinder_getCallingPid(void);

#ifdef __cplusplus
}
#endif
