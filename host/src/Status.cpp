/*
 * Makes and reads binder statuses: success is one shared static object, while each failure is a
 * new heap object that its receiver must pass to AStatus_delete.
 */
#include <android/binder_status.h>

struct AStatus {
    binder_exception_t exception;
    binder_status_t status;
    int32_t serviceSpecific;
};

namespace {
AStatus gOk = {EX_NONE, STATUS_OK, 0};
}  // namespace

AStatus* AStatus_newOk(void) {
    return &gOk;
}

AStatus* AStatus_fromStatus(binder_status_t status) {
    if (status == STATUS_OK) return &gOk;
    return new AStatus{EX_TRANSACTION_FAILED, status, 0};
}

AStatus* AStatus_fromServiceSpecificError(int32_t serviceSpecific) {
    return new AStatus{EX_SERVICE_SPECIFIC, STATUS_OK, serviceSpecific};
}

bool AStatus_isOk(const AStatus* status) {
    return status->exception == EX_NONE;
}

binder_status_t AStatus_getStatus(const AStatus* status) {
    return status->status;
}

void AStatus_delete(AStatus* status) {
    // gOk has static storage and must not be freed; null reaches delete, which ignores it.
    if (status != &gOk) delete status;
}
