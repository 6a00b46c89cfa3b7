#!/usr/bin/env bash
# One entry point for a fresh Debian machine:
#   tools/dev.sh demo   install what is missing, build, and run `tpctl demo`
#   tools/dev.sh test   install what is missing, then build and test with g++, and with clang++
#                       under ThreadSanitizer and under AddressSanitizer + UBSan; check the
#                       formatting, the Android.bp files and the interface package; run each
#                       benchmark once and the fuzzer for about a minute
set -euo pipefail

top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$top"
jobs=$(nproc)

# The step that runs now: named when it fails, since the build's output is mostly kept quiet.
current_step=""
step() {
    current_step=$1
    echo "== $1"
}
trap 'status=$?; if [ $status -ne 0 ] && [ -n "$current_step" ]; then
          echo "dev.sh: step failed: $current_step (exit status $status)" >&2; fi' EXIT

# quiet CMD...: runs CMD with its output held back, and shows all of it if CMD fails.
quiet() {
    local log status=0
    log=$(mktemp)
    "$@" >"$log" 2>&1 || status=$?
    [ $status -eq 0 ] || cat "$log" >&2
    rm -f "$log"
    return $status
}

packages=(cmake ninja-build g++ clang clang-format googletest libgtest-dev libgmock-dev
          libbenchmark-dev android-liblog-dev aidl blueprint-tools python3)

install_missing() {
    local missing=()
    for p in "${packages[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" ||
            missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    step "installing: ${missing[*]}"
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    quiet "${sudo[@]}" apt-get update -qq
    quiet env DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq "${missing[@]}"
}

# build DIR [cmake options...]
build() {
    local dir=$1 outer=$current_step
    shift
    current_step="configure $dir"
    quiet cmake -S . -B "$dir" -G Ninja "$@"
    current_step="build $dir"
    ninja -C "$dir" -j "$jobs"
    current_step=$outer
}

run_tests() {
    local dir=$1
    step "tests: $dir"
    ctest --test-dir "$dir" --output-on-failure -j "$jobs" --timeout 600
}

check_format() {
    step "clang-format"
    git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror
}

# Every Android.bp as bpfmt writes it (AOSP's upload hook refuses any other); bpfmt -d exits 0
# even when it prints a diff, so its output decides.
check_blueprint() {
    step "bpfmt"
    local diff
    diff=$(git ls-files --cached --others --exclude-standard '*Android.bp' | xargs -r bpfmt -d)
    [ -z "$diff" ] && return 0
    printf '%s\n' "$diff"
    echo "Android.bp files differ from bpfmt's layout: run bpfmt -w on them" >&2
    return 1
}

case "${1:-}" in
demo)
    install_missing
    current_step="configure build"
    quiet cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
    current_step="build tpctl"
    quiet ninja -C build -j "$jobs" tpctl
    current_step=""
    exec build/tools/tpctl/tpctl demo
    ;;
test)
    install_missing
    check_format
    check_blueprint
    step "interface package"
    tools/aidl/check_interface.sh
    tools/aidl/selftest.sh
    step "integration files"
    tools/check_integration.py
    tools/check_integration_selftest.py
    build build -DCMAKE_BUILD_TYPE=RelWithDebInfo
    run_tests build
    step "benchmarks, once each"
    TP_BENCH_QUICK=1 build/bench/tp_bench --table
    export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1"
    build build-tsan -DCMAKE_CXX_COMPILER=clang++ -DTP_SANITIZE=thread
    run_tests build-tsan
    export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1" UBSAN_OPTIONS="print_stacktrace=1"
    build build-asan -DCMAKE_CXX_COMPILER=clang++ -DTP_SANITIZE=address
    run_tests build-asan
    step "fuzzing, about a minute"
    build build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DTP_SANITIZE=address -DTP_BUILD_TESTS=OFF
    rm -rf build-fuzz/corpus && mkdir -p build-fuzz/corpus
    build-fuzz/fuzz/tp_touchscreen_fuzzer -max_total_time=60 -timeout=10 -rss_limit_mb=2048 \
        -artifact_prefix=build-fuzz/ build-fuzz/corpus fuzz/corpus
    ;;
*)
    echo "usage: tools/dev.sh demo|test" >&2
    exit 2
    ;;
esac
