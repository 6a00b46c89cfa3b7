#!/usr/bin/env bash
# Prints the hash of a frozen AIDL API version folder, computed as the Android build computes
# it when it freezes a version:
#
#   cd <version folder>
#   { find ./ -name "*.aidl" -print0 | LC_ALL=C sort -z | xargs -0 sha1sum && echo <latest>; } \
#       | sha1sum
#
# where <latest> is "latest-version" for version 1 and N-1 for a version N > 1.
#
# Usage: hash.sh [--check] <aidl_api/<module>/<N>>
#   --check  compare with the last line of <folder>/.hash (only the last line of a .hash file
#            counts) and exit 1 on a mismatch.
set -euo pipefail

usage() {
    echo "usage: $0 [--check] <version folder, e.g. aidl/aidl_api/vendor.zelvo.hardware.tp/1>" >&2
    exit 2
}

check=0
if [[ ${1-} == --check ]]; then
    check=1
    shift
fi
[[ $# -eq 1 ]] || usage
dir=${1%/}
[[ -d $dir ]] || { echo "$0: $dir: not a folder" >&2; exit 2; }

version=$(basename -- "$dir")
if [[ ! $version =~ ^[1-9][0-9]*$ ]]; then
    echo "$0: $dir: a frozen version folder is named by its version number (1, 2, ...)" >&2
    exit 2
fi
if ((version == 1)); then
    latest=latest-version
else
    latest=$((version - 1))
fi

if [[ -z $(cd -- "$dir" && find ./ -name "*.aidl" -print -quit) ]]; then
    echo "$0: $dir: no .aidl files" >&2
    exit 2
fi

hash=$(
    cd -- "$dir"
    { find ./ -name "*.aidl" -print0 | LC_ALL=C sort -z | xargs -0 sha1sum && echo "$latest"; } \
        | sha1sum | cut -d " " -f 1
)

if ((check == 0)); then
    echo "$hash"
    exit 0
fi

if [[ ! -f $dir/.hash ]]; then
    echo "$0: $dir/.hash is missing (expected $hash)" >&2
    exit 1
fi
recorded=$(tail -n 1 -- "$dir/.hash" | tr -d '[:space:]')
if [[ $recorded != "$hash" ]]; then
    echo "$0: $dir: hash mismatch: .hash says '${recorded}', the files hash to $hash" >&2
    echo "$0: a frozen version must not change; put changes in a new version instead" >&2
    exit 1
fi
echo "$dir: hash $hash matches .hash"
