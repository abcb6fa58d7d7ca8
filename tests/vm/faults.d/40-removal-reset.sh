#!/bin/bash
# Drives that go away while the tool scans: the virtio-scsi disk scsi-gone and the NVMe
# controller nvme-gone are pulled out through the emulator's monitor (device_del, served by the
# host, see monitor_serve in tests/vm/run) while scans run back to back, and nvme-bad's controller
# is reset through /sys/class/nvme/nvmeN/reset_controller while scans run. Every scan must end by
# itself and list every other drive with the rows of the fault-free list: also the other disk on
# the unplugged disk's bus, whose reads meet the UNIT ATTENTION the emulator raises there
# (REPORTED LUNS DATA HAS CHANGED) and go out once more (the scans whose log shows such a retry
# are counted).
source "$VM_REPO/tests/vm/faults.d/faultlib.bash"
baseline

# monitor CMD: asks the host for a monitor command, waits (bounded) for its reply.
monitor() {
  rm -f "$VM_OUT/monitor.reply"
  printf '%s\n' "$1" > "$VM_OUT/monitor.request.tmp" && mv "$VM_OUT/monitor.request.tmp" "$VM_OUT/monitor.request"
  local i
  for ((i = 0; i < 120; i++)); do [ -e "$VM_OUT/monitor.reply" ] && { cat "$VM_OUT/monitor.reply"; return 0; }; sleep 0.5; done
  return 1
}

# scans_while LABEL GONE CONDITION...: scans back to back (at most 12) until CONDITION holds,
# then one more; each must end and list the others as before (GONE may come and go).
scans_while() {
  local label=$1 gone=$2 n=0 done_after=-1; shift 2
  local retried=0
  while [ $n -lt 30 ]; do
    rm -f "$FILES/faults/$label-scan-$n.log"
    timed "faults/$label-scan-$n.txt" -log "faults/$label-scan-$n.log" -drive_list
    ended "$label: scan $n"
    declare -A R=(); rows_of R "$QOUT"
    same_rows "$label: scan $n" BASE R "$gone"
    log_has "$FILES/faults/$label-scan-$n.log" 'met a unit attention .*sending it once more' && retried=$((retried + 1))
    n=$((n + 1))
    [ "$done_after" -ge 0 ] && break
    "$@" && done_after=$n
  done
  [ "$retried" -gt 0 ] && echo "$label: $retried scan(s) sent a command once more after a UNIT ATTENTION"
  if [ "$done_after" -ge 0 ]; then pass "$label: done after $done_after scan(s)"; else fail "$label: not done after $n scans"; fi
}

# --- the virtio-scsi disk -------------------------------------------------------------------------
sg=$(drive_sg scsi-gone)
if [ -z "$sg" ]; then fail "scsi-gone has no sg node"; else
  reply=$(monitor "device_del scsi-gone") || fail "scsi-gone: the host did not serve device_del"
  echo "monitor: $reply"
  scans_while scsi-gone "$sg" eval '[ ! -e /sys/class/scsi_generic/${sg#/dev/} ]'
  timed faults/scsi-gone-after.txt -drive_list
  declare -A A=(); rows_of A "$QOUT"
  if [ -z "${A[$sg]:-}" ]; then pass "scsi-gone: $sg is no longer listed"; else fail "scsi-gone: $sg still listed: ${A[$sg]}"; fi
  timed faults/scsi-gone-select.txt -drive_path "$sg" -identify
  ended "scsi-gone: -identify on the removed $sg"
  failed_with "scsi-gone: -identify on the removed $sg" 204 "Error: Given drive path is invalid. Drive could not be found."
  # From here on the list without the removed disk is the one to compare with.
  unset "BASE[$sg]"
fi


# --- an NVMe controller reset -----------------------------------------------------------------
ctrl=$(drive_ctrl nvme-bad)
if [ -z "$ctrl" ]; then fail "nvme-bad has no controller node"; else
  ( for k in 1 2 3; do echo 1 > "/sys/class/nvme/${ctrl#/dev/}/reset_controller" 2>/dev/null; sleep 1; done ) &
  rp=$!
  # The namespace under reset may be missing from a scan that meets the reset; the others not.
  scans_while nvme-reset "$(drive_block nvme-bad)" eval '! kill -0 $rp 2>/dev/null'
  wait $rp
  timed faults/nvme-reset-after.txt -drive_list
  declare -A A=(); rows_of A "$QOUT"
  same_rows "after the resets" BASE A
fi

# --- the NVMe controller -------------------------------------------------------------------------
ns=$(drive_block nvme-gone); ctrl=$(drive_ctrl nvme-gone)
if [ -z "$ctrl" ]; then fail "nvme-gone has no controller node"; else
  reply=$(monitor "device_del nvme-gone") || fail "nvme-gone: the host did not serve device_del"
  echo "monitor: $reply"
  scans_while nvme-gone "$ns" eval '[ ! -e /sys/class/nvme/${ctrl#/dev/} ]'
  timed faults/nvme-gone-after.txt -drive_list
  declare -A A=(); rows_of A "$QOUT"
  if [ -z "${A[$ns]:-}" ]; then pass "nvme-gone: $ns is no longer listed"; else fail "nvme-gone: $ns still listed: ${A[$ns]}"; fi
fi
