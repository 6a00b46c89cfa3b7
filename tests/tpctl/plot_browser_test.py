#!/usr/bin/env python3
"""tpctl plot's pages in a real browser: Debian's chromium, headless. Each page must load
without an error (none caught by the page, no console message), draw (a screenshot with the
colours of the lanes, not a blank page) and hold what tpctl and the capture say: the events of
each lane, and for two captures compare's differences.

usage: plot_browser_test.py TPCTL CAPTURE
Exits 77 (skipped) when there is no chromium: on PATH, or where CHROMIUM says.
"""
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

SKIP = 77
HERE = os.path.dirname(os.path.abspath(__file__))


def find_chromium():
    given = os.environ.get("CHROMIUM")
    if given:
        return shutil.which(given) or (given if os.access(given, os.X_OK) else None)
    for name in ("chromium", "chromium-browser"):
        path = shutil.which(name)
        if path:
            return path
    return None


class Browser:
    def __init__(self, path, work):
        self.path = path
        self.work = work

    def run(self, page, *args):
        profile = tempfile.mkdtemp(dir=self.work, prefix="profile-")
        command = [self.path, "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                   "--disable-background-networking", "--disable-component-update",
                   "--disable-sync", "--user-data-dir=" + profile, "--enable-logging=stderr",
                   "--v=0", "--window-size=1280,1000"]
        # Chromium's sandbox refuses root; anyone else keeps it.
        if os.geteuid() == 0:
            command.append("--no-sandbox")
        command += list(args) + ["file://" + os.path.abspath(page)]
        done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              timeout=300, check=False)
        shutil.rmtree(profile, ignore_errors=True)
        if done.returncode != 0:
            raise AssertionError("chromium exited with %d: %s" %
                                 (done.returncode, done.stderr.decode(errors="replace")[-2000:]))
        return done.stdout.decode(errors="replace"), done.stderr.decode(errors="replace")


def png_pixels(path):
    """(width, height, rows of RGB(A) bytes) of an 8-bit RGB or RGBA PNG."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG: " + path
    pos, idat, width, height, channels = 8, b"", 0, 0, 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            assert depth == 8 and colour in (2, 6), "PNG of depth %d colour %d" % (depth, colour)
            channels = 3 if colour == 2 else 4
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous, at = [], bytearray(stride), 0
    for _ in range(height):
        kind, line = raw[at], bytearray(raw[at + 1:at + 1 + stride])
        at += 1 + stride
        if kind == 1:
            for i in range(channels, stride):
                line[i] = (line[i] + line[i - channels]) & 0xFF
        elif kind == 2:
            for i in range(stride):
                line[i] = (line[i] + previous[i]) & 0xFF
        elif kind == 3:
            for i in range(stride):
                left = line[i - channels] if i >= channels else 0
                line[i] = (line[i] + ((left + previous[i]) >> 1)) & 0xFF
        elif kind == 4:
            for i in range(stride):
                a = line[i - channels] if i >= channels else 0
                b = previous[i]
                c = previous[i - channels] if i >= channels else 0
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
        rows.append(bytes(line))
        previous = line
    return width, height, channels, rows


def lane_counts(capture):
    """The events of each lane, as the capture's lines have them."""
    counts = {"touch": 0, "pen-main": 0, "pen-sub": 0, "pen-unknown": 0, "grip": 0}
    with open(capture, encoding="utf-8", errors="replace") as f:
        for line in f:
            words = line.split("#", 1)[0].split() if '"' not in line else line.split()
            if not words or words[0].startswith("#"):
                continue
            if words[1] == "pen":
                counts["pen-" + words[2]] += 1
            else:
                counts[words[1]] += 1
    return counts


def body_attributes(dom):
    body = re.search(r"<body([^>]*)>", dom)
    assert body, "no <body> in the page's DOM"
    return dict(re.findall(r'([\w-]+)="([^"]*)"', body.group(1)))


def check_page(browser, page, expected, work):
    """Loads page, and returns its <body> attributes once they hold expected."""
    dom, log = browser.run(page, "--dump-dom")
    console = [l for l in log.splitlines() if "CONSOLE" in l]
    assert not console, "%s: console messages:\n%s" % (page, "\n".join(console))
    attrs = body_attributes(dom)
    assert attrs.get("data-errors") == "", "%s: errors: %s" % (page, attrs.get("data-errors"))
    assert attrs.get("data-ready") == "1", "%s: did not finish drawing: %s" % (page, attrs)
    for key, value in expected.items():
        assert attrs.get(key) == str(value), "%s: %s is %s, not %s" % (
            page, key, attrs.get(key), value)

    shot = os.path.join(work, os.path.basename(page) + ".png")
    browser.run(page, "--screenshot=" + shot)
    width, height, channels, rows = png_pixels(shot)
    colours, vivid = set(), 0
    for row in rows[::2]:
        for x in range(0, width * channels, channels * 2):
            r, g, b = row[x], row[x + 1], row[x + 2]
            colours.add((r, g, b))
            if max(r, g, b) - min(r, g, b) > 60:
                vivid += 1
    # Text alone is grey; the lanes' marks, lines and heat map are in colour.
    assert len(colours) > 16 and vivid > 200, "%s: the screenshot looks blank: %d colours, " \
        "%d coloured pixels" % (page, len(colours), vivid)
    return attrs


def tpctl(path, *args):
    done = subprocess.run([path] + list(args), stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          timeout=120, check=False)
    return done.returncode, done.stdout.decode(errors="replace"), done.stderr.decode(
        errors="replace")


def expected_of(capture, prefix="data-"):
    return {prefix + lane + "-count": n for lane, n in lane_counts(capture).items()}


