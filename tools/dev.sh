#!/usr/bin/env bash
# One entry point for a fresh Debian machine:
#   tools/dev.sh demo   install what is missing, build, and run `tpctl demo`
#   tools/dev.sh test   install what is missing, then build and test with g++, with clang++
#                       under ThreadSanitizer and under AddressSanitizer + UBSan, and with
#                       clang++ -stdlib=libc++ (Android's C++ library; Debian's is older than
#                       Android 15's, so what builds with it builds there; GoogleTest is built
#                       from Debian's sources for it, and the benchmarks are compiled but not
#                       linked, as Debian's Google Benchmark is built for libstdc++ only); check
#                       the formatting, the Android.bp files and the interface package; run each
#                       benchmark once and the operation sequence fuzzer for about a minute; as
#                       root, run the tpctl tests from a copy in a folder of mode 0700; end with a
#                       table of the steps, each failure with its output's file (build-logs/)
#                       and the command that runs it again, and one line "N passed, M failed"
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

packages=(cmake ninja-build g++ clang clang-format libc++-dev libc++abi-dev googletest
          libgtest-dev libgmock-dev libbenchmark-dev android-liblog-dev aidl blueprint-tools
          python3 chromium)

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

# The steps of `test`: each runs even when one before it failed, so that the table at the end is
# complete, except what needs a build that failed. Every test of a build's ctest counts once, and
# so does every other step (a build among them). A step's output goes to its own file in
# build-logs/, and the terminal shows only the step and its outcome; the verdict at the end names
# what failed, with the file that has its output and a command that runs it again.
logs=build-logs
passed=0
failed=0
rows=()
failures=()
last_ok=0

# log_of NAME: the file that holds the output of step NAME.
log_of() {
    local file=${1//[^A-Za-z0-9.+-]/-}
    while [[ $file == *--* ]]; do file=${file//--/-}; done
    echo "$logs/$file.log"
}

# row NAME OUTCOME: one line of the table at the end, and the step's outcome on the terminal.
row() {
    rows+=("$(printf '%-32s %s' "$1" "$2")")
    echo "$2"
    current_step=""
}

# check NAME CMD...: runs CMD as one step, counted as one; $rerun, if set, is what runs it again.
check() {
    local name=$1 log
    shift
    log=$(log_of "$name")
    begin "$name"
    if "$@" >"$log" 2>&1; then
        last_ok=1
        passed=$((passed + 1))
        row "$name" passed
    else
        last_ok=0
        failed=$((failed + 1))
        row "$name" "failed (output: $log)"
        failures+=("$name: failed" "    output: $log")
        [ -z "${rerun:-}" ] || failures+=("    again:  $rerun")
    fi
    rerun=""
}

skip() {
    begin "$1"
    row "$1" "skipped: $2"
}

# begin NAME: names a step of `test` on the terminal; its outcome follows on the same line.
begin() {
    current_step=$1
    printf '== %-32s ' "$1"
}

# The sanitizer options that a build's tests run with here, for a command that runs one again.
test_env() {
    case $1 in
    build-tsan) echo "TSAN_OPTIONS='$TSAN_OPTIONS' " ;;
    build-asan) echo "ASAN_OPTIONS='$ASAN_OPTIONS' UBSAN_OPTIONS='$UBSAN_OPTIONS' " ;;
    esac
}

