#!/bin/bash
# Drives that go away while the tool scans: the virtio-scsi disk scsi-gone and the NVMe
# controller nvme-gone are pulled out through the emulator's monitor (device_del, served by the
# host, see monitor_serve in tests/vm/run) while a scan runs, and nvme-bad's controller is reset
# through /sys/class/nvme/nvmeN/reset_controller while scans run. Failure paths proved here: a
# scan during which a node it has probed leaves ends with status 0 and lists every other drive
# with the rows of the fault-free list; the other disk on the unplugged disk's bus meets the UNIT
# ATTENTION the emulator raises there and keeps its row. Guards: the scans after a removal or a
# reset list the others as before, and the removed disk's node is refused (204).
source "$VM_REPO/tests/vm/faults.d/faultlib.bash"
baseline
SLOW=$(sdebug_path)
[ -n "$SLOW" ] || { fail "no scsi_debug disk in the kernel view"; exit 0; }
trap 'sdebug_knobs 0 0 2>/dev/null' EXIT

# monitor CMD: asks the host for a monitor command, waits (bounded) for its reply.
monitor() {
  rm -f "$VM_OUT/monitor.reply"
  printf '%s\n' "$1" > "$VM_OUT/monitor.request.tmp" && mv "$VM_OUT/monitor.request.tmp" "$VM_OUT/monitor.request"
  local i
  for ((i = 0; i < 120; i++)); do [ -e "$VM_OUT/monitor.reply" ] && { cat "$VM_OUT/monitor.reply"; return 0; }; sleep 0.5; done
  return 1
}

