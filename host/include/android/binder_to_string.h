/*
 * Host stand-in for the NDK's <android/binder_to_string.h>, which the generated interface headers
 * include (AIDL's NDK backend, Android 12 and later).
 *
 * On Android this header includes libbinder's <binder/IBinder.h> whenever libbinder's headers
 * are on the include path, and through it <utils/Vector.h> and <log/log.h>; <log/log.h> defines
 * LOG_TAG (as NULL) when nothing has defined it yet. A source that defines LOG_TAG after
 * including a generated header then fails with "'LOG_TAG' macro redefined". This stand-in always
 * includes <log/log.h> (Debian's android-liblog-dev), so that the host build fails where the
 * platform's may. It declares nothing of its own: nothing here uses the toString helpers.
 */
#pragma once

#include <log/log.h>
