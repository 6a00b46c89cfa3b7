#!/bin/sh
# skeleton_check.sh CHECKER MODULE FEED: runs the module check over the skeleton module, its
# event nodes FIFOs that a feeder writes a record to every half second, and wants every clause
# to hold with each wait's outputs checked.
set -eu
checker=$1
module=$2
feed=$3
dir=$(mktemp -d)
feeder=
trap '[ -n "$feeder" ] && kill "$feeder" 2>/dev/null; rm -rf "$dir"' EXIT
mkdir "$dir/events" "$dir/sysfs"
for node in touch pen0 pen1 grip; do mkfifo "$dir/events/$node"; done
echo "skeleton,fifo" >"$dir/sysfs/chip_info"
# Held open here, so that a record written between two of the checker's processes waits in the
# FIFO for the next one instead of being refused.
exec 3<>"$dir/events/touch" 4<>"$dir/events/pen0" 5<>"$dir/events/pen1" 6<>"$dir/events/grip"
(
    while :; do
        "$feed" "$dir/events/touch" touch 1
        "$feed" "$dir/events/pen0" pen 1 180 tip
        "$feed" "$dir/events/pen1" pen 2 60 eraser
        "$feed" "$dir/events/grip" grip 0 0 12 40 88 40 12 0 0 1
        sleep 0.5
    done
) &
feeder=$!
out=$(TP_SKELETON_DIR="$dir/events" TP_SKELETON_SYSFS="$dir/sysfs" "$checker" --json \
    --irreversible "$module")
echo "$out"
for clause in outputs-event outputs-pen-main outputs-pen-sub outputs-grip; do
    echo "$out" | grep -q "\"clause\":\"$clause\",.*\"ok\":true,\"checked\":true" || {
        echo "$clause was not checked"
        exit 1
    }
done
echo "$out" | tail -n 1 | grep -q '^{"type":"outcome",.*"ok":true'