# ua_sense_to VAR LOG: the additional sense (ASC/ASCQ) of every reply in the -log file that
# carries sense key UNIT ATTENTION (06h), fixed or descriptor format, one per line.
ua_sense_row() {
  case "${IMG[65]}" in
    70|71) (( (16#${IMG[67]} & 15) == 6 )) && echo "${IMG[77]}h/${IMG[78]}h" ;;
    72|73) (( (16#${IMG[66]} & 15) == 6 )) && echo "${IMG[67]}h/${IMG[68]}h" ;;
  esac
  return 0
}
ua_sense_to() { local -n _u=$1; _u=$(each_log_image "$2" ua_sense_row); }
# UA_SCANS counts the scans of a removal phase whose log shows a unit attention and that still
# listed NEIGHBOUR (a path) with its fault-free row.
UA_SCANS=0 NEIGHBOUR=
ua_count() { # LABEL LOG ROWSVAR
  local -n _r=$3
  local ua
  ua_sense_to ua "$2"
  [ -n "$ua" ] || return 0
  echo "$1: the log shows a unit attention, additional sense ${ua//$'\n'/, }"
  if [ -n "$NEIGHBOUR" ] && [ "${_r[$NEIGHBOUR]:-}" = "${BASE[$NEIGHBOUR]:-}" ]; then UA_SCANS=$((UA_SCANS + 1)); fi
}

# holder_to VAR NODE: the process id of a process that has NODE open (empty when none); the
# scan is the only one that opens the scsi_debug disk's node while it runs.
holder_to() {
  local -n _h=$1
  local p
  _h=
  for p in /proc/[0-9]*; do holds_open "${p#/proc/}" "$2" && { _h=${p#/proc/}; return 0; }; done
  return 1
}
# stopped PID: the process is in a group stop (its state T in /proc/PID/stat).
stopped() {
  local st
  st=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
  st=${st##*) }
  [ "${st%% *}" = T ]
}
# holds_open PID NODE: the process has NODE open.
holds_open() { local f; for f in /proc/"$1"/fd/*; do [[ $f -ef $2 ]] && return 0; done 2>/dev/null; return 1; }

# during_scan LABEL ID GONE PROBED NODE: pulls ID out while a scan runs. Every command to the
# scsi_debug disk is made to time out (5 s): the scan probes the SCSI nodes side by side and waits
# there on that disk after the others are done, and identifies the drives only after all probes,
# so a node that leaves in that wait has been probed and is gone when it is identified. (The
# probes' records are held and written when all are done, so the log cannot show the wait while
# it lasts; the scan's open descriptor of the disk does.) Once the scan has held the disk open for
# a second it is stopped (SIGSTOP: its threads halt, the one in the disk's command as soon as that
# command returns), device_del is asked for, and the scan goes on (SIGCONT) only when NODE (its
# sysfs node) is gone: the removal lands inside the scan whatever the load, and the emulator's
# unplug may take its seconds. Afterwards the log must show the departing node's probe (PROBED,
# an extended regular expression on the log); the scan must still be running when the monitor
# answers and when NODE is gone, end with status 0 and list every other drive with its row (GONE
# and the timed-out disk apart); the time it stood stopped does not count against its bound. A
# scan not caught at the disk (or that ended before the stop took) is tried again (at most 4);
# once device_del is sent there is no second try: a device leaves once.
during_scan() {
  local label=$1 id=$2 gone=$3 probed=$4 node=$5 a pid qp held t0 log file reply alive_reply= alive_gone= i
  local stopped_at stopped_secs=0
  sdebug_knobs 4 1 || { fail "$label: cannot set scsi_debug opts/every_nth"; return 1; }
  for ((a = 0; a < 4; a++)); do
    file=faults/$label-during-$a.txt log=$FILES/faults/$label-during-$a.log
    rm -f "$log"
    t0=$SECONDS held=0 qp=
    quillon_exec "$file" -log "faults/$label-during-$a.log" -drive_list < /dev/null &
    pid=$!
    # Bounded by the run itself: quillon_exec ends at the rig's limit.
    while kill -0 "$pid" 2>/dev/null && [ "$held" -lt 5 ]; do
      if { [ -n "$qp" ] && holds_open "$qp" "$SLOW"; } || holder_to qp "$SLOW"; then held=$((held + 1)); else held=0; fi
      sleep 0.2
    done
    if kill -0 "$pid" 2>/dev/null && [ "$held" -ge 5 ] && kill -STOP "$qp" 2>/dev/null; then
      stopped_at=$SECONDS
      # The stop takes once the thread in the disk's command is back from it (at most its 5 s).
      for ((i = 0; i < 300; i++)); do stopped "$qp" && break; kill -0 "$qp" 2>/dev/null || break; sleep 0.2; done
      if stopped "$qp"; then break; fi
      kill -CONT "$qp" 2>/dev/null
    fi
    wait "$pid"
    echo "$label: attempt $a: the scan ended before it was stopped waiting on $SLOW; again"
    pid= qp=
  done
  if [ -z "$pid" ]; then sdebug_knobs 0 0; fail "$label: no scan was caught waiting on $SLOW in $a attempts"; return 1; fi
  echo "$label: attempt $a: the scan held $SLOW open for a second and is stopped, $((SECONDS - t0))s in; device_del $id"
  reply=$(monitor "device_del $id") || fail "$label: the host did not serve device_del"
  kill -0 "$qp" 2>/dev/null && stopped "$qp" && alive_reply=yes
  echo "monitor: ${reply##*$'\n'}"
  # Bounded: the emulator's PCIe unplug waits out the guest's attention-button delay.
  for ((i = 0; i < 600; i++)); do [ -e "$node" ] || break; sleep 0.2; done
  [ -e "$node" ] || { kill -0 "$qp" 2>/dev/null && stopped "$qp" && alive_gone=yes; }
  kill -CONT "$qp" 2>/dev/null
  stopped_secs=$((SECONDS - stopped_at))
  echo "$label: the scan stood stopped for ${stopped_secs}s; $node is $([ -e "$node" ] && echo still there || echo gone)"
  wait "$pid"
  QSECS=$((SECONDS - t0 - stopped_secs))
  quillon_read "$VM_OUT/inventory/quillon/$file"
  sdebug_knobs 0 0
  if [ "$alive_reply" = yes ] && [ "$alive_gone" = yes ]; then
    pass "$label: device_del $id answered and $node gone while the scan ran"
  else
    fail "$label: the removal did not land inside the scan (scan running at the monitor's reply: ${alive_reply:-no}, when $node was gone: ${alive_gone:-no})"
  fi
  if grep -qE -- "$probed" "$log"; then pass "$label: the log of that scan shows $id probed: $(grep -m1 -oE -- "$probed" "$log")"
  else fail "$label: the log of that scan does not show $id probed ('$probed'): the removal came before the probe"; fi
  # The timed-out disk's 5 s, and as much again for each command to the departed device.
  ended "$label: the scan $id left during" 0 "Completed successfully." 4
  declare -A R=(); rows_of R "$QOUT"
  same_rows "$label: the scan $id left during" BASE R "$gone" "$SLOW"
  ua_count "$label: the scan $id left during" "$log" R
}

# scans_while LABEL GONE CONDITION...: scans back to back (at most 30) until CONDITION holds,
# then one more; each must end and list the others as before (GONE may come and go).
scans_while() {
  local label=$1 gone=$2 n=0 done_after=-1 log; shift 2
  while [ $n -lt 30 ]; do
    log=$FILES/faults/$label-scan-$n.log; rm -f "$log"
    timed "faults/$label-scan-$n.txt" -log "faults/$label-scan-$n.log" -drive_list
    ended "$label: scan $n" 0 "Completed successfully."
    declare -A R=(); rows_of R "$QOUT"
    same_rows "$label: scan $n" BASE R "$gone"
    ua_count "$label: scan $n" "$log" R
    n=$((n + 1))
    [ "$done_after" -ge 0 ] && break
    "$@" && done_after=$n
  done
  if [ "$done_after" -ge 0 ]; then pass "$label: done after $done_after scan(s)"; else fail "$label: not done after $n scans"; fi
}

# --- the virtio-scsi disk -------------------------------------------------------------------------
sg=$(drive_sg scsi-gone)
if [ -z "$sg" ]; then fail "scsi-gone has no sg node"; else
  NEIGHBOUR=$(drive_sg scsi-good) UA_SCANS=0
  node=/sys/class/scsi_generic/${sg#/dev/}
  during_scan scsi-gone scsi-gone "$sg" "FindPhysical: Found $sg\$" "$node"
  scans_while scsi-gone "$sg" eval '[ ! -e "$node" ]'
  # The emulator raises a unit attention (REPORTED LUNS DATA HAS CHANGED) on the bus the disk
  # left; some scan of this phase must meet it and still list the neighbour with its row.
  if [ "$UA_SCANS" -gt 0 ]; then pass "scsi-gone: $UA_SCANS scan(s) met the unit attention on the bus and listed the neighbour $NEIGHBOUR with its row"
  else fail "scsi-gone: no scan of the removal phase shows a unit attention with the neighbour $NEIGHBOUR listed as before"; fi
  timed faults/scsi-gone-after.txt -drive_list
  ended "scsi-gone: the scan after the removal" 0 "Completed successfully."
  declare -A A=(); rows_of A "$QOUT"
  if [ -z "${A[$sg]:-}" ]; then pass "scsi-gone: $sg is no longer listed"; else fail "scsi-gone: $sg still listed: ${A[$sg]}"; fi
  timed faults/scsi-gone-select.txt -drive_path "$sg" -identify
  ended "guard: scsi-gone: -identify on the removed $sg" 204 "Error: Given drive path is invalid. Drive could not be found."
  # From here on the list without the removed disk is the one to compare with.
  unset "BASE[$sg]"
fi

# --- an NVMe controller reset (a guard) -----------------------------------------------------------
ctrl=$(drive_ctrl nvme-bad)
if [ -z "$ctrl" ]; then fail "nvme-bad has no controller node"; else
  ( for k in 1 2 3; do echo 1 > "/sys/class/nvme/${ctrl#/dev/}/reset_controller" 2>/dev/null; sleep 1; done ) &
  rp=$!
  # The namespace under reset may be missing from a scan that meets the reset; the others not.
  NEIGHBOUR=
  scans_while nvme-reset "$(drive_block nvme-bad)" eval '! kill -0 $rp 2>/dev/null'
  wait $rp
  timed faults/nvme-reset-after.txt -drive_list
  ended "after the resets" 0 "Completed successfully."
  declare -A A=(); rows_of A "$QOUT"
  same_rows "after the resets" BASE A
fi

# --- the NVMe controller -------------------------------------------------------------------------
ns=$(drive_block nvme-gone); ctrl=$(drive_ctrl nvme-gone)
if [ -z "$ctrl" ]; then fail "nvme-gone has no controller node"; else
  node=/sys/class/nvme/${ctrl#/dev/}
  during_scan nvme-gone nvme-gone "$ns" "Passthrough [0-9]+ = $ctrl\$" "$node"
  scans_while nvme-gone "$ns" eval '[ ! -e "$node" ]'
  timed faults/nvme-gone-after.txt -drive_list
  ended "nvme-gone: the scan after the removal" 0 "Completed successfully."
  declare -A A=(); rows_of A "$QOUT"
  if [ -z "${A[$ns]:-}" ]; then pass "nvme-gone: $ns is no longer listed"; else fail "nvme-gone: $ns still listed: ${A[$ns]}"; fi
fi
