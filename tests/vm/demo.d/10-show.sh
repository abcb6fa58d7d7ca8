#!/bin/bash
# What a user of the first scenario's machine sees: the drives as the general tools list them,
# then quillon's own listing and screens, run as a user would run them.
source "$VM_REPO/tests/vm/lib/checklib.sh"
load_scenario || { fail "scenario does not load"; exit 1; }

show() {
  echo
  echo "\$ $*"
  timeout -k 5 "$VM_RUN_TIMEOUT" "$@" 2>&1
  local rc=$?
  [ "$rc" -eq 0 ] || echo "[exit status $rc]"
}
quillon() { show "$VM_QUILLON" "$@"; }

echo "===== the drives of this machine, as the general tools see them"
show nvme list
show lsblk -d -o NAME,TYPE,SIZE,VENDOR,MODEL,SERIAL,REV
for id in "${DRIVE_IDS[@]}"; do
  [ "$(drive_kind "$id")" = sata ] && { show smartctl -i "$(drive_block "$id")"; break; }
done

echo
echo "===== quillon"
if [ ! -x "$VM_QUILLON" ]; then
  echo "no quillon binary at $VM_QUILLON: build the tree first (./scripts/build.sh)"
  fail "no quillon binary"
  exit 0
fi
# Every drive quillon finds, with the index, serial number and path that select it.
quillon -drive_list
# The Drive Information screen of the first drive (quillon with a drive selected and no feature).
quillon -drive_index 0
# The same list as a CSV file, for scripts.
show "$VM_QUILLON" -drive_list "$TMPDIR/drive-list.csv" > /dev/null
show cat "$TMPDIR/drive-list.csv"
if [ -s "$TMPDIR/drive-list.csv" ]; then pass "demonstration shown"; else fail "quillon wrote no drive list file"; fi
