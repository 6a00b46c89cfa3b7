#!/bin/sh
# skeleton_stack.sh TPCTL VTS MODULE FEED: the host stack over the skeleton module, its event
# nodes FIFOs: tpctl's commands and listen (with a record fed to each node), and the acceptance
# test, each with TP_HOST_MODULE naming the module.
set -eu
tpctl=$1
vts=$2
module=$3
feed=$4
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
mkdir "$dir/events" "$dir/sysfs"
for node in touch pen0 pen1 grip; do mkfifo "$dir/events/$node"; done
echo "skeleton,fifo" >"$dir/sysfs/chip_info"
: >"$dir/sysfs/glove_mode"
export TP_SKELETON_DIR="$dir/events" TP_SKELETON_SYSFS="$dir/sysfs" TP_HOST_MODULE="$module"

"$tpctl" chip-info -- glove on | tee "$dir/commands"
grep -qx 'chip-info: ok "skeleton,fifo"' "$dir/commands"
[ "$(cat "$dir/sysfs/glove_mode")" = 1 ]

# Each node has a reader once tpctl has opened the device: feed as soon as the first takes it.
(
    tries=0
    until "$feed" "$dir/events/touch" touch 7 2>/dev/null; do
        tries=$((tries + 1))
        [ "$tries" -lt 600 ] || exit 1
        sleep 0.05
    done
    "$feed" "$dir/events/pen0" pen 1 180 tip
    "$feed" "$dir/events/grip" grip 1 2 3
) &
"$tpctl" listen --duration 10 | tee "$dir/listen"
wait
grep -q 'touch  event=7 value=0' "$dir/listen"
grep -q 'pen    event=1 value=180 text="tip"' "$dir/listen"
grep -q 'grip   \[53\] 1 2 3 ' "$dir/listen"

"$vts" --irreversible
