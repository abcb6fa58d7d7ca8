#!/bin/bash
# quillon's "-get_feature" and "-get_log" on every NVMe controller of the scenario, compared with
# what nvme-cli reads from the same controller: get-feature for the standard feature IDs, and
# error-log, smart-log, fw-log, changed-ns-list-log and effects-log for log pages 1 to 5. Raw
# pages saved with "-filename" are compared byte for byte with nvme-cli's binary output.
# Controllers that are not the maker's must be refused (45) without a file being written.
source "$VM_REPO/tests/vm/lib/checklib.sh"
load_scenario || { fail "scenario does not load"; exit 1; }

if [ ! -x "$VM_QUILLON" ]; then
  fail "no quillon binary at $VM_QUILLON (build the tree first, or pass --build DIR)"
  exit 0
fi
# qrun_fresh FILE ARGS...: run_quillon in this shell (not in a command substitution, which would lose
# QRC); QOUT holds what it printed.
QOUT=
qrun_fresh() { run_quillon "$@" > /dev/null; QOUT=$(sed '1d;$d' "$VM_OUT/inventory/quillon/$1"); }

# Both features are registered, so both must be offered.
qrun_fresh nvme-logs/help.txt -help get_; help=$QOUT
if ! grep -q -- '-get_log (log id)' <<< "$help" || ! grep -q -- '-get_feature (fid)' <<< "$help"; then
  fail "quillon -help get_ does not offer -get_feature (fid) and -get_log (log id) (status $QRC)"
  exit 0
fi

FEATURES=(1 2 4 5 7 8 9 10 11)
FILES=$VM_OUT/quillon-files
EFFECTS_SOURCE=

# One PASS line per verdict (want and verdict are the library's): how many values nvme-cli reads alike.
VERDICT_SUMMARY='%N values as nvme-cli reads them'

