# shellcheck shell=bash
# Helpers of the faults scenario's checks (sourced, not a check: the runner runs *.sh only).
source "$VM_REPO/tests/vm/lib/checklib.sh"
load_scenario || { fail "scenario does not load"; exit 1; }
if [ ! -x "$VM_QUILLON" ]; then
  fail "no quillon binary at $VM_QUILLON (build the tree first, or pass --build DIR)"; exit 0
fi
FILES=$VM_OUT/quillon-files
mkdir -p "$FILES/faults"
SDEBUG=/sys/bus/pseudo/drivers/scsi_debug

# exit_of STATUS: the exit status a run of that status ends with (its low byte, 255 for a failure
# whose low byte is 0).
exit_of() { local e=$(( $1 % 256 )); [ "$e" = 0 ] && [ "$1" != 0 ] && e=255; echo "$e"; }
flat() { local t=${1//$'\n'/ }; while [[ $t == *'  '* ]]; do t=${t//  / }; done; printf '%s' "$t"; }

# timed FILE ARGS...: a fresh quillon run (QOUT, QRC) and its length in whole seconds (QSECS).
QSECS=0
timed() { local t0=$SECONDS; quillon_exec "$@" < /dev/null; QSECS=$((SECONDS - t0)); }

# ended LABEL: the last run ended on its own (no time-out of the rig's limit, no signal, no crash).
ended() {
  if [ "$QRC" = 124 ] || [ "$QRC" = 137 ]; then fail "$1: quillon did not end within the rig's limit (${QSECS}s)"; return 1; fi
  # A status's exit code may be anything up to 255, so a crash shows as output without a last
  # status line rather than as an exit code.
  local last; last_line_to last "$QOUT"
  if [ -z "$last" ]; then fail "$1: quillon printed nothing (exit $QRC after ${QSECS}s)"; return 1; fi
  pass "$1: quillon ended by itself after ${QSECS}s (exit $QRC)"
}
# failed_with LABEL STATUS TEXT: the last run ended with that status and printed its text, and not
# the success line.
failed_with() {
  local code; code=$(exit_of "$2")
  if [ "$QRC" != "$code" ]; then fail "$1: exit $QRC, expected $code (status $2): $(flat "$QOUT" | tail -c 300)"
  elif [[ $(flat "$QOUT") != *"$(flat "$3")"* ]]; then fail "$1: exit $QRC but not the text \"$3\": $(flat "$QOUT" | tail -c 300)"
  elif [[ $QOUT == *"Completed successfully."* ]]; then fail "$1: status $2 but \"Completed successfully.\" printed as well"
  else pass "$1: status $2 (exit $QRC) \"$3\""; fi
}
# failed_any LABEL: the last run ended with a failure (exit not 0) and no success line.
failed_any() {
  if [ "$QRC" = 0 ]; then fail "$1: exit 0 for a failure: $(flat "$QOUT" | tail -c 200)"
  elif [[ $QOUT == *"Completed successfully."* ]]; then fail "$1: exit $QRC but \"Completed successfully.\" printed"
  else local last; last_line_to last "$QOUT"; pass "$1: failure, exit $QRC, last line \"$(trim "$last")\""; fi
}

# rows_of VAR TEXT: the drive list's rows keyed by device path: series|model|serial|firmware
# (the index is left out: it moves when a drive goes away).
rows_of() {
  local -n _rows=$1
  local t p
  _rows=()
  screen_parse "$2"
  for ((t = 0; t < STABLES; t++)); do
    p=${SROW[$t|Device Path:]:-}
    [ -n "$p" ] && _rows[$p]="${SROW[$t|Drive Series:]:-}|${SROW[$t|Model Number:]:-}|${SROW[$t|Serial Number:]:-}|${SROW[$t|Firmware:]:-}"
  done
}
# same_rows LABEL BASEVAR NEWVAR SKIPPED...: every drive of the baseline list but the skipped
# paths is in the new list with the same row.
same_rows() {
  local label=$1 skip p n=0
  local -n _b=$2 _n=$3
  shift 3
  for p in "${!_b[@]}"; do
    for skip in "$@"; do [ "$p" = "$skip" ] && continue 2; done
    n=$((n + 1))
    want "$p" "${_n[$p]:-(not listed)}" "${_b[$p]}"
  done
  [ "$n" -gt 0 ] || BAD+=("no drive to compare")
  verdict "$label: $n other drive(s) listed with the rows of the fault-free list"
}

# baseline: the fault-free drive list of this boot (kept by the first check as list.txt).
baseline() {
  front_end_ready || exit 0
  declare -gA BASE=()
  rows_of BASE "$LIST_OUT"
}

# log_has LOG PATTERN: the -log file holds a line matching the extended regular expression.
log_has() { grep -qE -- "$2" "$1" 2>/dev/null; }
# log_excerpt LOG PATTERN: the matching lines and the three after each, for the check's output.
log_excerpt() { grep -E -A3 -- "$2" "$1" 2>/dev/null | head -40; }

# sdebug_knobs OPTS EVERY_NTH: scsi_debug's error options (the driver's attributes).
sdebug_knobs() { echo "$1" > "$SDEBUG/opts" && echo "$2" > "$SDEBUG/every_nth"; }
sdebug_path() { local b s; read -r b s <<< "$(group_members sdebug | head -1)"; printf '%s' "$s"; }
