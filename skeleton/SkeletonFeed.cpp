// skeleton_feed NODE touch EVENT | pen EVENT VALUE TEXT | grip V1 [V2 ...]: writes one record
// (SkeletonRecords.h) to an event node of the skeleton module, a FIFO on the host, as a panel's
// driver would hand it out. A host tool for trying the stack over the skeleton.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "SkeletonRecords.h"
#include "tptext/Text.h"

namespace {

int Usage() {
    fprintf(stderr,
            "usage: skeleton_feed NODE touch EVENT | pen EVENT VALUE TEXT | grip V1 [V2 ...]\n");
    return 2;
}

bool Int(const char* text, int32_t* value) {
    if (tptext::ParseInt32(text, value)) return true;
    fprintf(stderr, "skeleton_feed: not an int32: %s\n", text);
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) return Usage();
    const std::string kind = argv[2];
    skeleton_touch_record touch = {};
    skeleton_pen_record pen = {};
    skeleton_grip_record grip = {};
    const void* record = nullptr;
    size_t size = 0;
    if (kind == "touch" && argc == 4) {
        if (!Int(argv[3], &touch.event)) return 2;
        record = &touch;
        size = sizeof(touch);
    } else if (kind == "pen" && argc == 6) {
        if (!Int(argv[3], &pen.event) || !Int(argv[4], &pen.value)) return 2;
        // May fill the record's text with no NUL: the module bounds it.
        memcpy(pen.text, argv[5], strnlen(argv[5], sizeof(pen.text)));
        record = &pen;
        size = sizeof(pen);
    } else if (kind == "grip" && argc - 3 <= TOUCHSCREEN_GRIP_DATA_COUNT) {
        for (int i = 3; i < argc; i++) {
            if (!Int(argv[i], &grip.values[i - 3])) return 2;
        }
        record = &grip;
        size = sizeof(grip);
    } else {
        return Usage();
    }
    // Without a reader a FIFO open would wait: say so instead.
    const int fd = open(argv[1], O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        fprintf(stderr, "skeleton_feed: cannot open %s: %s%s\n", argv[1], strerror(errno),
                errno == ENXIO ? " (no reader: is a service over the module running?)" : "");
        return 1;
    }
    // One write of the whole record: a FIFO hands it to one read whole.
    const ssize_t written = write(fd, record, size);
    const int error = errno;
    close(fd);
    if (written != static_cast<ssize_t>(size)) {
        fprintf(stderr, "skeleton_feed: cannot write to %s: %s\n", argv[1],
                written < 0 ? strerror(error) : "a short write");
        return 1;
    }
    return 0;
}