# qcells TEXT LABEL: the value cell of every two-cell row of quillon's boxed table whose first
# cell is LABEL, one per line, in table order.
qcells() {
  local line a b
  while IFS= read -r line; do
    [[ $line == '|'*'|'*'|' ]] || continue
    a=${line#|}; b=${a#*|}; a=${a%%|*}; b=${b%|}
    [[ $b == *'|'* ]] && continue
    trim_to a "$a"; trim_to b "$b"
    [ "$a" = "$2" ] && printf '%s\n' "$b"
  done <<< "$1"
}
qcell() { qcells "$1" "$2" | head -n 1; }
# ofield TEXT NAME: the value of nvme-cli's "name : value" line, blanks trimmed.
ofield() {
  local line
  while IFS= read -r line; do
    [[ $line =~ ^$2[[:space:]]*:[[:space:]]*(.*)$ ]] && { trim "${BASH_REMATCH[1]}"; return 0; }
  done <<< "$1"
  return 1
}
# hfield TEXT TAG: the number after "(TAG):" in nvme-cli's decoded (-H) output.
hfield() {
  local line
  while IFS= read -r line; do
    [[ $line == *"($2)"*:* ]] && { num "${line##*:}"; return 0; }
  done <<< "$1"
  return 1
}
# num TEXT: the leading number of a text (decimal or 0x hexadecimal) in decimal; "" when none.
num() {
  local t; trim_to t "$1"; t=${t%%[!0-9a-fA-FxX]*}
  [ -n "$t" ] && printf '%d' "$((t))"
}
# qhex TEXT: quillon's "0x..." hexadecimal value in decimal.
qhex() { local t=${1#0x}; [ -n "$t" ] && printf '%d' "$((16#$t))"; }

# refused ID SERIAL: a controller that is not the maker's gets 45 for every read, and nothing
# is saved.
refused() {
  local id=$1 serial=$2 f l out bad=()
  for f in "${FEATURES[@]}"; do
    qrun_fresh "$id/get-feature-$f.txt" -drive_serial "$serial" -get_feature "$f"; out=$QOUT
    [ "$QRC" = 45 ] && grep -q 'Error: Drive is not an Vexel SSD.' <<< "$out" || bad+=("-get_feature $f: $QRC")
  done
  for l in 1 2 3 4 5; do
    qrun_fresh "$id/get-log-$l.txt" -drive_serial "$serial" -get_log "$l"; out=$QOUT
    [ "$QRC" = 45 ] || bad+=("-get_log $l: $QRC")
  done
  rm -f "$FILES/$id-refused.bin"
  run_quillon "$id/get-log-save.txt" -drive_serial "$serial" -get_log 2 -filename "$FILES/$id-refused.bin" > /dev/null
  [ "$QRC" = 45 ] && [ ! -e "$FILES/$id-refused.bin" ] || bad+=("-get_log 2 -filename: $QRC")
  if [ ${#bad[@]} -eq 0 ]; then
    pass "$id: not the maker's drive: every -get_feature and -get_log refused with 45, nothing saved"
  else
    fail "$id: not the maker's drive, expected 45: $(printf '%s; ' "${bad[@]}" | sed 's/; $//')"
  fi
}

check_features() {
  local id=$1 ctrl=$2 serial=$3 f o orc q raw want_raw hpw
  for f in "${FEATURES[@]}"; do
    oracle_to o "$id/nvme-get-feature-$f.txt" nvme get-feature "$ctrl" -f "$f" -H
    orc=$(tail -n 1 "$VM_OUT/inventory/$id/nvme-get-feature-$f.txt" | tr -dc 0-9)
    qrun_fresh "$id/get-feature-$f.txt" -drive_serial "$serial" -get_feature "$f"; q=$QOUT
    if [ "$orc" != 0 ]; then
      # The controller refuses the feature: nvme-cli and quillon both report the failure.
      if [ "$QRC" = 191 ] && grep -q 'Error: NVMe Command failed.' <<< "$q"; then
        pass "$id: -get_feature $f: the controller refuses it for nvme-cli too; quillon reports 191"
      else
        fail "$id: -get_feature $f: the controller refuses it (nvme-cli status $orc), quillon gave $QRC"
      fi
      continue
    fi
    want "status" "$QRC" 0
    [[ $o =~ Current\ value:(0x)?([0-9a-fA-F]+) ]] && raw=${BASH_REMATCH[2]} || raw=
    printf -v want_raw '0x%08X' "$((16#${raw:-0}))"
    want "raw value" "$(qcell "$q" 'Raw Value')" "$want_raw"
    case $f in
      1)
        # nvme-cli shows the zero-based weights plus one, quillon the fields as stored.
        want "high priority weight" "$(qcell "$q" 'High Priority Weight')" "$(( $(hfield "$o" HPW) - 1 ))"
        want "medium priority weight" "$(qcell "$q" 'Medium Priority Weight')" "$(( $(hfield "$o" MPW) - 1 ))"
        want "low priority weight" "$(qcell "$q" 'Low Priority Weight')" "$(( $(hfield "$o" LPW) - 1 ))"
        ;;
      2) want "power state" "$(qcell "$q" 'Power State')" "$(hfield "$o" PS)" ;;
      7)
        want "completion queues" "$(qcell "$q" 'Number of IO Completion Queues Requested')" "$(hfield "$o" NCQA)"
        want "submission queues" "$(qcell "$q" 'Number of IO Submission Queues Requested')" "$(hfield "$o" NSQA)"
        ;;
      11) want "critical warnings (bits 7:0)" "$(qcell "$q" 'SMART / Health Critical Warnings')" "$(( 16#$raw & 0xFF ))" ;;
    esac
    verdict "$id: -get_feature $f"
  done
}

check_smart() {
  local id=$1 ctrl=$2 serial=$3 o q label field
  # quillon first, nvme-cli right after: a command the scan has refused before the log was read
  # counts in the log, so the page read afterwards holds it too.
  qrun_fresh "$id/get-log-2.txt" -drive_serial "$serial" -get_log 2; q=$QOUT
  oracle_run "$id/nvme-smart-log.txt" nvme smart-log "$ctrl"; inv_read o "$VM_OUT/inventory/$id/nvme-smart-log.txt"
  want "status" "$QRC" 0
  want "critical warnings" "$(qhex "$(qcell "$q" 'Critical Warnings')")" "$(num "$(ofield "$o" critical_warning)")"
  local t; t=$(ofield "$o" temperature); [[ $t =~ \(([0-9]+)\ Kelvin\) ]] && t=${BASH_REMATCH[1]}
  want "temperature (Kelvin)" "$(qcell "$q" 'Temperature (Kelvin)')" "$t"
  want "available spare" "$(qcell "$q" 'Available Spare Normalized percentage of the remaining spare capacity available')" \
    "$(num "$(ofield "$o" available_spare)")"
  want "spare threshold" "$(qcell "$q" 'Available Spare Threshold Percentage')" "$(num "$(ofield "$o" available_spare_threshold)")"
  want "percentage used" "$(qcell "$q" 'Percentage Used')" "$(num "$(ofield "$o" percentage_used)")"
  while IFS='=' read -r label field; do
    want "$label" "$(qhex "$(qcell "$q" "$label")")" "$(num "$(ofield "$o" "$field" | tr -d ,)")"
  done <<'EOF'
Data Units Read=Data Units Read
Data Units Written=Data Units Written
Host Read Commands=host_read_commands
Host Write Commands=host_write_commands
Controller Busy Time=controller_busy_time
Power Cycles=power_cycles
Power On Hours=power_on_hours
Unsafe Shutdowns=unsafe_shutdowns
Media Errors=media_errors
Number of Error Info Log Entries=num_err_log_entries
EOF
  if [ -n "$(qcell "$q" 'Warning Temperature Time')" ]; then
    want "warning temperature time" "$(qcell "$q" 'Warning Temperature Time')" "$(num "$(ofield "$o" 'Warning Temperature Time')")"
    want "critical temperature time" "$(qcell "$q" 'Critical Temperature Time')" \
      "$(num "$(ofield "$o" 'Critical Composite Temperature Time')")"
  fi
  verdict "$id: -get_log 2 against nvme smart-log"
}

check_errors() {
  local id=$1 ctrl=$2 serial=$3 o q line key value
  # Back to back, quillon first: an entry its own scan adds before the log is read (a command
  # the controller refuses) is in what nvme-cli reads right after, and nothing fails between.
  qrun_fresh "$id/get-log-1.txt" -drive_serial "$serial" -get_log 1; q=$QOUT
  oracle_run "$id/nvme-error-log.txt" nvme error-log "$ctrl"; inv_read o "$VM_OUT/inventory/$id/nvme-error-log.txt"
  want "status" "$QRC" 0
  # One line per entry with an error count: position count sqid cmdid status byte bit lba nsid vs.
  local -a mine=() theirs=() e=()
  local n=-1 count sqid cmdid sf phase loc lba nsid vs
  while IFS= read -r line; do
    if [[ $line =~ Entry\[\ *([0-9]+)\] ]]; then
      [ "$n" -ge 0 ] && [ "${count:-0}" != 0 ] && theirs+=("$((n + 1)) $count $sqid $cmdid $(( (sf << 1) | phase )) $((loc & 0xFF)) $(( (loc >> 8) & 7 )) $lba $nsid $vs")
      n=${BASH_REMATCH[1]}; count=0; continue
    fi
    [[ $line =~ ^([a-z_]+)[[:space:]]*:[[:space:]]*(.*)$ ]] || continue
    key=${BASH_REMATCH[1]}; value=$(num "${BASH_REMATCH[2]}")
    case $key in
      error_count) count=$value ;; sqid) sqid=$value ;; cmdid) cmdid=$value ;; status_field) sf=$value ;;
      phase_tag) phase=$value ;; parm_err_loc) loc=$value ;; lba) lba=$value ;; nsid) nsid=$value ;; vs) vs=$value ;;
    esac
  done <<< "$o"
  [ "$n" -ge 0 ] && [ "${count:-0}" != 0 ] && theirs+=("$((n + 1)) $count $sqid $cmdid $(( (sf << 1) | phase )) $((loc & 0xFF)) $(( (loc >> 8) & 7 )) $lba $nsid $vs")
  local a b
  while IFS= read -r line; do
    [[ $line == '|'*'|'*'|' ]] || continue
    a=${line#|}; b=${a#*|}; a=${a%%|*}; b=${b%|}; trim_to a "$a"; trim_to b "$b"
    case $a in
      'Error Info Log Entry') e=("$b") ;;
      'Error Count Identifier'|'Submission Queue ID'|'Command ID'|'Status Field'|'- Byte in command that contained the error'|'- Bit in command that contained the error'|'Namespace') e+=("$b") ;;
      LBA) e+=("$((16#$b))") ;;
      'Vendor Specific Log Page') e+=("$b"); mine+=("${e[*]}") ;;
    esac
  done <<< "$q"
  want "entries shown" "${#mine[@]}" "${#theirs[@]}"
  local i
  for i in "${!theirs[@]}"; do want "entry ${theirs[$i]%% *}" "${mine[$i]:-}" "${theirs[$i]}"; done
  if [ ${#theirs[@]} -eq 0 ]; then
    grep -q 'No error logs found on selected drive.' <<< "$q" && GOT+=("no errors") || BAD+=("no notification")
  fi
  verdict "$id: -get_log 1 against nvme error-log"
}

check_firmware_slots() {
  local id=$1 ctrl=$2 serial=$3 o q s rev
  oracle_to o "$id/nvme-fw-log.txt" nvme fw-log "$ctrl"
  qrun_fresh "$id/get-log-3.txt" -drive_serial "$serial" -get_log 3; q=$QOUT
  want "status" "$QRC" 0
  want "active slot byte" "$(qcell "$q" 'Active Firmware Slot')" "$(num "$(ofield "$o" afi)")"
  local hex i c
  for s in 1 2 3 4 5 6 7; do
    # nvme-cli shows the revision's blanks as "." in its text ("1.0....." for "1.0" and five
    # blanks), so the text is taken from the field's value, lowest byte first.
    rev=
    if hex=$(ofield "$o" "frs$s") && [[ $hex =~ ^0x([0-9a-fA-F]{16}) ]]; then
      hex=${BASH_REMATCH[1]}
      for ((i = 14; i >= 0; i -= 2)); do
        [ "${hex:i:2}" = 00 ] && break
        printf -v c '%b' "\\x${hex:i:2}"; rev+=$c
      done
      trim_to rev "$rev"
    fi
    want "slot $s" "$(qcell "$q" "Firmware Rev Slot $s")" "$rev"
  done
  verdict "$id: -get_log 3 against nvme fw-log"
}

check_changed_namespaces() {
  local id=$1 ctrl=$2 serial=$3 o q mine theirs
  oracle_to o "$id/nvme-changed-ns.txt" nvme changed-ns-list-log "$ctrl"
  qrun_fresh "$id/get-log-4.txt" -drive_serial "$serial" -get_log 4; q=$QOUT
  want "status" "$QRC" 0
  theirs=$(grep -oE '[0-9]+[[:space:]]*$' <<< "$o" | tr -d ' \t' | paste -sd' ')
  if [ -z "$theirs" ]; then
    grep -q 'Changed Namespace List is empty.' <<< "$q" && GOT+=("empty list") || BAD+=("list not reported empty")
  else
    mine=$(sed -n 's/^| *\([0-9][0-9]*\) *|$/\1/p' <<< "$q" | paste -sd' ')
    want "namespace IDs" "$mine" "$theirs"
  fi
  verdict "$id: -get_log 4 against nvme changed-ns-list-log"
}

check_effects() {
  local id=$1 ctrl=$2 serial=$3 q bin=$FILES/$id-effects-cli.bin half base title op entry
  oracle_run "$id/nvme-effects-log.txt" nvme effects-log "$ctrl"
  oracle_run "$id/nvme-effects-log-b.txt" sh -c "nvme effects-log '$ctrl' -b > '$bin'"
  EFFECTS_SOURCE='nvme effects-log'
  if [ ! -s "$bin" ]; then
    # nvme-cli 2.3 with libnvme 1.3 prints nothing for effects-log (and writes no binary) on
    # these controllers; its plain Get Log Page of log 5 reads the same page.
    EFFECTS_SOURCE='nvme get-log --log-id=5'
    oracle_run "$id/nvme-get-log-5-b.txt" sh -c "nvme get-log '$ctrl' --log-id=5 --log-len=4096 -b > '$bin'"
  fi
  qrun_fresh "$id/get-log-5.txt" -drive_serial "$serial" -get_log 5; q=$QOUT
  want "status" "$QRC" 0
  # Every supported command of nvme-cli's raw page, with its six fields, against quillon's blocks.
  local expected='' actual='' line
  local -a dwords=()
  mapfile -t dwords < <(od -An -tu4 -v -w4 -N2048 "$bin" | tr -d ' ')
  for half in 0 1; do
    base=$((half * 256)); [ $half = 0 ] && title='Admin Command' || title='I/O Command'
    for ((op = 0; op < 256; op++)); do
      entry=${dwords[$((base + op))]:-0}
      [ $(( entry & 1 )) = 1 ] || continue
      printf -v line '%s|%d (0x%02X)|1|%d|%d|%d|%d|%d' "$title" "$op" "$op" $(( (entry >> 1) & 1 )) \
        $(( (entry >> 2) & 1 )) $(( (entry >> 3) & 1 )) $(( (entry >> 4) & 1 )) $(( (entry >> 16) & 7 ))
      expected+="$line"$'\n'
    done
  done
  local a b cur=''
  while IFS= read -r line; do
    [[ $line == '|'*'|'*'|' ]] || continue
    a=${line#|}; b=${a#*|}; a=${a%%|*}; b=${b%|}; trim_to a "$a"; trim_to b "$b"
    case $a in
      'Admin Command'|'I/O Command') cur="$a|$b" ;;
      'Command Submission and Execution') actual+="$cur|$b"$'\n'; cur='' ;;
      ?*) [ -n "$cur" ] && cur+="|$b" ;;
    esac
  done <<< "$q"
  want "supported commands" "$(wc -l <<< "$actual")" "$(wc -l <<< "$expected")"
  want "command effects" "$actual" "$expected"
  verdict "$id: -get_log 5 against $EFFECTS_SOURCE"
}

