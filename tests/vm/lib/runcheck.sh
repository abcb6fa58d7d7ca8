# shellcheck shell=bash
# Running one check and judging what it printed, shared by the guest job (lib/guest.sh) and the
# rig's own test on the host (tests/vm/selftest). A check passes only when it ran: its result
# lines count, and on top of them the runner adds one FAIL line when
#   - its standard error shows a fault of the shell or of the rig's helpers (an undefined helper,
#     an unset variable, a syntax error, a bad substitution, a rig file that is not there),
#   - it printed no PASS line at all (a check that only skips tested nothing),
#   - it exited non-zero without a FAIL line of its own, or ran past its time limit.
# Results are appended to RESULTS as "PASS|FAIL|SKIP [check] text".

# The shell's own fault messages. "No such file or directory" counts only where it names one of
# the rig's own files (a helper library or script that is missing); a tool's complaint about a
# device node is the check's business.
RIG_FAULT_PATTERNS=('command not found' 'unbound variable' 'syntax error' 'bad substitution'
  'bad array subscript' 'invalid arithmetic operator' 'integer expression expected')

# shell_faults ERRFILE: the standard-error lines that show a fault of the shell or the rig.
shell_faults() {
  local line p
  [ -s "$1" ] || return 0
  while IFS= read -r line; do
    for p in "${RIG_FAULT_PATTERNS[@]}"; do
      [[ $line == *"$p"* ]] && { printf '%s\n' "$line"; continue 2; }
    done
    [[ $line == *'No such file or directory'* && $line == *tests/vm/* ]] && printf '%s\n' "$line"
  done < "$1"
  return 0
}

# run_check SCRIPT LOGDIR RESULTS TIMEOUT: runs one check with bash under a time limit; what it
# prints goes to LOGDIR/NAME.log (standard error after it, also kept in LOGDIR/NAME.err), its
# results and the runner's verdicts to RESULTS. Writes "NAME MSms rc=RC" to LOGDIR/timing.txt.
run_check() {
  local f=$1 dir=$2 results=$3 limit=$4 name rc start ms faults
  name=$(basename "$f" .sh)
  start=$(date +%s%N)
  timeout -k 5 "$limit" bash "$f" > "$dir/$name.log" 2> "$dir/$name.err"
  rc=$?
  ms=$(( ($(date +%s%N) - start) / 1000000 ))
  local -a lines=()
  mapfile -t lines < <(grep -E '^(PASS|FAIL|SKIP) ' "$dir/$name.log")
  if [ -s "$dir/$name.err" ]; then
    { echo "--- standard error ---"; cat "$dir/$name.err"; } >> "$dir/$name.log"
  fi
  local line npass=0 nfail=0
  for line in "${lines[@]}"; do
    case "$line" in PASS\ *) npass=$((npass + 1)) ;; FAIL\ *) nfail=$((nfail + 1)) ;; esac
    printf '%s [%s] %s\n' "${line%% *}" "$name" "${line#* }" >> "$results"
  done
  faults=$(shell_faults "$dir/$name.err" | head -3 | tr '\n' '|')
  if [ -n "$faults" ]; then
    echo "FAIL [$name] shell fault in the check: ${faults%|}" >> "$results"
  fi
  if [ "$rc" -eq 124 ] || [ "$rc" -eq 137 ]; then
    echo "FAIL [$name] timed out after ${limit}s" >> "$results"
  elif [ "$rc" -ne 0 ] && [ "$nfail" -eq 0 ]; then
    echo "FAIL [$name] exited with status $rc" >> "$results"
  fi
  if [ "$npass" -eq 0 ]; then
    echo "FAIL [$name] printed no PASS line: it verified nothing" >> "$results"
  fi
  echo "$name ${ms}ms rc=$rc" >> "$dir/timing.txt"
}

# skip_summary RESULTS: the SKIP lines grouped by check and reason ("SKIP [check] reason --
# subject"), one line per reason with how many times it was given and for what.
skip_summary() {
  [ -s "$1" ] || return 0
  awk '
    /^SKIP / {
      s = substr($0, 6); subj = ""
      i = index(s, " -- ")
      if (i > 0) { subj = substr(s, i + 4); s = substr(s, 1, i - 1) }
      if (!(s in n)) order[++k] = s
      n[s]++
      if (subj != "") { what[s] = (nw[s]++ > 0) ? what[s] ", " subj : subj }
    }
    END {
      for (j = 1; j <= k; j++) {
        r = order[j]
        printf "%dx %s%s\n", n[r], r, (r in what) ? " (" what[r] ")" : ""
      }
    }' "$1"
}
