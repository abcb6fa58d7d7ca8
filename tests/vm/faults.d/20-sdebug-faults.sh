#!/bin/bash
# scsi_debug's error knobs, set here and put back: every command timed out (opts 4, every_nth 1)
# while quillon scans and while it identifies the disk, and a medium error on LBAs 0-63 (opts 2).
# Every run must end within the tool's own command time-outs, the scan must list every other
# drive with the rows of the fault-free list, the failing disk's own runs must fail, and the log
# must name the timed-out command.
source "$VM_REPO/tests/vm/faults.d/faultlib.bash"
baseline
sg=$(sdebug_path)
[ -n "$sg" ] || { fail "no scsi_debug disk in the kernel view"; exit 0; }
trap 'sdebug_knobs 0 0 2>/dev/null' EXIT

# --- every command times out --------------------------------------------------------------------
sdebug_knobs 4 1 || { fail "cannot set scsi_debug opts/every_nth"; exit 0; }
log=$FILES/faults/sdebug-timeout.log; rm -f "$log"
timed faults/sdebug-timeout-list.txt -log faults/sdebug-timeout.log -drive_list
ended "scan while $sg times out every command"
declare -A NOW=(); rows_of NOW "$QOUT"
same_rows "scan while $sg times out" BASE NOW "$sg"
echo "--- $sg in that list: '${NOW[$sg]:-(not listed)}'"
echo "--- log lines about $sg:"
log_excerpt "$log" "$sg|[Tt]ime|DID_|host|status" | head -30
if log_has "$log" '[Tt]ime.?out|DID_TIME_OUT|[Hh]ost status'; then pass "the log names the time-out"
else fail "the log does not name the time-out of the command sent to $sg"; fi

timed faults/sdebug-timeout-identify.txt -drive_path "$sg" -identify
ended "-identify on $sg while every command times out"
failed_any "-identify on $sg while every command times out"
sdebug_knobs 0 0

# The disk answers again once the knob is back.
timed faults/sdebug-after.txt -drive_list
declare -A AFTER=(); rows_of AFTER "$QOUT"
same_rows "scan after the time-outs" BASE AFTER

# --- a medium error on the first 64 LBAs ----------------------------------------------------------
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
ended "scan with a medium error on $sg"
declare -A MED=(); rows_of MED "$QOUT"
same_rows "scan with a medium error on $sg" BASE MED
sdebug_knobs 0 0
