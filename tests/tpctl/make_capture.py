#!/usr/bin/env python3
"""Writes a capture of N events (100000 by default, the most a scenario holds) in the format of
`tpctl listen --record`: touch, pen on both channels and of no known channel, and grip frames of
53 values, over about ten minutes. For plot's browser test and its benchmark.

usage: make_capture.py OUT [N]
"""
import random
import sys


def main():
    out = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 100000
    rng = random.Random(27)
    lines = [
        "# Recorded by tpctl 1.2 (listen --record) on make_capture.py, 2027-01-01 00:00:00 UTC.",
        "# Build: zelvo/bench/bench:15/AP3A.000000.000/1:userdebug/test-keys",
        "# Service: vendor.zelvo.hardware.tp.ITouchscreen/default",
        "# Chip: generated-chip 1.0",
        "# Interface: version 1, hash unknown",
        "# Listened to: touch pen grip",
    ]
    t = 0
    texts = ["hover", "tip down", "tip", "tip up", "eraser", "eraser up"]
    for i in range(count):
        t += rng.randint(1000, 11000)
        roll = i % 10
        stamp = "%d.%06d" % (t // 1000000, t % 1000000)
        if roll < 3:
            lines.append("%s touch %d 0" % (stamp, rng.choice([1, 2, 5, 6])))
        elif roll < 7:
            channel = ("main", "sub", "unknown")[roll % 3]
            code = rng.randint(1, 4)
            lines.append('%s pen %s %d %d "%s"' % (stamp, channel, code, rng.randint(0, 1023),
                                                   texts[code]))
        else:
            centre = rng.randint(0, 52)
            frame = [max(0, 200 - 25 * abs(r - centre) + rng.randint(0, 20)) for r in range(53)]
            lines.append("%s grip %s" % (stamp, " ".join(map(str, frame))))
    with open(out, "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