# save ID SERIAL LOG DWORDS NVME-CLI-COMMAND...: quillon's raw page against nvme-cli's binary.
save() {
  local id=$1 serial=$2 log=$3 dwords=$4; shift 4
  local mine=$FILES/$id-log$log.bin theirs=$FILES/$id-log$log-cli.bin
  rm -f "$mine" "$theirs"
  # quillon first, for the reason given at the error log.
  if [ -n "$dwords" ]; then
    run_quillon "$id/save-log-$log.txt" -drive_serial "$serial" -get_log "$log" "$dwords" -filename "$mine" > /dev/null
  else
    run_quillon "$id/save-log-$log.txt" -drive_serial "$serial" -get_log "$log" -filename "$mine" > /dev/null
  fi
  local status=$QRC
  oracle_run "$id/nvme-log$log-binary.txt" sh -c "$* > '$theirs'"
  QRC=$status
  if [ "$QRC" = 0 ] && [ -s "$theirs" ] && cmp -s "$mine" "$theirs"; then
    pass "$id: -get_log $log -filename saves the $(stat -c %s "$mine") bytes nvme-cli reads ($1 $2 ...)"
  else
    fail "$id: -get_log $log -filename (status $QRC, $(stat -c %s "$mine" 2>/dev/null || echo no) bytes) differs from '$*' ($(stat -c %s "$theirs" 2>/dev/null || echo no) bytes)"
  fi
}

