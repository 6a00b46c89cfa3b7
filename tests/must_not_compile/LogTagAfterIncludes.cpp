// Must not compile: LOG_TAG defined after a header that reaches <log/log.h>, which has defined it
// already. The library's log macros carry their own tag, and nothing of it defines LOG_TAG.
#include "ZvTouchscreen.h"

#define LOG_TAG "TS_AIDL_Service"
