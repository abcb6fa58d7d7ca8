#!/bin/bash
# Every drive of the scenario is seen by the guest kernel, once, and no other drive is there.
source "$VM_REPO/tests/vm/lib/checklib.sh"
load_scenario || { fail "scenario does not load"; exit 1; }

expected=0
for id in "${DRIVE_IDS[@]}"; do
  n=$(view_find "$id" | wc -l)
  want=1; [ "$(drive_kind "$id")" = scsi_debug ] && want=$(drive_get "$id" count)
  expected=$((expected + want))
  if [ "$n" -eq "$want" ]; then
    pass "$id ($(drive_kind "$id")) is present: $(view_find "$id" | cut -f2,3 | tr '\t\n' '  ')"
  else
    fail "$id ($(drive_kind "$id")): the kernel shows $n matching device(s), expected $want"
  fi
done
expect "devices the kernel shows (SCSI generic nodes and NVMe controllers)" "${#VIEW[@]}" "$expected"
