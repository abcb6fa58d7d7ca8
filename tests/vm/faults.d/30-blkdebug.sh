#!/bin/bash
# QEMU's blkdebug under the maker's SATA disk (reads of LBA 0 and discards over sector 1000448
# fail) and the maker's NVMe namespace (deallocates over sector 1000448 and the zeroing of sector
# 9000000 fail). On the SATA disk -identify still succeeds (the failed read is only the wake-up
# read), -read_gpl fails and writes no file; a trim over the failing sector fails with 300 on both
# drives and leaves the sectors around the range unchanged (checksums before and after); a format
# of the NVMe namespace fails with 191 "Error: NVMe Command failed.", and the log names
# the Format NVM and its completion status.
source "$VM_REPO/tests/vm/faults.d/faultlib.bash"
baseline

write_at() { dd if="$3" of="$1" bs=4096 seek=$(($2 / 4096)) oflag=direct conv=notrunc status=none; }
sum_at() { dd if="$1" bs=4096 skip=$(($2 / 4096)) count=$(($3 / 4096)) iflag=direct status=none | sha256sum | cut -c1-16; }
MiB=1048576
yes QUILLON-FAULTS | head -c $((3 * MiB)) > "$FILES/faults/pattern"

# trim_fails LABEL SELECTOR DEV: a trim of LBAs 1000000-1002047 (holding the failing sector), the
# MiB before and the MiB after it written with a pattern and compared before and after.
trim_fails() {
  local label=$1 sel=$2 dev=$3 lo=$(( (1000000 - 2048) * 512 )) mid=$((1000000 * 512)) hi=$(( 1002048 * 512 ))
  write_at "$dev" $lo "$FILES/faults/pattern" || { fail "$label: cannot write the pattern to $dev"; return; }
  local b_lo b_mid b_hi
  b_lo=$(sum_at "$dev" $lo $MiB); b_mid=$(sum_at "$dev" $mid $MiB); b_hi=$(sum_at "$dev" $hi $MiB)
  timed "faults/$label-trim.txt" $sel -data_set_management 1000000 2048 -force
  ended "$label: trim over the failing sector"
  failed_with "$label: trim over the failing sector" 300 "Error: The Data Set Management command failed."
  want "before the range" "$(sum_at "$dev" $lo $MiB)" "$b_lo"
  want "after the range" "$(sum_at "$dev" $hi $MiB)" "$b_hi"
  verdict "$label: the sectors around the trimmed range are unchanged"
  if [ "$(sum_at "$dev" $mid $MiB)" = "$b_mid" ]; then echo "$label: the range itself still holds its data"
  else echo "$label: the range itself changed (trimmed in part)"; fi
}

# --- SATA ---------------------------------------------------------------------------------------
sata_sel="-drive_serial $(ident sata-bad serial)"
sata_blk=$(drive_block sata-bad)
timed faults/sata-identify.txt $sata_sel -identify
ended "sata-bad: -identify"
expect "sata-bad: -identify status (the failed wake-up read does not fail it)" "$QRC" 0
if [[ $QOUT == *"$(ident sata-bad serial)"* ]]; then pass "sata-bad: -identify shows the serial number"; else fail "sata-bad: -identify does not show the serial number"; fi

gpl=$FILES/faults/sata-gpl.bin; rm -f "$gpl"
log=$FILES/faults/sata-gpl.log; rm -f "$log"
timed faults/sata-gpl.txt $sata_sel -log faults/sata-gpl.log -read_gpl faults/sata-gpl.bin 0x30 0 8
ended "sata-bad: -read_gpl"
failed_with "sata-bad: -read_gpl" 119 "Error: Read Log Extended command failed."
if [ -e "$gpl" ]; then fail "sata-bad: -read_gpl left a file after status $QRC"; else pass "sata-bad: -read_gpl wrote no file"; fi
echo "--- -read_gpl log, READ DMA and READ LOG EXT:"; log_excerpt "$log" 'READ DMA|READ LOG|[Ss]ense' | head -30

trim_fails sata-bad "$sata_sel" "$sata_blk"

# --- NVMe ---------------------------------------------------------------------------------------
nvme_sel="-drive_serial $(ident nvme-bad serial)"
nvme_blk=$(drive_block nvme-bad)
trim_fails nvme-bad "$nvme_sel" "$nvme_blk"

log=$FILES/faults/nvme-format.log; rm -f "$log"
# A pattern in the first MiB: whether the emulator zeroed it before the failing chunk is printed.
write_at "$nvme_blk" 0 "$FILES/faults/pattern"
timed faults/nvme-format.txt $nvme_sel -log faults/nvme-format.log -format -force
ended "nvme-bad: -format"
failed_with "nvme-bad: -format failing" 191 "Error: NVMe Command failed."
# The log names the failing Format NVM (opcode 80h) and its completion status: Internal Error
# (status code 06h, DW3 000C0000h) from the emulator's failed zeroing.
echo "--- format log:"; log_excerpt "$log" 'Completion Queue Entry status|^0000: 80 ' | head -20
if log_has "$log" '^0000: 80 00 00 00 ' && log_has "$log" 'Completion Queue Entry status: 000C0000'; then
  pass "nvme-bad: the log shows the Format NVM (80h) and its completion status 000C0000h (Internal Error)"
else fail "nvme-bad: the log does not show the failing Format NVM and its status"; fi
# The format's 7200 s time-out is raised before the command and put back to the old value after
# it, failed as it is (the path logs each change of its time-out at debug level).
raise_at=$(grep -nE 'SetTimeout: Timeout changed from [0-9]+ s to 7200 s$' "$log" 2>/dev/null | head -1)
format_at=$(grep -nE '^0000: 80 00 00 00 ' "$log" 2>/dev/null | head -1)
back_at=$(grep -nE 'SetTimeout: Timeout changed from 7200 s to [0-9]+ s$' "$log" 2>/dev/null | tail -1)
old=${raise_at#*changed from }; old=${old%% s to*}
echo "--- time-out:"; printf '%s\n' "$raise_at" "$back_at"
if [ -n "$raise_at" ] && [ -n "$format_at" ] && [ -n "$back_at" ] && [ "${raise_at%%:*}" -lt "${format_at%%:*}" ] &&
   [ "${format_at%%:*}" -lt "${back_at%%:*}" ] && [ "${back_at##*to }" = "$old s" ]; then
  pass "nvme-bad: the log shows the time-out raised from $old s to 7200 s before the Format NVM and put back to $old s after it"
else fail "nvme-bad: the log does not show the format's time-out raised to 7200 s and put back"; fi
zero=$(head -c $MiB /dev/zero | sha256sum | cut -c1-16)
if [ "$(sum_at "$nvme_blk" 0 $MiB)" = "$zero" ]; then echo "nvme-bad: the first MiB reads zeros: the format got that far"
else echo "nvme-bad: the first MiB still holds its pattern"; fi
