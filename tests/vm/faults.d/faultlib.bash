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

# How long a run may take. The tool promises a 5 s command time-out while it scans and
# identifies, so a disk that does not answer costs it one such wait, not the 60 s of its default
# time-out or the rig's limit. A loaded host slows the emulated guest many times over (a drive
# list of seconds ran past 60 s at a load of 30 to 35), but that slows the fault-free scan of the
# same boot just as much, while a command's time-out is wall-clock time. So the bound is taken
# from a fault-free scan timed at the start of each check (HEALTHY_SECS, set by baseline):
# run_bound [TIMEOUTS]: four times that scan, 30 s for a load that rises within the check (a
# second's run grew to 30 s at a load of 30), and twice the 5 s time-out for each command
# time-out the run may wait through. A run that waits out the 60 s default time-out instead of
# the 5 s one goes past it even on an idle host.
HEALTHY_SECS=0
run_bound() { echo $(( 4 * HEALTHY_SECS + 30 + 2 * 5 * ${1:-0} )); }

# crash_signal_to VAR EXIT: the name of the signal an exit of 128 + a signal (129 to 159) stands
# for, else empty.
crash_signal_to() {
  local -n _s=$1
  _s=
  if [[ $2 =~ ^[0-9]+$ ]] && [ "$2" -gt 128 ] && [ "$2" -lt 160 ]; then _s=SIG$(kill -l $(($2 - 128)) 2>/dev/null); fi
}

# ended LABEL STATUS TEXT [TIMEOUTS]: the last run ended by itself with that status and its status
# line TEXT as the last line, within run_bound TIMEOUTS:
#   - not stopped at the rig's limit: its length tells, as in timed_out_note (an exit of 124 or
#     137 alone does not: quillon has statuses 124 and 137 of its own, 137 "Unable to communicate
#     with the selected drive." is likely on these very paths);
#   - not killed: an exit of 128 + a signal fails, named, unless it is the exit of the expected
#     status and the run printed that status's line last (a crash after the status line still
#     ends with the signal's exit, not the status's);
#   - no "Completed successfully." for a failure.
ended() {
  local label=$1 status=$2 text=$3 bound code last sig
  bound=$(run_bound "${4:-0}"); code=$(exit_of "$status")
  last_line_to last "$QOUT"
  crash_signal_to sig "$QRC"
  if [ "$QSECS" -ge "$VM_RUN_TIMEOUT" ]; then
    fail "$label: quillon did not end within the rig's limit (${QSECS}s, exit $QRC)"
  elif [ "$QRC" != "$code" ] && [ -n "$sig" ]; then
    fail "$label: quillon was killed by $sig (exit $QRC) after ${QSECS}s, last line \"$last\""
  elif [ "$QRC" != "$code" ]; then
    fail "$label: exit $QRC, expected $code (status $status): $(flat "$QOUT" | tail -c 300)"
  elif [ "$last" != "$text" ]; then
    fail "$label: exit $QRC but the last line is \"$last\", not \"$text\""
  elif [ "$status" != 0 ] && [[ $QOUT == *"Completed successfully."* ]]; then
    fail "$label: status $status but \"Completed successfully.\" printed as well"
  elif [ "$QSECS" -gt "$bound" ]; then
    fail "$label: status $status but after ${QSECS}s, past the bound of ${bound}s (fault-free scan ${HEALTHY_SECS}s, ${4:-0} command time-out(s) of 5 s)"
  else
    pass "$label: status $status (exit $QRC) \"$text\" after ${QSECS}s (bound ${bound}s)"; return 0
  fi
  return 1
}

# rows_of VAR TEXT: the drive list's rows keyed by device path: series|model|serial|firmware|note,
# the note being what the list prints below that drive's table ("Unable to communicate with the
# drive. Only basic information was queried.", lines joined by " "; the run's status line, the
# last, is no note). The index is left out: it moves when a drive goes away.
rows_of() {
  local -n _rows=$1
  local t p line cur= status
  local -A notes=()
  _rows=()
  last_line_to status "$2"
  while IFS= read -r line; do
    line=${line%"${line##*[![:space:]]}"}
    if [[ $line =~ ^\|\ Device\ Path:\ +\|\ (.*[^ ])\ +\|$ ]]; then cur=${BASH_REMATCH[1]}
    elif [ -n "$cur" ] && [ -n "$line" ] && [[ $line != '|'* && $line != -* && $line != "$status" ]]; then
      notes[$cur]+="${notes[$cur]:+ }$line"
    fi
  done <<< "$2"
  screen_parse "$2"
  for ((t = 0; t < STABLES; t++)); do
    p=${SROW[$t|Device Path:]:-}
    [ -n "$p" ] && _rows[$p]="${SROW[$t|Drive Series:]:-}|${SROW[$t|Model Number:]:-}|${SROW[$t|Serial Number:]:-}|${SROW[$t|Firmware:]:-}|${notes[$p]:-}"
  done
}
# same_rows LABEL BASEVAR NEWVAR SKIPPED...: every drive of the baseline list but the skipped
# paths is in the new list with the same row and note.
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

# baseline: the fault-free drive list of this boot (kept by the first check as list.txt) in
# BASE, and a fresh fault-free scan timed for run_bound (HEALTHY_SECS).
baseline() {
  front_end_ready || exit 0
  declare -gA BASE=()
  rows_of BASE "$LIST_OUT"
  timed "faults/healthy-${0##*/}.txt" -drive_list
  HEALTHY_SECS=$QSECS
  local -A now=()
  rows_of now "$QOUT"
  ended "fault-free scan at the start (its length bounds this check's runs)" 0 "Completed successfully." &&
    same_rows "fault-free scan at the start" BASE now
}

# log_has LOG PATTERN: the -log file holds a line matching the extended regular expression.
log_has() { grep -qE -- "$2" "$1" 2>/dev/null; }
# log_excerpt LOG PATTERN: the matching lines and the three after each, for the check's output.
log_excerpt() { grep -E -A3 -- "$2" "$1" 2>/dev/null | head -40; }

# sdebug_knobs OPTS EVERY_NTH: scsi_debug's error options (the driver's attributes).
sdebug_knobs() { echo "$1" > "$SDEBUG/opts" && echo "$2" > "$SDEBUG/every_nth"; }
sdebug_path() { local b s; read -r b s <<< "$(group_members sdebug | head -1)"; printf '%s' "$s"; }
