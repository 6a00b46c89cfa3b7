#!/usr/bin/env bash
# Builds and runs every benchmark of the service, then prints the table of figures beside their
# baselines. TP_BENCH_QUICK=1 runs each once with a minimal repetition (CI: nothing is timed
# against a limit). Usage: bench/run.sh [build dir, default build] [tp_bench arguments...]
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
dir=${1:-build}
shift || true
cd "$top"
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
ninja -C "$dir" tp_bench >/dev/null
exec "$dir/bench/tp_bench" --table "$@"
