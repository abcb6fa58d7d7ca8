#!/bin/bash
# scsi_debug's error knobs, set here and put back: every command timed out (opts 4, every_nth 1)
# while quillon scans and while it identifies the disk, and a medium error on LBAs 0-63 (opts 2).
# The time-out proves a failure path: the scan must end within what one 5 s command time-out
# costs, with status 0, list every other drive with the rows of the fault-free list and the disk
# with its note; the log must show the host status of that disk's timed-out command; -identify
# of the disk must end 4. The medium error is only a guard: no quillon option reads that medium
# (the scan and identify send INQUIRY and READ CAPACITY), so it shows that the scan does not
# start reading it, nothing about how quillon handles a medium error.
source "$VM_REPO/tests/vm/faults.d/faultlib.bash"
baseline
sg=$(sdebug_path)
[ -n "$sg" ] || { fail "no scsi_debug disk in the kernel view"; exit 0; }
trap 'sdebug_knobs 0 0 2>/dev/null' EXIT
NOTE="Unable to communicate with the drive. Only basic information was queried."

# --- every command times out --------------------------------------------------------------------
sdebug_knobs 4 1 || { fail "cannot set scsi_debug opts/every_nth"; exit 0; }
log=$FILES/faults/sdebug-timeout.log; rm -f "$log"
timed faults/sdebug-timeout-list.txt -log faults/sdebug-timeout.log -drive_list
# The scan waits through the disk's command time-out once (5 s; allowed twice).
ended "scan while $sg times out every command" 0 "Completed successfully." 2
declare -A NOW=(); rows_of NOW "$QOUT"
same_rows "scan while $sg times out" BASE NOW "$sg"
IFS='|' read -r _ model _ fw note <<< "${NOW[$sg]:-||||}"
want model "$model" "$(drive_get sdebug product)"; want firmware "$fw" "$(drive_get sdebug fw)"; want note "$note" "$NOTE"
verdict "scan while $sg times out: $sg listed with its model, firmware and the note \"$NOTE\""
# The host status record of a command sent to that disk: among the records the scan writes from
# "Found $sg" up to the next drive it finds, "host status 03h" (the kernel's time-out) followed by
# the images of the command it belongs to.
hs=$(awk -v p="$sg" '
  $0 ~ ("FindPhysical: Found " p "$") { on = 1; next }
  on && /FindPhysical: (Found |Scanning NVME Drives)/ { on = 0 }
  on && /^\[/ { sub(/^\[[0-9:]+\] /, ""); print }' "$log" 2>/dev/null | grep -A1 -E '^ERROR +: CommandPath_SCSI\([0-9]+\): SendOpcodeCore: host status 03h$')
echo "--- $sg's records of that scan, the host status: ${hs//$'\n'/ | }"
if [[ $hs == *$'\n'*"LogCommand: Sent:" ]]; then pass "the log shows host status 03h (time-out) for the command sent to $sg, with its images"
else fail "the log shows no host status 03h among the records of $sg (the command sent to it timed out)"; fi

timed faults/sdebug-timeout-identify.txt -drive_path "$sg" -identify
ended "-identify on $sg while every command times out" 4 "Error: Could not communicate with drive." 2
sdebug_knobs 0 0

# The disk answers again once the knob is back.
timed faults/sdebug-after.txt -drive_list
ended "scan after the time-outs" 0 "Completed successfully."
declare -A AFTER=(); rows_of AFTER "$QOUT"
same_rows "scan after the time-outs" BASE AFTER

# --- a medium error on the first 64 LBAs (a guard) ------------------------------------------------
echo 0 > /sys/module/scsi_debug/parameters/medium_error_start
echo 64 > /sys/module/scsi_debug/parameters/medium_error_count
sdebug_knobs 2 0
blk=$(group_members sdebug | head -1 | cut -d' ' -f1)
if dd if="$blk" of=/dev/null bs=512 count=8 iflag=direct status=none 2>/dev/null; then
  fail "the medium error is not live: $blk reads LBA 0"
else
  pass "the medium error is live: reading LBA 0 of $blk fails"
fi
timed faults/sdebug-medium-list.txt -drive_list
ended "guard, the scan reads no medium: scan with a medium error on $sg" 0 "Completed successfully."
declare -A MED=(); rows_of MED "$QOUT"
same_rows "guard, the scan reads no medium: scan with a medium error on $sg" BASE MED
sdebug_knobs 0 0
