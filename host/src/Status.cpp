/*
 * Builds, reads and frees the status objects that carry the outcome of a binder call, and renders
 * them as text. The AStatus_from functions pick the exception and its detail once, and the getters
 * only read them back. Plain success is one shared static object, the rest are heap objects, and
 * AStatus_delete tells the two apart by address. A description is a separate C string that the
 * caller gives back through AStatus_deleteDescription.
 */
#include <android/binder_status.h>
#include <stdlib.h>
#include <string.h>

#include <string>

struct AStatus {
    // Decides which of the other two fields counts: status goes with EX_TRANSACTION_FAILED,
    // serviceSpecific with EX_SERVICE_SPECIFIC. Otherwise they stay at STATUS_OK and 0.
    binder_exception_t exception;
    binder_status_t status;
    int32_t serviceSpecific;
};

namespace {

// Shared by all callers and threads, so nothing may write to it after start-up.
AStatus gOk = {EX_NONE, STATUS_OK, 0};

// As libbinder's Status names its exceptions: the NDK's, and the number for any other.
std::string ExceptionText(binder_exception_t exception) {
    switch (exception) {
        case EX_NONE:
            return "EX_NONE";
        case EX_SECURITY:
            return "EX_SECURITY";
        case EX_BAD_PARCELABLE:
            return "EX_BAD_PARCELABLE";
        case EX_ILLEGAL_ARGUMENT:
            return "EX_ILLEGAL_ARGUMENT";
        case EX_NULL_POINTER:
            return "EX_NULL_POINTER";
        case EX_ILLEGAL_STATE:
            return "EX_ILLEGAL_STATE";
        case EX_NETWORK_MAIN_THREAD:
            return "EX_NETWORK_MAIN_THREAD";
        case EX_UNSUPPORTED_OPERATION:
            return "EX_UNSUPPORTED_OPERATION";
        case EX_SERVICE_SPECIFIC:
            return "EX_SERVICE_SPECIFIC";
        case EX_PARCELABLE:
            return "EX_PARCELABLE";
        case EX_TRANSACTION_FAILED:
            return "EX_TRANSACTION_FAILED";
        default:
            return std::to_string(exception);
    }
}

// As libutils' statusToString: the name without its STATUS_ prefix, else the number and errno's
// text.
std::string StatusText(binder_status_t status) {
    switch (status) {
        case STATUS_OK:
            return "OK";
        case STATUS_UNKNOWN_ERROR:
            return "UNKNOWN_ERROR";
        case STATUS_NO_MEMORY:
            return "NO_MEMORY";
        case STATUS_INVALID_OPERATION:
            return "INVALID_OPERATION";
        case STATUS_BAD_VALUE:
            return "BAD_VALUE";
        case STATUS_BAD_TYPE:
            return "BAD_TYPE";
        case STATUS_NAME_NOT_FOUND:
            return "NAME_NOT_FOUND";
        case STATUS_PERMISSION_DENIED:
            return "PERMISSION_DENIED";
        case STATUS_NO_INIT:
            return "NO_INIT";
        case STATUS_ALREADY_EXISTS:
            return "ALREADY_EXISTS";
        case STATUS_DEAD_OBJECT:
            return "DEAD_OBJECT";
        case STATUS_FAILED_TRANSACTION:
            return "FAILED_TRANSACTION";
        case STATUS_BAD_INDEX:
            return "BAD_INDEX";
        case STATUS_NOT_ENOUGH_DATA:
            return "NOT_ENOUGH_DATA";
        case STATUS_WOULD_BLOCK:
            return "WOULD_BLOCK";
        case STATUS_TIMED_OUT:
            return "TIMED_OUT";
        case STATUS_UNKNOWN_TRANSACTION:
            return "UNKNOWN_TRANSACTION";
        case STATUS_FDS_NOT_ALLOWED:
            return "FDS_NOT_ALLOWED";
        case STATUS_UNEXPECTED_NULL:
            return "UNEXPECTED_NULL";
        default:
            // Statuses outside the list are taken as negated errno values, hence the minus: -5
            // gives "-5 (" plus the text of errno 5 and ")".
            return std::to_string(status) + " (" + strerror(-status) + ")";
    }
}

}  // namespace

AStatus* AStatus_newOk(void) {
    return &gOk;
}

AStatus* AStatus_fromExceptionCode(binder_exception_t exception) {
    // EX_TRANSACTION_FAILED comes without a cause here, so it gets a generic one; otherwise
    // AStatus_getStatus would report STATUS_OK for a failed call. EX_NONE makes a heap object that
    // still counts as ok.
    return new AStatus{exception,
                       exception == EX_TRANSACTION_FAILED ? STATUS_FAILED_TRANSACTION : STATUS_OK,
                       0};
}

AStatus* AStatus_fromStatus(binder_status_t status) {
    if (status == STATUS_OK) return &gOk;
    return new AStatus{EX_TRANSACTION_FAILED, status, 0};
}

AStatus* AStatus_fromServiceSpecificError(int32_t serviceSpecific) {
    // Even an error of 0 is a failure, since AStatus_isOk looks at the exception alone.
    return new AStatus{EX_SERVICE_SPECIFIC, STATUS_OK, serviceSpecific};
}

bool AStatus_isOk(const AStatus* status) {
    return status->exception == EX_NONE;
}

binder_exception_t AStatus_getExceptionCode(const AStatus* status) {
    return status->exception;
}

binder_status_t AStatus_getStatus(const AStatus* status) {
    return status->status;
}

const char* AStatus_getDescription(const AStatus* status) {
    std::string text;
    if (status->exception == EX_NONE) {
        text = "No error";
    } else {
        // For a service-specific error 7 the text ends in "EX_SERVICE_SPECIFIC): '7: '"; the
        // quotes stay empty for exceptions without a detail.
        text = "Status(" + std::to_string(status->exception) + ", " +
               ExceptionText(status->exception) + "): '";
        if (status->exception == EX_SERVICE_SPECIFIC) {
            text += std::to_string(status->serviceSpecific) + ": ";
        } else if (status->exception == EX_TRANSACTION_FAILED) {
            text += StatusText(status->status) + ": ";
        }
        text += "'";
    }
    // The copy outlives the local string; strdup allocates with malloc, so it must be released
    // with free, not delete.
    return strdup(text.c_str());
}

void AStatus_deleteDescription(const char* description) {
    free(const_cast<char*>(description));
}

void AStatus_delete(AStatus* status) {
    // The shared ok object was never allocated, so deleting it would corrupt the heap. Null passes
    // the test and delete ignores it.
    if (status != &gOk) delete status;
}