def main():
    tpctl_path, capture = sys.argv[1], sys.argv[2]
    chromium = find_chromium()
    if chromium is None:
        print("skipped: no chromium (install Debian's chromium, or set CHROMIUM)")
        return SKIP
    work = tempfile.mkdtemp(prefix="plot-browser-test-")
    failures = 0
    browser = Browser(chromium, work)

    def case(name, run):
        nonlocal failures
        try:
            run()
            print("passed: " + name)
        except AssertionError as e:
            failures += 1
            print("FAILED: %s: %s" % (name, e))

    def one_capture():
        page = os.path.join(work, "one.html")
        status, out, err = tpctl(tpctl_path, "plot", capture, "-o", page)
        assert status == 0, "tpctl plot exited %d: %s" % (status, err)
        expected = expected_of(capture)
        # tpctl's own counts: compare's verdict of the capture with itself.
        status, out, err = tpctl(tpctl_path, "compare", capture, capture)
        kinds = re.search(r"\(touch (\d+), pen (\d+), grip (\d+)\)", out)
        assert status == 0 and kinds, "compare: %s %s" % (out, err)
        pen = sum(expected["data-pen-%s-count" % c] for c in ("main", "sub", "unknown"))
        assert (expected["data-touch-count"], pen, expected["data-grip-count"]) == tuple(
            int(n) for n in kinds.groups()), "compare counts %s, the capture %s" % (
                kinds.groups(), expected)
        check_page(browser, page, expected, work)

    def against_edited_copy():
        # An edited copy: one pen event's value changed, another pen event gone, a grip frame
        # and a pen event added and, past the tolerance, one event late.
        with open(capture, encoding="utf-8") as f:
            lines = f.read().splitlines()
        events = [i for i, l in enumerate(lines) if l and not l.startswith("#")]
        pens = [i for i in events if " pen " in lines[i]]
        changed, pen = pens[1], pens[2]
        words = lines[changed].split(" ", 5)
        words[4] = str(int(words[4]) + 40)
        lines[changed] = " ".join(words)
        last = events[-1]
        stamp = float(lines[last].split()[0])
        late = events[-2]
        words = lines[late].split(" ", 1)
        lines[late] = "%.6f %s" % (float(words[0]) + 0.05, words[1])
        lines.append("%.6f grip 9 9 9" % (stamp + 0.1))
        # A text that would end the page's data block, were it written there as it is.
        lines.append('%.6f pen sub 1 5 "</script><!--<script>"' % (stamp + 0.2))
        del lines[pen]
        edited = os.path.join(work, "edited.txt")
        with open(edited, "w", encoding="utf-8") as f:
            f.write("\n".join(lines) + "\n")
        page = os.path.join(work, "two.html")
        status, out, err = tpctl(tpctl_path, "plot", capture, edited, "--time-tolerance",
                                 "0.01", "-o", page)
        assert status == 0, "tpctl plot exited %d: %s" % (status, err)
        status, out, err = tpctl(tpctl_path, "--json", "compare", capture, edited,
                                 "--time-tolerance", "0.01")
        verdict = [l for l in out.splitlines() if '"type":"compare"' in l]
        assert status == 1 and verdict, "compare: %s %s" % (out, err)
        expected = expected_of(capture)
        expected.update(expected_of(edited, "data-b-"))
        for key in ("differences", "missing", "extra", "changed", "drift"):
            expected["data-" + key] = int(re.search('"%s":(\\d+)' % key, verdict[0]).group(1))
        assert expected["data-differences"] > 0
        for key in ("missing", "extra", "changed", "drift"):
            assert expected["data-" + key] > 0, "the edit made no %s: %s" % (key, verdict[0])
        check_page(browser, page, expected, work)

    def more_differences_than_compare_prints():
        # The capture against its header and first event: every other event is missing, more
        # than the 20 that compare prints as text, and the page marks each one.
        with open(capture, encoding="utf-8") as f:
            lines = f.read().splitlines()
        events = [i for i, l in enumerate(lines) if l and not l.startswith("#")]
        first = os.path.join(work, "first.txt")
        with open(first, "w", encoding="utf-8") as f:
            f.write("\n".join(lines[:events[0] + 1]) + "\n")
        page = os.path.join(work, "first.html")
        status, out, err = tpctl(tpctl_path, "plot", capture, first, "-o", page)
        assert status == 0, "tpctl plot exited %d: %s" % (status, err)
        missing = len(events) - 1
        assert missing > 20, "the capture has %d events" % len(events)
        expected = expected_of(capture)
        expected.update(expected_of(first, "data-b-"))
        expected.update({"data-differences": missing, "data-missing": missing, "data-extra": 0})
        check_page(browser, page, expected, work)

    def big_capture():
        big = os.path.join(work, "big.txt")
        subprocess.run([sys.executable, os.path.join(HERE, "make_capture.py"), big], check=True)
        page = os.path.join(work, "big.html")
        status, out, err = tpctl(tpctl_path, "plot", big, "-o", page)
        assert status == 0, "tpctl plot exited %d: %s" % (status, err)
        attrs = check_page(browser, page, expected_of(big), work)
        print("100000 events: the page drew in %s ms, ready %s ms after it started loading" %
              (attrs.get("data-draw-ms"), attrs.get("data-load-ms")))

    case("the shared capture", one_capture)
    case("the shared capture against an edited copy", against_edited_copy)
    case("more differences than compare prints as text", more_differences_than_compare_prints)
    case("a capture of 100000 events", big_capture)
    if failures == 0:
        shutil.rmtree(work, ignore_errors=True)
    else:
        print("pages and screenshots kept in " + work)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
