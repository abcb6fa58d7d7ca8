#!/bin/bash
# QEMU's blkdebug under the maker's SATA disk (reads of LBA 0 and discards over sector 1000448
# fail) and the maker's NVMe namespace (deallocates over sector 1000448 and the zeroing of sector
# 9000000 fail). Failure paths proved here: a trim over the failing sector ends 300 on both
# drives, its -log file shows the trim command sent (ATA DATA SET MANAGEMENT, NVMe Dataset
# Management with Deallocate) and the device's error reply, and the sectors around the range are
# unchanged, while a trim clear of the failing sector succeeds on the same drive; a format of the
# NVMe namespace ends 191 "Error: NVMe Command failed." with the Format NVM and its completion
# status in the log. Guards only: -identify of the SATA disk succeeds (the failed read is only
# the scan's wake-up read), and -read_gpl ends 119 and writes no file, which every SATA drive of
# the emulator gives (it refuses READ LOG EXT), so it proves nothing about the failed read.
source "$VM_REPO/tests/vm/faults.d/faultlib.bash"
baseline

write_at() { dd if="$3" of="$1" bs=4096 seek=$(($2 / 4096)) oflag=direct conv=notrunc status=none; }
sum_at() { dd if="$1" bs=4096 skip=$(($2 / 4096)) count=$(($3 / 4096)) iflag=direct status=none | sha256sum | cut -c1-16; }
MiB=1048576
yes QUILLON-FAULTS | head -c $((3 * MiB)) > "$FILES/faults/pattern"

