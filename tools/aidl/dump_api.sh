#!/usr/bin/env bash
# Writes the API dump of the interface sources in aidl/ to <out>, laid out and formatted as the
# Android build writes aidl_api/vendor.zelvo.hardware.tp/current: one file per type under
# vendor/zelvo/hardware/tp/, the snapshot banner, fully qualified type names, two-space indent,
# @VintfStability kept.
#
# The Android build's `m vendor.zelvo.hardware.tp-update-api` is the reference. This script
# stands in for it where there is no Android tree: it runs Debian's aidl --dumpapi (which
# predates @VintfStability, so the annotation is taken out before and put back after), then
# adds the banner. It covers what our interface uses (interfaces, a structured parcelable,
# @nullable); a type that uses something newer makes the old compiler fail here.
#
# Usage: dump_api.sh <out folder>   (the folder must not exist or be empty)
set -euo pipefail

root=$(cd -- "$(dirname -- "${BASH_SOURCE[0]}")/../.." && pwd)
src=$root/aidl
pkg_dir=vendor/zelvo/hardware/tp

[[ $# -eq 1 ]] || { echo "usage: $0 <out folder>" >&2; exit 2; }
out=$1
if [[ -e $out && -n $(ls -A -- "$out") ]]; then
    echo "$0: $out is not empty" >&2
    exit 2
fi
command -v aidl >/dev/null || { echo "$0: needs Debian's aidl (apt-get install aidl)" >&2; exit 2; }

tmp=$(mktemp -d)
trap 'rm -rf -- "$tmp"' EXIT

mkdir -p -- "$tmp/src/$pkg_dir" "$tmp/dump"
vintf=()
for f in "$src/$pkg_dir"/*.aidl; do
    name=$(basename -- "$f")
    if grep -q '@VintfStability' -- "$f"; then
        vintf+=("$name")
    fi
    sed 's/@VintfStability//' -- "$f" >"$tmp/src/$pkg_dir/$name"
done
aidl --dumpapi --out="$tmp/dump" -I "$tmp/src" "$tmp/src/$pkg_dir"/*.aidl

banner() {
    local rule
    rule=$(printf '/%.0s' {1..79})
    printf '%s\n' "$rule"
    printf '%-77s//\n' '// THIS FILE IS IMMUTABLE. DO NOT EDIT IN ANY CASE.'
    printf '%s\n' "$rule"
    cat <<'BANNER'

// This file is a snapshot of an AIDL file. Do not edit it manually. There are
// two cases:
// 1). this is a frozen version file - do not edit this in any case.
// 2). this is a 'current' file. If you make a backwards compatible change to
//     the interface (from the latest frozen version), the build system will
//     prompt you to update this file with `m <name>-update-api`.
//
// You must not make a backward incompatible change to any AIDL file built
// with the aidl_interface module type with versions property set. The module
// type is used to build AIDL files in a way that they can be used across
// independently updatable components of the system. If a device is shipped
// with such a backward incompatible change, it has a high risk of breaking
// later when a module using the interface is updated, e.g., Mainline modules.

BANNER
}

mkdir -p -- "$out/$pkg_dir"
for f in "$tmp/dump/$pkg_dir"/*.aidl; do
    name=$(basename -- "$f")
    annotate=0
    for v in "${vintf[@]}"; do
        [[ $v == "$name" ]] && annotate=1
    done
    {
        banner
        if ((annotate)); then
            # The type's declaration is the first line that starts with its kind.
            awk '!done && /^(interface|parcelable|enum|union) / { print "@VintfStability"; done = 1 } { print }' "$f"
        else
            cat -- "$f"
        fi
    } >"$out/$pkg_dir/$name"
done
