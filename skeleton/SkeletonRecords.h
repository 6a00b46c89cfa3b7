// The records the skeleton module reads from its event nodes, one per read(): what a panel's
// driver would hand a read of its character device. A team's driver has its own format; change
// these and the reads in SkeletonModule.cpp together.
#pragma once

#include <stdint.h>
#include <touchscreen.h>

// <dir>/touch: one touch event.
struct skeleton_touch_record {
    int32_t event;
};

// <dir>/pen0 (main pen) and <dir>/pen1 (sub pen): one pen event and its text.
struct skeleton_pen_record {
    int32_t event;
    int32_t value;
    char text[TOUCHSCREEN_PEN_TEXT_SIZE];  // need not be NUL-terminated: the module bounds it
};

// <dir>/grip: one grip frame.
struct skeleton_grip_record {
    int32_t values[TOUCHSCREEN_GRIP_DATA_COUNT];
};
