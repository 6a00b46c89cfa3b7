#!/usr/bin/env bash
# Interface drift check. Fails, with a diff, when any of these disagree:
#
#  1. the host stand-ins in host/include/aidl/vendor/zelvo/hardware/tp/ and the NDK headers that
#     Debian's aidl generates from aidl/vendor/zelvo/hardware/tp/*.aidl: for each interface the
#     pure virtual methods (names, parameter types and names, order), for each parcelable its
#     fields (types, names, order), and the interface version constant;
#  2. the frozen API: current/ must equal the latest version (less .hash), each version's .hash
#     must be the hash of its files, and current/ must be the dump of the sources.
#
# Debian's aidl (release 10) does not know @VintfStability, so the sources are compiled from a
# copy without it. What that compiler emits and the stand-ins do not declare is left out of the
# comparison: getInterfaceVersion/getInterfaceHash, the static helpers, the Default classes, the
# namespace qualification of our own types, and its naming of the parcelable class without the
# leading I (TPIntString for ITPIntString).
#
# Usage: check_interface.sh     (needs aidl: apt-get install aidl)
#        TP_CHECK_KEEP=1 keeps the temporary folder with what was compared.
set -euo pipefail

here=$(cd -- "$(dirname -- "${BASH_SOURCE[0]}")" && pwd)
root=$(cd -- "$here/../.." && pwd)
pkg_dir=vendor/zelvo/hardware/tp
src=$root/aidl/$pkg_dir
standins=$root/host/include/aidl/$pkg_dir
api=$root/aidl/aidl_api/vendor.zelvo.hardware.tp

command -v aidl >/dev/null || { echo "$0: needs Debian's aidl (apt-get install aidl)" >&2; exit 2; }

tmp=$(mktemp -d)
trap 'rm -rf -- "$tmp"' EXIT
if [[ -n ${TP_CHECK_KEEP-} ]]; then # keep the generated headers and lists, for debugging
    trap - EXIT
    echo "keeping $tmp" >&2
fi

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# The text between "class <name>" and the closing "};" at the start of a line.
class_body() {
    awk -v cls="$2" '
        !inside && ($0 ~ ("^class " cls "[[:space:]]*[:{]") || $0 == "class " cls) { inside = 1; next }
        inside && /^};/ { exit }
        inside { print }
    ' "$1"
}

# One line per pure virtual method of class $2 in header $1, wrapped declarations joined and
# whitespace normalised.
methods() {
    class_body "$1" "$2" | tr '\n' ' ' | tr ';' '\n' | sed -E '
        s/[[:space:]]+/ /g; s/^ //; s/ $//
        /^virtual .* = 0$/!d
        s/^virtual //; s/ = 0$//
        s/::aidl::vendor::zelvo::hardware::tp:://g
        s/([(<]) /\1/g; s/ ([)>,])/\1/g
        / (getInterfaceVersion|getInterfaceHash)\(/d
    '
}

# One line per data member of class $2 in header $1, "type name", default values dropped.
fields() {
    class_body "$1" "$2" \
        | grep -E '^[[:space:]]*[A-Za-z_][A-Za-z0-9_:<>, ]*[[:space:]*&]+[A-Za-z_][A-Za-z0-9_]*[[:space:]]*(=[^;]*)?;[[:space:]]*$' \
        | grep -Ev '^[[:space:]]*(static|return|typedef|using|friend)[[:space:]]' \
        | sed -E 's/[[:space:]]*=[^;]*;/;/; s/[[:space:]]+/ /g; s/^ //; s/ ?;.*$//'
}

# What the old compiler calls ITPIntString.
old_names() {
    sed -E 's/(^|[^A-Za-z0-9_])TPIntString([^A-Za-z0-9_]|$)/\1ITPIntString\2/g'
}

compare() { # <what> <expected file> <actual file>
    if ! diff -u --label "generated from aidl/$pkg_dir ($1)" --label "host stand-in ($1)" \
        "$2" "$3" >"$tmp/diff"; then
        fail "$1 differs between the .aidl sources and the host stand-in:"
        cat "$tmp/diff" >&2
    elif [[ ! -s $2 ]]; then
        fail "$1: found nothing to compare (the header layout changed?)"
    fi
}

# --- 1. generated headers against the stand-ins ------------------------------------------------

mkdir -p -- "$tmp/src/$pkg_dir" "$tmp/hdr" "$tmp/out"
for f in "$src"/*.aidl; do
    sed 's/@VintfStability//' -- "$f" >"$tmp/src/$pkg_dir/$(basename -- "$f")"
done
for f in "$tmp/src/$pkg_dir"/*.aidl; do
    aidl --lang=ndk --structured -v 1 -I "$tmp/src" -h "$tmp/hdr" -o "$tmp/out" "$f"
done
gen=$tmp/hdr/aidl/$pkg_dir

versions=$(find "$api" -mindepth 1 -maxdepth 1 -type d -regex '.*/[1-9][0-9]*' -printf '%f\n' | sort -n)
latest=$(tail -n 1 <<<"$versions")
[[ -n $latest ]] || fail "no frozen version under ${api#"$root"/}"

declared=()
for f in "$src"/*.aidl; do
    name=$(basename -- "$f" .aidl)
    declared+=("$name.h")
    standin=$standins/$name.h
    if [[ ! -f $standin ]]; then
        fail "aidl/$pkg_dir/$name.aidl has no host stand-in ${standin#"$root"/}"
        continue
    fi
    kind=$(grep -Eo '^[[:space:]]*(interface|parcelable)[[:space:]]' -- "$f" | head -n 1 | tr -d '[:space:]')
    case $kind in
    interface)
        methods "$gen/$name.h" "$name" | old_names >"$tmp/$name.gen"
        methods "$standin" "$name" >"$tmp/$name.host"
        compare "$name methods" "$tmp/$name.gen" "$tmp/$name.host"
        if ! grep -Eq "static const int32_t version = ${latest:-?};" -- "$standin"; then
            fail "${standin#"$root"/}: version is not the latest frozen version ${latest:-?}"
        fi
        ;;
    parcelable)
        fields "$gen/$name.h" "${name#I}" >"$tmp/$name.gen"
        fields "$standin" "$name" >"$tmp/$name.host"
        compare "$name fields" "$tmp/$name.gen" "$tmp/$name.host"
        ;;
    *)
        fail "aidl/$pkg_dir/$name.aidl: declares neither an interface nor a parcelable"
        ;;
    esac
done
for h in "$standins"/I*.h; do
    name=$(basename -- "$h")
    if [[ ! " ${declared[*]} " == *" $name "* ]]; then
        fail "${h#"$root"/} stands in for a type that aidl/$pkg_dir does not declare"
    fi
done

# --- 2. the frozen API ------------------------------------------------------------------------

if [[ -n $latest ]]; then
    if ! diff -ru -x .hash -- "$api/$latest" "$api/current" >"$tmp/diff"; then
        fail "current/ differs from the latest frozen version $latest:"
        cat "$tmp/diff" >&2
    fi
    for v in $versions; do
        "$here/hash.sh" --check "$api/$v" || fail "version $v: .hash does not match its files"
    done
fi

"$here/dump_api.sh" "$tmp/dump"
if ! diff -ru -- "$api/current" "$tmp/dump" >"$tmp/diff"; then
    fail "the .aidl sources changed since current/ was dumped (a frozen interface must not change):"
    cat "$tmp/diff" >&2
fi

if ((failures > 0)); then
    echo "check_interface: $failures problem(s)" >&2
    exit 1
fi
echo "check_interface: stand-ins match the interface; frozen API version $latest is consistent"
