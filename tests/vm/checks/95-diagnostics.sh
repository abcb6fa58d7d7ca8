#!/bin/bash
# The diagnostics options on every listed drive of the scenario, through the guest's real
# kernel: -self_test, -endurance_analyzer (and its reset), -latency_tracking, -read_gpl,
# -read_assertlog, -read_eventlog and -read_nlog. The emulated drives set no self-test support,
# abort READ LOG EXT and SMART sub-command 40h, keep no timed-workload attributes and answer none
# of the maker's commands, so what this proves is each option's ladder of refusals and its
# failure paths: every run must end with exactly the status the drive's identity calls for (never
# 0 for a failure), with that status's text, and a failed read must leave no file behind (or an
# existing one as it was). Where a tool can say the same, it is asked: smartctl -c for self-test
# support, smartctl -A for the timed-workload attributes E2h-E4h.
source "$VM_REPO/tests/vm/lib/checklib.sh"
load_scenario || { fail "scenario does not load"; exit 1; }

if [ ! -x "$VM_QUILLON" ]; then
  fail "no quillon binary at $VM_QUILLON (build the tree first, or pass --build DIR)"
  exit 0
fi

FILES=$VM_OUT/quillon-files
mkdir -p "$FILES/diag"
# qrun_fresh FILE ARGS...: run_quillon in this shell (QRC survives); QOUT holds what it printed.
qrun_fresh() { run_quillon "$@" > /dev/null; QOUT=$(sed '1d;$d' "$VM_OUT/inventory/quillon/$1"); }

# All seven options are registered, so -help must offer them.
qrun_fresh diag/help.txt -help
for option in '-self_test (action) [mode]' '-endurance_analyzer [reset]' \
              '-latency_tracking [enable|disable|reads|writes]' \
              '-read_gpl (filename) [log address] [page #] [sectors]' '-read_assertlog (filename)' \
              '-read_eventlog (filename)' '-read_nlog (filename)'; do
  if grep -qxF -- "$option" <<< "$QOUT"; then pass "-help offers $option"; else fail "-help does not offer $option"; fi
done