# trim_reply_to VAR LOG KIND: the replies to the trim commands of the -log file, one per line:
# for sata the ATA DATA SET MANAGEMENT (command 06h with the TRIM bit, feature 01h) as "error EE
# status SS", for nvme the Dataset Management with Deallocate (opcode 09h, CDW11 bit 2) as its
# completion DW3.
trim_reply_row() {
  if [ "$1" = sata ] && [ "${IMG[6]}" = 06 ] && [ "${IMG[0]}" = 01 ]; then echo "error ${IMG[65]} status ${IMG[71]}"
  elif [ "$1" = nvme ] && [ "${IMG[0]}" = 09 ] && (( 16#${IMG[44]} & 4 )); then echo "${IMG[80]}${IMG[79]}${IMG[78]}${IMG[77]}"
  fi
  return 0
}
trim_reply_to() { local -n _t=$1; _t=$(each_log_image "$2" trim_reply_row "$3"); }
# trim_failed_reply KIND REPLY: the reply tells a failure (ATA status with ERR set; an NVMe
# completion status other than 0).
trim_failed_reply() {
  if [ "$1" = sata ]; then [[ $2 =~ status\ ([0-9A-F]{2})$ ]] && (( 16#${BASH_REMATCH[1]} & 1 ))
  else [ "$((16#$2 & 0xFFFE0000))" != 0 ]; fi
}

# trim_fails LABEL KIND SELECTOR DEV: a trim of LBAs 1000000-1002047 (holding the failing sector),
# the MiB before and the MiB after it written with a pattern and compared before and after; then
# a trim of LBAs 2000000-2002047, clear of it, on the same drive.
trim_fails() {
  local label=$1 kind=$2 sel=$3 dev=$4 lo=$(( (1000000 - 2048) * 512 )) mid=$((1000000 * 512)) hi=$(( 1002048 * 512 ))
  local log=$FILES/faults/$label-trim.log replies
  write_at "$dev" $lo "$FILES/faults/pattern" || { fail "$label: cannot write the pattern to $dev"; return; }
  local b_lo b_mid b_hi
  b_lo=$(sum_at "$dev" $lo $MiB); b_mid=$(sum_at "$dev" $mid $MiB); b_hi=$(sum_at "$dev" $hi $MiB)
  rm -f "$log"
  timed "faults/$label-trim.txt" $sel -log "faults/$label-trim.log" -data_set_management 1000000 2048 -force
  ended "$label: trim over the failing sector" 300 "Error: The Data Set Management command failed."
  trim_reply_to replies "$log" "$kind"
  echo "--- $label: replies to the trim in the log: ${replies//$'\n'/; }"
  if [ -n "$replies" ] && trim_failed_reply "$kind" "${replies##*$'\n'}"; then
    pass "$label: the log shows the trim command sent and the device's error reply (${replies##*$'\n'})"
  else fail "$label: the log shows no trim command answered with an error: '${replies//$'\n'/; }'"; fi
  want "before the range" "$(sum_at "$dev" $lo $MiB)" "$b_lo"
  want "after the range" "$(sum_at "$dev" $hi $MiB)" "$b_hi"
  verdict "$label: the sectors around the trimmed range are unchanged"
  if [ "$(sum_at "$dev" $mid $MiB)" = "$b_mid" ]; then echo "$label: the range itself still holds its data"
  else echo "$label: the range itself changed (trimmed in part)"; fi

  # The control: the same drive trims a range clear of the failing sector.
  log=$FILES/faults/$label-trim-clear.log; rm -f "$log"
  timed "faults/$label-trim-clear.txt" $sel -log "faults/$label-trim-clear.log" -data_set_management 2000000 2048 -force
  ended "$label: trim clear of the failing sector" 0 "Completed successfully."
  trim_reply_to replies "$log" "$kind"
  if [ -n "$replies" ] && ! trim_failed_reply "$kind" "${replies##*$'\n'}"; then
    pass "$label: the log shows the trim clear of the failing sector sent and answered without error (${replies//$'\n'/; })"
  else fail "$label: the log shows no trim clear of the failing sector answered without error: '${replies//$'\n'/; }'"; fi
}

# --- SATA ---------------------------------------------------------------------------------------
sata_sel="-drive_serial $(ident sata-bad serial)"
sata_blk=$(drive_block sata-bad)
timed faults/sata-identify.txt $sata_sel -identify
ended "guard, the failed wake-up read does not fail it: sata-bad: -identify" 0 "Completed successfully."
if [[ $QOUT == *"$(ident sata-bad serial)"* ]]; then pass "sata-bad: -identify shows the serial number"; else fail "sata-bad: -identify does not show the serial number"; fi

gpl=$FILES/faults/sata-gpl.bin; rm -f "$gpl"
log=$FILES/faults/sata-gpl.log; rm -f "$log"
timed faults/sata-gpl.txt $sata_sel -log faults/sata-gpl.log -read_gpl faults/sata-gpl.bin 0x30 0 8
ended "guard, as on every emulated SATA drive: sata-bad: -read_gpl" 119 "Error: Read Log Extended command failed."
if [ -e "$gpl" ]; then fail "sata-bad: -read_gpl left a file after status $QRC"; else pass "sata-bad: -read_gpl wrote no file"; fi
echo "--- -read_gpl log, READ DMA and READ LOG EXT:"; log_excerpt "$log" 'READ DMA|READ LOG|[Ss]ense' | head -30

trim_fails sata-bad sata "$sata_sel" "$sata_blk"

# --- NVMe ---------------------------------------------------------------------------------------
nvme_sel="-drive_serial $(ident nvme-bad serial)"
nvme_blk=$(drive_block nvme-bad)
trim_fails nvme-bad nvme "$nvme_sel" "$nvme_blk"

log=$FILES/faults/nvme-format.log; rm -f "$log"
# A pattern in the first MiB: whether the emulator zeroed it before the failing chunk is printed.
write_at "$nvme_blk" 0 "$FILES/faults/pattern"
timed faults/nvme-format.txt $nvme_sel -log faults/nvme-format.log -format -force
# The emulator's zeroing takes the time here, not a time-out: two 5 s time-outs' worth allowed.
ended "nvme-bad: -format failing" 191 "Error: NVMe Command failed." 2
# The log names the failing Format NVM (opcode 80h) and its completion status: Internal Error
# (status code 06h, DW3 000C0000h) from the emulator's failed zeroing.
echo "--- format log:"; log_excerpt "$log" 'Completion Queue Entry status|^0000: 80 ' | head -20
nvme_replies_to replies "$log" 80
if [ "${replies##*$'\n'}" = 000C0000 ] && log_has "$log" 'Completion Queue Entry status: 000C0000$'; then
  pass "nvme-bad: the log shows the Format NVM (80h) answered with completion status 000C0000h (Internal Error)"
else fail "nvme-bad: the log does not show the failing Format NVM and its status (its replies: '${replies//$'\n'/, }')"; fi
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
