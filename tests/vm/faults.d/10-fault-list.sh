#!/bin/bash
# The fault-free start: every drive of the scenario is seen by the kernel and listed by
# "quillon -drive_list" with the identity the emulator was given, the blkdebug drives included
# (the scan's wake-up READ DMA of LBA 0 fails on sata-bad, the drive is listed all the same), and
# the -log file shows that failed read with the sense the kernel returned.
source "$VM_REPO/tests/vm/faults.d/faultlib.bash"

for id in "${DRIVE_IDS[@]}"; do
  if drive_present "$id"; then pass "$id is seen by the guest kernel"; else fail "$id is not seen by the guest kernel"; fi
done

baseline
load_expected
expect "drive list status" "$LIST_RC" 0
for ((i = 0; i < ${#EXP_ID[@]}; i++)); do
  p=${EXP_PATH[$i]}
  IFS='|' read -r series model serial fw _ <<< "${BASE[$p]:-||||}"
  want model "$model" "${EXP_MODEL[$i]}"; want serial "$serial" "${EXP_SERIAL[$i]}"; want firmware "$fw" "${EXP_FW[$i]}"
  one_of "$series" "${EXP_SERIES[$i]}" && want series ok ok || want series "$series" "${EXP_SERIES[$i]}"
  verdict "${EXP_NAME[$i]} listed at $p"
done

# The scan's READ DMA of LBA 0 on sata-bad, in the log: the command image and the sense data.
log=$FILES/faults/scan.log; rm -f "$log"
timed faults/scan-log.txt -log faults/scan.log -drive_list
ended "-drive_list -log" 0 "Completed successfully."
declare -A WITHLOG=(); rows_of WITHLOG "$QOUT"
same_rows "-drive_list -log" BASE WITHLOG
# The log keeps each command's image ("Sent:", command in byte 6) and the returned registers
# ("Received:", error in byte 0, status in byte 6): a READ DMA (C8h) answered with ERR set.
failed_reads=$(awk '
  /LogCommand: Sent:$/ { d = "S"; next }
  /LogCommand: Received:$/ { d = "R"; next }
  /^\[/ { d = ""; next }
  d == "S" && /^0000: / { cmd = $8; d = "" }
  d == "R" && /^0000: / { if (cmd == "C8") print "READ DMA error " $2 " status " $8; d = "" }
' "$log")
echo "--- READ DMA replies in the log: ${failed_reads//$'\n'/; }"
case "$failed_reads" in
  *"error 04 status 41"*) pass "the log shows the scan's READ DMA (C8h) of sata-bad answered with error 04h (abort), status 41h (ERR)" ;;
  *) fail "the log shows no READ DMA answered with an error: '$failed_reads'" ;;
esac