declare -A TEXT=(
  [45]="Error: Drive is not an Vexel SSD."
  [73]="Error: Invalid arguments provided."
  [113]="Error: Selected SSD Generation does not support Endurance Analyzer."
  [114]="Error: Failed to start Endurance Analyzer. Invalid SSD Generation. Vexel Galdrin SSD must have firmware version 02M0 or newer."
  [118]="Error: The selected drive does not support this feature."
  [119]="Error: Read Log Extended command failed."
  [120]="Error: Failed to issue SMART execute offline immediate command."
  [253]="Error: Selected drive is in a disable logical state."
  [301]="Error: Drive is not asserted."
  [303]="Error: This drive does not support SMART Self-Test."
)
# The status text, as the front end wraps it, is the output's last lines: compare without
# the padding and line breaks.
flat() { local t=${1//$'\n'/ }; t=${t//  / }; while [[ $t == *'  '* ]]; do t=${t//  / }; done; printf '%s' "$t"; }
# exit_of STATUS: the exit status a run of that status ends with: its low byte, and 255 for a
# failure whose low byte is 0.
exit_of() { local e=$(( $1 % 256 )); [ "$e" = 0 ] && [ "$1" != 0 ] && e=255; echo "$e"; }
# ran LABEL EXPECTED: one PASS or FAIL line for the run just made (QRC, QOUT): the exit status
# of the expected status, and that status's text.
ran() {
  local label=$1 want=$2 text=${TEXT[$2]:-} code
  code=$(exit_of "$want")
  if [ "$QRC" != "$code" ]; then
    fail "$label: exit status $QRC, expected $code (status $want); output: $(flat "$QOUT" | tail -c 300)"
  elif [ -n "$text" ] && [[ $(flat "$QOUT") != *"$(flat "$text")"* ]]; then
    fail "$label: exit status $QRC but not the text of status $want, '$text'"
  else
    pass "$label: status $want (exit $QRC)${text:+ \"$text\"}"
  fi
}

sata_line() {
  local p=${1,,}
  [ -n "$p" ] || return 1
  [[ $p == *belvorn* || $p == *kastrin* ]] && return 0
  case "$1" in Polvary|Felvane|'Drisdel 10'|'Drisdel 3'|'DrisdelSE L95'|DrisdelSE_L95_E|'DrisdelSE HD') return 0 ;; esac
  return 1
}
nvme_line() { case "$1" in Merrowick|'Merrowick X8'|Fannock|Dunvarra|'Dunvarra Refresh'|Quenmark|Garrow) return 0 ;; esac; return 1; }
# The timed-workload measurement: 113 for the generations without it, 114 for a Galdrin drive
# older than firmware revision 02M0 (characters 5 on of the firmware text), else 0.
generation() {
  local product=$1 fw=$2
  case "$product" in Olvast|'Olvast SLC'|Tindrel|Strenn) echo 113; return ;; esac
  if [ "$product" = Galdrin ]; then
    if [ ${#fw} -le 4 ] || [[ ${fw:4} < 02M0 ]]; then echo 114; return; fi
  fi
  echo 0
}

load_expected
n=${#EXP_ID[@]}
[ "$n" -gt 0 ] || { fail "quillon lists no drive to run the diagnostics on"; exit 0; }
first_sata=
gpl_logged=

# expected_nlog I: what -read_nlog (and -read_eventlog) give drive I: the SATA line's maker
# drives reach the drive, whose READ LOG EXT fails (119); every other drive is refused (118).
expected_vendor_log() {
  local i=$1 maker
  maker=$(drive_get "${EXP_ID[$i]}" maker no)
  if [ "${EXP_KIND[$i]}" = sata ] && sata_line "${EXP_PRODUCT[$i]}"; then
    [ "$maker" = yes ] && echo 119 || echo 45
  elif [[ ${EXP_KIND[$i]} == nvme* ]] && nvme_line "${EXP_PRODUCT[$i]}"; then
    echo 0
  else
    echo 118
  fi
}

for ((i = 0; i < n; i++)); do
  id=${EXP_ID[$i]}; kind=${EXP_KIND[$i]}; path=${EXP_PATH[$i]}; name="drive $i (${EXP_NAME[$i]})"
  maker=$(drive_get "$id" maker no); product=${EXP_PRODUCT[$i]}; fw=${EXP_FW[$i]}
  ata=no; [ "$kind" = sata ] && ata=yes
  [ "$ata" = yes ] && [ -z "$first_sata" ] && first_sata=$i
  sel=(-drive_path "$path")
  tag=${id//[^A-Za-z0-9_-]/_}; [ "${EXP_MEMBER[$i]}" != - ] && tag+=.${EXP_MEMBER[$i]}

  # --- -self_test -------------------------------------------------------------------------------
  if [ "$maker" != yes ]; then want_st=45; elif [ "$ata" != yes ]; then want_st=118; else
    # IDENTIFY word 84 bit 1 is what the drive's self-test support is read from; hdparm -I
    # lists it as "SMART self-test".
    oracle_to o "${EXP_INV[$i]}/hdparm-I.txt" hdparm -I "${EXP_BLOCK[$i]}"
    if ! grep -q "SMART feature set" <<< "$o"; then fail "$name: hdparm -I shows no feature list"; want_st=303
    elif grep -q "SMART self-test" <<< "$o"; then want_st=0
    else want_st=303; pass "$name: hdparm -I lists no SMART self-test among the drive's features"; fi
  fi
  if [ "$want_st" = 0 ]; then
    fail "$name: hdparm -I lists SMART self-test support; this check does not start tests on such a drive"
  else
    qrun_fresh "diag/$tag-self-test.txt" "${sel[@]}" -self_test short; ran "$name: -self_test short" "$want_st"
    if [[ $QOUT == *"Executing short self-test routine."* ]]; then fail "$name: a refused self-test still printed its start"; fi
  fi

  # --- -endurance_analyzer ----------------------------------------------------------------------
  gen=$(generation "$product" "$fw")
  reset_want=
  if [ "$maker" != yes ]; then want_ea=45
  elif [ "$gen" != 0 ]; then want_ea=$gen
  elif [ "$ata" = yes ]; then
    want_ea=113; reset_want=120
    # Without E2h-E4h the estimate cannot be made: quillon says 113 exactly when smartctl
    # lists none of them.
    oracle_to o "${EXP_INV[$i]}/smartctl-A.txt" smartctl -A "${EXP_BLOCK[$i]}"
    if grep -qE '^ *22[678] ' <<< "$o"; then
      fail "$name: smartctl -A lists timed-workload attributes; this check expects a drive without them"
    else
      pass "$name: smartctl -A lists no attribute E2h, E3h or E4h"
    fi
  elif [[ $kind == nvme* ]] && nvme_line "$product"; then want_ea=0
  else want_ea=118; fi
  qrun_fresh "diag/$tag-endurance.txt" "${sel[@]}" -endurance_analyzer; ran "$name: -endurance_analyzer" "$want_ea"
  if [ -n "$reset_want" ]; then
    qrun_fresh "diag/$tag-endurance-reset.txt" "${sel[@]}" -endurance_analyzer reset
    ran "$name: -endurance_analyzer reset" "$reset_want"
    if [[ $QOUT == *"Resetting SMART attributes..."* ]]; then pass "$name: the reset says \"Resetting SMART attributes...\" first"
    else fail "$name: the reset did not say \"Resetting SMART attributes...\""; fi
  fi

  # --- -latency_tracking ------------------------------------------------------------------------
  if [ "$maker" != yes ]; then want_lt=45; else want_lt=118; fi
  case "$product" in *'Drisdel 10'*|*'Drisdel 3'*|*'DrisdelSE L95'*) [ "$ata" = yes ] && want_lt=skip-served ;; esac
  [[ $kind == nvme* ]] && nvme_line "$product" && want_lt=skip-served
  if [ "$want_lt" = skip-served ]; then
    fail "$name: a drive latency tracking serves, which this check does not expect in the emulator"
  else
    qrun_fresh "diag/$tag-latency.txt" "${sel[@]}" -latency_tracking; ran "$name: -latency_tracking" "$want_lt"
    if [[ $QOUT == *"Latency Tracking is"* ]]; then fail "$name: a refused -latency_tracking printed a state"; fi
  fi

  # --- -read_gpl --------------------------------------------------------------------------------
  gpl=$FILES/diag/$tag-gpl.bin
  printf 'kept as it was\n' > "$gpl"
  if [ "$ata" != yes ]; then want_gpl=118; elif [ "$maker" != yes ]; then want_gpl=45; else want_gpl=119; fi
  qrun_fresh "diag/$tag-gpl.txt" "${sel[@]}" -read_gpl "diag/$tag-gpl.bin" 0x30 0 8
  ran "$name: -read_gpl (log 30h, 8 pages)" "$want_gpl"
  if [ "$(cat "$gpl")" = "kept as it was" ]; then pass "$name: -read_gpl left the existing file as it was"
  else fail "$name: -read_gpl changed the existing file after status $QRC"; fi
  [ "$want_gpl" = 119 ] && [ -z "$gpl_logged" ] && gpl_logged=$i

  # --- vendor logs ------------------------------------------------------------------------------
  err=
  [ "$ata" = yes ] && [[ ${EXP_SERIAL[$i]} == '*'* ]] && err=${EXP_SERIAL[$i]}
  if [[ ${err^^} == *ASSERT* ]]; then
    want_as=$(expected_vendor_log "$i")
  else
    want_as=301
  fi
  for log in assertlog:$want_as eventlog:$(expected_vendor_log "$i") nlog:$(expected_vendor_log "$i"); do
    opt=${log%%:*}; want=${log#*:}
    out=$FILES/diag/$tag-$opt.bin; rm -f "$out"
    qrun_fresh "diag/$tag-$opt.txt" "${sel[@]}" "-read_$opt" "diag/$tag-$opt.bin"
    ran "$name: -read_$opt" "$want"
    if [ "$want" != 0 ]; then
      if [ -e "$out" ]; then fail "$name: -read_$opt left a file after status $QRC"; else pass "$name: -read_$opt wrote no file"; fi
    fi
    if [ "$opt" = assertlog ] && [ "$want" = 119 ]; then
      if [[ $QOUT == *"Reading assert binary.."* ]]; then pass "$name: -read_assertlog said \"Reading assert binary..\" before the read"
      else fail "$name: -read_assertlog did not say \"Reading assert binary..\""; fi
    fi
  done
done

# --- the commands of a failed -read_gpl, from the -log file --------------------------------------
# Once per scenario, on the first of the maker's SATA drives: every command of the scan is logged
# with its images.
if [ -n "$gpl_logged" ]; then
  i=$gpl_logged; name="drive $i (${EXP_NAME[$i]})"
  log=$FILES/diag/gpl-logged.log; rm -f "$log"
  (cd "$FILES" && exec timeout -k 5 "$VM_RUN_TIMEOUT" "$VM_QUILLON" -drive_path "${EXP_PATH[$i]}" -log diag/gpl-logged.log \
     -read_gpl diag/gpl-logged.bin 0x30 0 8 > "$FILES/diag/gpl-logged.txt" 2>&1)
  QRC=$?; QOUT=$(< "$FILES/diag/gpl-logged.txt")
  ran "$name: -read_gpl with -log" 119
  # The ATA commands that reached the drive after the reader was set up (the path's own test
  # of the drive aside): the log directory probe, the READ DMA that clears its error, the probe
  # again, the read of log 30h.
  seq=$(awk '
    /ReadLog\([0-9]+\): Initialize: Initialized/ { on = 1 }
    /LogCommand: Sent:$/ { if (on) take = 1; next }
    take && /^[0-9A-F][0-9A-F][0-9A-F][0-9A-F]: / {
      if ($8 == "2F") { printf "%sREAD LOG EXT %s", sep, $4; sep = ", " }
      else if ($8 == "C8") { printf "%sREAD DMA", sep; sep = ", " }
      take = 0 }
  ' "$log" 2> /dev/null)
  expect "$name: commands of the failed -read_gpl in the -log file" "$seq" \
    "READ LOG EXT 00, READ DMA, READ LOG EXT 00, READ LOG EXT 30"
  if [ -e "$FILES/diag/gpl-logged.bin" ]; then fail "$name: the failed -read_gpl with -log wrote its file"; fi
else
  fail "the scenario lists none of the maker's SATA drives for the -read_gpl command sequence"
fi

# --- what needs no particular drive ---------------------------------------------------------------
for option in "-self_test short" "-endurance_analyzer" "-latency_tracking" "-read_gpl diag/none.bin"; do
  read -r -a words <<< "$option"
  qrun_fresh "diag/unselected-${words[0]#-}.txt" "${words[@]}"
  ran "$option without a drive selector" 73
done
# The vendor logs need no selector: they read the first drive the scan found.
want=$(expected_vendor_log 0)
rm -f "$FILES/diag/first-nlog.bin"
qrun_fresh diag/first-nlog.txt -read_nlog diag/first-nlog.bin
ran "-read_nlog without a selector (the first drive, ${EXP_NAME[0]})" "$want"

if [ -n "$first_sata" ]; then
  sel=(-drive_path "${EXP_PATH[$first_sata]}")
  qrun_fresh diag/gpl-ranges.txt "${sel[@]}" -read_gpl diag/r.bin 256 70000 0
  ran "-read_gpl with log address 256, page 70000 and 0 sectors" 73
  got=$(grep -E '^Error: The (max allowed|number of sectors)' <<< "$QOUT" | tr '\n' '|')
  expect "-read_gpl range messages, in order" "$got" \
    "Error: The max allowed value for log address is 255 (0xFF).|Error: The max allowed value for page number is 65535 (0xFFFF).|Error: The number of sectors must be at least 0x01 and no more than 65535 (0xFFFF).|"
  qrun_fresh diag/gpl-xyz.txt "${sel[@]}" -read_gpl diag/r.bin 0 0 xyz
  ran "-read_gpl with sectors xyz" 73
  got=$(grep -cE '^Error: The number of sectors (should be a decimal or hex value|must be at least)' <<< "$QOUT")
  expect "-read_gpl sector messages for xyz" "$got" 2
  qrun_fresh diag/gpl-wrap.txt "${sel[@]}" -read_gpl diag/r.bin 0x80 65535 2
  ran "-read_gpl with page 65535 and 2 sectors" 73
  if grep -qxF "Error: The page number plus the number of sectors must not exceed 65536 (0x10000)." <<< "$QOUT"; then
    pass "-read_gpl says the pages would run past page 65535"
  else
    fail "-read_gpl did not say the pages would run past page 65535"
  fi
  if [ -e "$FILES/diag/r.bin" ]; then fail "-read_gpl wrote diag/r.bin for refused values"; fi
else
  fail "the scenario lists no SATA drive for the -read_gpl value checks"
fi
exit 0