# run_tests DIR [CTEST OPTIONS...]: DIR's ctest, each of its tests counted, each failed one named
# with the command that runs it alone.
run_tests() {
    local dir=$1 name="tests: $1" log status=0 summary test
    shift
    log=$(log_of "$name")
    begin "$name"
    ctest --test-dir "$dir" --output-on-failure -j "$jobs" --timeout 600 --no-tests=error "$@" \
        >"$log" 2>&1 || status=$?
    summary=$(grep -Eo '[0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1 || true)
    if [[ $summary =~ ^([0-9]+)\ tests?\ failed\ out\ of\ ([0-9]+)$ ]]; then
        local bad=${BASH_REMATCH[1]} total=${BASH_REMATCH[2]}
        passed=$((passed + total - bad))
        failed=$((failed + bad))
        if [ "$status" -ne 0 ] && [ "$bad" -eq 0 ]; then
            # ctest failed, but none of its tests did.
            failed=$((failed + 1))
            row "$name" "$((total - bad)) passed, ctest failed (exit status $status; output: $log)"
            failures+=("$name: ctest failed (exit status $status)" "    output: $log")
        elif [ "$bad" -eq 0 ]; then
            row "$name" "$total passed"
        else
            row "$name" "$((total - bad)) passed, $bad failed (output: $log)"
            # ctest lists them as "  41 - Suite.Test (Failed)" after "The following tests FAILED:".
            while IFS= read -r test; do
                local id=${test% (*}
                local pattern
                pattern=$(printf '%s' "$id" | sed 's/[][\.*^$+?(){}|]/\\&/g')
                failures+=("$name: $test"
                    "    output: $log"
                    "    again:  $(test_env "$dir")ctest --test-dir $dir -R '^$pattern\$' --output-on-failure")
            done < <(sed -n '/^The following tests FAILED:/,$p' "$log" |
                sed -nE 's/^[[:space:]]+[0-9]+ - (.+ \([^)]*\))$/\1/p')
        fi
    else
        failed=$((failed + 1))
        row "$name" "failed: ctest ran no tests (exit status $status; output: $log)"
        failures+=("$name: ctest ran no tests (exit status $status)" "    output: $log")
    fi
}

# build DIR [cmake options...]
build() {
    local dir=$1
    shift
    cmake -S . -B "$dir" -G Ninja "$@" && ninja -C "$dir" -j "$jobs"
}

# build_and_test DIR [cmake options...]: sets built to whether DIR built.
built=0
build_and_test() {
    rerun="ninja -C $1"
    check "build $1" build "$@"
    built=$last_ok
    if [ $built -eq 1 ]; then
        run_tests "$1"
    else
        skip "tests: $1" "its build failed"
    fi
}

# The tpctl suite from a copy of the working tree in a folder that only its owner can enter, as a
# clone in root's home folder is: a test that runs tpctl as another user must not need that user
# to reach the build tree. Only root can run a test as another user.
private_dir=""
tpctl_from_private_folder() {
    private_dir=$(mktemp -d) || return 1 # mode 0700
    chmod 0700 "$private_dir"
    mkdir "$private_dir/src" &&
        git ls-files -z --cached --others --exclude-standard |
        tar --null -T - --ignore-failed-read -cf - | tar -xf - -C "$private_dir/src" &&
        cmake -S "$private_dir/src" -B "$private_dir/src/build" -G Ninja \
            -DCMAKE_BUILD_TYPE=RelWithDebInfo &&
        ninja -C "$private_dir/src/build" -j "$jobs" tp_tpctl_tests || return 1
    local suites
    suites=$("$private_dir/src/build/tests/tpctl/tp_tpctl_tests" --gtest_list_tests |
        sed -n 's/^\([A-Za-z0-9_]*\)\.$/\1/p' | paste -sd '|')
    [ -n "$suites" ] &&
        ctest --test-dir "$private_dir/src/build" --output-on-failure -j "$jobs" --timeout 600 \
            --no-tests=error -R "^($suites)\."
}
remove_private_dir() {
    [ -z "$private_dir" ] || rm -rf "$private_dir"
    private_dir=""
}

fuzz() {
    rm -rf build-fuzz/corpus && mkdir -p build-fuzz/corpus &&
        build-fuzz/fuzz/tp_operation_sequence_fuzzer -max_total_time=60 -timeout=10 \
            -rss_limit_mb=2048 -artifact_prefix=build-fuzz/ build-fuzz/corpus fuzz/corpus
}

check_format() {
    git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror
}

# Every Android.bp as bpfmt writes it (AOSP's upload hook refuses any other); bpfmt -d exits 0
# even when it prints a diff, so its output decides.
check_blueprint() {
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
    exec build/tpctl/tpctl demo
    ;;
test)
    install_missing
    rm -rf "$logs" && mkdir -p "$logs"
    echo "each step's output: $logs/"
    check "clang-format" check_format
    check "bpfmt" check_blueprint
    check "interface package" tools/aidl/check_interface.sh
    check "interface tools self-test" tools/aidl/selftest.sh
    check "integration files" tools/check_integration.py
    check "integration check self-test" tools/check_integration_selftest.py
    build_and_test build -DCMAKE_BUILD_TYPE=RelWithDebInfo
    if [ $built -eq 1 ]; then
        rerun="TP_BENCH_QUICK=1 build/bench/tp_bench --table"
        check "benchmarks, once each" env TP_BENCH_QUICK=1 build/bench/tp_bench --table
    else
        skip "benchmarks, once each" "its build failed"
    fi
    # tpctl plot's page of 100000 events in headless chromium: figures, no limit.
    if [ $built -eq 1 ]; then
        rerun="bench/plot.py"
        check "plot benchmark" bench/plot.py
    else
        skip "plot benchmark" "its build failed"
    fi
    if [ "$(id -u)" -eq 0 ]; then
        trap 'remove_private_dir; exit 130' INT TERM
        check "tpctl tests from a 0700 folder" tpctl_from_private_folder
        remove_private_dir
        trap - INT TERM
    else
        skip "tpctl tests from a 0700 folder" "only root runs a test as another user"
    fi
    export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1"
    build_and_test build-tsan -DCMAKE_CXX_COMPILER=clang++ -DTP_SANITIZE=thread
    export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1" UBSAN_OPTIONS="print_stacktrace=1"
    build_and_test build-asan -DCMAKE_CXX_COMPILER=clang++ -DTP_SANITIZE=address
    # No sanitizer here: the leg is about what the C++ library offers, which the builds above
    # already run under the sanitizers.
    build_and_test build-libcxx -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
        -DTP_LIBCXX=ON
    rerun="ninja -C build-fuzz"
    check "build build-fuzz" build build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DTP_SANITIZE=address \
        -DTP_BUILD_TESTS=OFF
    if [ $last_ok -eq 1 ]; then
        check "fuzzing, about a minute" fuzz
    else
        skip "fuzzing, about a minute" "its build failed"
    fi

    echo "== summary"
    printf '%s\n' "${rows[@]}"
    if [ ${#failures[@]} -gt 0 ]; then
        echo "== what failed, with its output and what runs it again"
        printf '%s\n' "${failures[@]}"
    fi
    echo "$passed passed, $failed failed"
    [ $failed -eq 0 ]
    ;;
*)
    echo "usage: tools/dev.sh demo|test" >&2
    exit 2
    ;;
esac