found=0
for id in "${DRIVE_IDS[@]}"; do
  case "$(drive_kind "$id")" in nvme|nvmet) ;; *) continue ;; esac
  found=$((found + 1))
  ctrl=$(drive_ctrl "$id"); serial=$(ident "$id" serial)
  if [ -z "$ctrl" ]; then fail "$id: no controller node"; continue; fi
  if [ "$(drive_get "$id" maker no)" != yes ]; then
    refused "$id" "$serial"
    continue
  fi
  # The error log first: the feature reads that a controller refuses add entries to it. One
  # refused read (error recovery, which the kernel target does not offer) makes sure there is an
  # entry whose fields can be compared.
  oracle_run "$id/nvme-refused-read.txt" nvme get-feature "$ctrl" -f 5
  check_errors "$id" "$ctrl" "$serial"
  check_smart "$id" "$ctrl" "$serial"
  check_firmware_slots "$id" "$ctrl" "$serial"
  check_changed_namespaces "$id" "$ctrl" "$serial"
  check_effects "$id" "$ctrl" "$serial"
  save "$id" "$serial" 2 "" nvme smart-log "$ctrl" -b
  save "$id" "$serial" 3 "" nvme fw-log "$ctrl" -b
  if [ "$EFFECTS_SOURCE" = 'nvme effects-log' ]; then
    save "$id" "$serial" 5 1024 nvme effects-log "$ctrl" -b
  else
    save "$id" "$serial" 5 1024 nvme get-log "$ctrl" --log-id=5 --log-len=4096 -b
  fi
  check_features "$id" "$ctrl" "$serial"
done
[ "$found" -gt 0 ] || fail "scenario $VM_SCENARIO has no NVMe controller"
