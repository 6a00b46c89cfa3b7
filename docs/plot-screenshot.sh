#!/usr/bin/env bash
# Makes docs/tpctl-plot.png, README's picture of `tpctl plot`: the page of the shared capture
# (tests/tpctl/data/builtin-over-android-binder.txt) as headless chromium draws it.
# Usage: docs/plot-screenshot.sh [build dir, default build]
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
dir=${1:-build}
cd "$top"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ninja -C "$dir" tpctl >/dev/null
# From the top, so that the page names the capture by its path in the repository.
"$dir/tpctl/tpctl" plot tests/tpctl/data/builtin-over-android-binder.txt \
    -o "$work/capture.html" >/dev/null
sandbox=()
[ "$(id -u)" -ne 0 ] || sandbox=(--no-sandbox)
"${CHROMIUM:-chromium}" --headless --disable-gpu --disable-quic --no-first-run \
    --disable-background-networking --disable-component-update --disable-sync \
    "${sandbox[@]}" --user-data-dir="$work/profile" --hide-scrollbars --window-size=1200,520 \
    --screenshot="$top/docs/tpctl-plot.png" "file://$work/capture.html" 2>/dev/null
echo "docs/tpctl-plot.png"
