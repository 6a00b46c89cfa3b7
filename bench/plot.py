#!/usr/bin/env python3
"""tpctl plot's benchmark: a capture of 100000 events (tests/tpctl/make_capture.py), how long
tpctl takes to write its page, the page's size, and how soon headless chromium has it loaded and
drawn (the page's own data-load-ms and data-draw-ms, and the browser's whole run). Figures
only: nothing is timed against a limit.

usage: bench/plot.py [TPCTL, default build/tpctl/tpctl]
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(TOP, "tests", "tpctl"))
import plot_browser_test as browser_test  # noqa: E402


def main():
    tpctl = sys.argv[1] if len(sys.argv) > 1 else os.path.join(TOP, "build/tpctl/tpctl")
    chromium = browser_test.find_chromium()
    if chromium is None:
        print("plot benchmark: no chromium (install Debian's chromium, or set CHROMIUM)")
        return 1
    work = tempfile.mkdtemp(prefix="plot-bench-")
    try:
        capture = os.path.join(work, "big.txt")
        page = os.path.join(work, "big.html")
        subprocess.run([sys.executable, os.path.join(TOP, "tests/tpctl/make_capture.py"),
                        capture], check=True)
        start = time.monotonic()
        subprocess.run([tpctl, "plot", capture, "-o", page], check=True,
                       stdout=subprocess.DEVNULL)
        written = time.monotonic() - start
        browser = browser_test.Browser(chromium, work)
        start = time.monotonic()
        dom, _ = browser.run(page, "--dump-dom")
        loaded = time.monotonic() - start
        attrs = browser_test.body_attributes(dom)
        if attrs.get("data-ready") != "1" or attrs.get("data-errors"):
            print("plot benchmark: the page did not load: %s" % attrs)
            return 1
        print("%-52s %s" % ("plot benchmark: 100000 events", "figure"))
        print("%-52s %.2f s" % ("tpctl plot writes the page", written))
        print("%-52s %.1f MB" % ("the page", os.path.getsize(page) / 1e6))
        print("%-52s %s ms" % ("page loaded and drawn (from its start)", attrs["data-load-ms"]))
        print("%-52s %s ms" % ("of it, the first drawing of the lanes", attrs["data-draw-ms"]))
        print("%-52s %.2f s" % ("headless chromium's whole run (start, load, DOM)", loaded))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
