#!/usr/bin/env bash
# Self-test of hash.sh and check_interface.sh. Works on copies of aidl/, tools/aidl/ and the
# stand-ins in a temporary folder; the work tree is never touched.
#
# Usage: selftest.sh
set -euo pipefail

here=$(cd -- "$(dirname -- "${BASH_SOURCE[0]}")" && pwd)
root=$(cd -- "$here/../.." && pwd)
api_rel=aidl/aidl_api/vendor.zelvo.hardware.tp
standin_rel=host/include/aidl/vendor/zelvo/hardware/tp

tmp=$(mktemp -d)
trap 'rm -rf -- "$tmp"' EXIT

passed=0
failed=0
ok() {
    echo "ok: $1"
    passed=$((passed + 1))
}
not_ok() {
    echo "FAILED: $1"
    failed=$((failed + 1))
}

# A fresh copy of what the tools read, in $tmp/tree.
fresh_tree() {
    rm -rf -- "$tmp/tree"
    mkdir -p -- "$tmp/tree/tools" "$tmp/tree/$standin_rel"
    cp -r -- "$root/aidl" "$tmp/tree/aidl"
    cp -r -- "$root/tools/aidl" "$tmp/tree/tools/aidl"
    cp -- "$root/$standin_rel"/*.h "$tmp/tree/$standin_rel/"
}

# --- hash.sh ------------------------------------------------------------------------------------

committed=$(tail -n 1 -- "$root/$api_rel/1/.hash")

fresh_tree
v1=$tmp/tree/$api_rel/1
if [[ $("$here/hash.sh" "$v1") == "$committed" ]]; then
    ok "hash.sh reproduces the committed hash of version 1"
else
    not_ok "hash.sh reproduces the committed hash of version 1"
fi

# Each change must change the hash (and make --check fail); the last ones must not.
hash_cases=(
    "edit a file|sed -i 's/int value/int val/' '$v1/vendor/zelvo/hardware/tp/ITPCallback.aidl'|changes"
    "add a file|cp '$v1/vendor/zelvo/hardware/tp/ITPCallback.aidl' '$v1/vendor/zelvo/hardware/tp/IExtra.aidl'|changes"
    "rename a file|mv '$v1/vendor/zelvo/hardware/tp/ITPCallback.aidl' '$v1/vendor/zelvo/hardware/tp/ITPCallback2.aidl'|changes"
    "add a file that is not .aidl|echo notes >'$v1/vendor/zelvo/hardware/tp/README'|keeps"
    "older lines in .hash|{ echo 0000000000000000000000000000000000000000; cat '$v1/.hash'; } >'$v1/.hash.new' && mv '$v1/.hash.new' '$v1/.hash'|keeps"
)
for c in "${hash_cases[@]}"; do
    IFS='|' read -r what change expect <<<"$c"
    fresh_tree
    eval "$change"
    now=$("$here/hash.sh" "$v1")
    if "$here/hash.sh" --check "$v1" >/dev/null 2>"$tmp/err"; then checked=keeps; else checked=changes; fi
    if [[ $expect == changes && $now != "$committed" && $checked == changes ]] \
        && grep -q 'hash mismatch' "$tmp/err"; then
        ok "hash: $what changes the hash and fails --check"
    elif [[ $expect == keeps && $now == "$committed" && $checked == keeps ]]; then
        ok "hash: $what keeps the hash"
    else
        not_ok "hash: $what (hash $now, --check $checked, expected $expect)"
    fi
done

# The version number is part of the hash: the same files frozen as version 2 hash differently.
fresh_tree
cp -r -- "$v1" "$tmp/tree/$api_rel/2"
if [[ $("$here/hash.sh" "$tmp/tree/$api_rel/2") != "$committed" ]]; then
    ok "hash: the same files as version 2 hash differently"
else
    not_ok "hash: the same files as version 2 hash differently"
fi

# --- check_interface.sh -------------------------------------------------------------------------

fresh_tree
if "$tmp/tree/tools/aidl/check_interface.sh" >"$tmp/out" 2>&1; then
    ok "check_interface passes on the work tree's files"
else
    not_ok "check_interface passes on the work tree's files"
    cat "$tmp/out"
fi

s=$tmp/tree/$standin_rel
a=$tmp/tree/aidl/vendor/zelvo/hardware/tp
c=$tmp/tree/$api_rel/current/vendor/zelvo/hardware/tp
# what | change | a word that the failure report must contain
check_cases=(
    "stand-in parameter renamed|sed -i 's/in_winYEnd/in_winYEndPos/' '$s/ITouchscreen.h'|ITouchscreen methods"
    "stand-in parameter type changed|sed -i 's/int32_t in_gesture/bool in_gesture/' '$s/ITouchscreen.h'|ITouchscreen methods"
    "stand-in methods reordered|sed -i '/hwTsSnrTest/d; s#^\\( *\\)\\(virtual ::ndk::ScopedAStatus hwSetFeatureConfig\\)#\\1virtual ::ndk::ScopedAStatus hwTsSnrTest(int32_t* _aidl_return) = 0;\\n\\1\\2#' '$s/ITouchscreen.h'|ITouchscreen methods"
    "stand-in callback method missing|sed -i '/onPenFrepEvent/,/;/d' '$s/ITPCallback.h'|ITPCallback methods"
    "stand-in callback wrongly const|sed -i 's/onGripData(const std::vector<int32_t>& in_data)/onGripData(std::vector<int32_t>\\& in_data)/' '$s/ITPGripCallback.h'|ITPGripCallback methods"
    "stand-in parcelable field type changed|sed -i 's/int32_t intValue/int64_t intValue/' '$s/ITPIntString.h'|ITPIntString fields"
    "stand-in parcelable fields swapped|sed -i 's/int32_t intValue = 0;/std::string strValue;/; t; s/std::string strValue;/int32_t intValue = 0;/' '$s/ITPIntString.h'|ITPIntString fields"
    "stand-in version changed|sed -i 's/version = 1;/version = 2;/' '$s/ITPCallback.h'|latest frozen version"
    "source method added without a new version|sed -i 's/^    int hwTsSnrTest();/&\\n    int hwTsNewMethod();/' '$a/ITouchscreen.aidl'|sources changed"
    "current/ edited alone|sed -i 's/int event/int ev/' '$c/ITPCallback.aidl'|differs from the latest frozen version"
    "frozen version edited|sed -i 's/int event/int ev/' '$c/ITPCallback.aidl' '$tmp/tree/$api_rel/1/vendor/zelvo/hardware/tp/ITPCallback.aidl'|.hash does not match"
)
for cc in "${check_cases[@]}"; do
    IFS='|' read -r what change expect <<<"$cc"
    fresh_tree
    eval "$change"
    if "$tmp/tree/tools/aidl/check_interface.sh" >"$tmp/out" 2>&1; then
        not_ok "check_interface fails on: $what (it passed)"
    elif grep -qF -- "$expect" "$tmp/out"; then
        ok "check_interface fails on: $what"
    else
        not_ok "check_interface fails on: $what (report lacks '$expect')"
        cat "$tmp/out"
    fi
done

echo "aidl tools: $passed passed, $failed failed"
((failed == 0))
