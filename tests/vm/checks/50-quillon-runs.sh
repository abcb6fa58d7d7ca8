#!/bin/bash
# The freshly built quillon runs inside the guest against the guest kernel. What it prints is
# kept under inventory/quillon/; the drive list, the drive selectors and the drive screens get
# checks of their own as the command-line front end lands.
source "$VM_REPO/tests/vm/lib/checklib.sh"
load_scenario || { fail "scenario does not load"; exit 1; }

if [ ! -x "$VM_QUILLON" ]; then
  fail "no quillon binary at $VM_QUILLON (build the tree first, or pass --build DIR)"
  exit 0
fi
# ended_cleanly LABEL: FAIL when the last run was killed by a signal or timed out.
ended_cleanly() {
  if [ "$QRC" -ge 124 ]; then fail "$1 ended with status $QRC (killed or timed out)"; return 1; fi
  return 0
}

qrun no-arguments.txt; out=$QOUT; printf '%s\n' "$out"
if ended_cleanly "quillon with no arguments"; then
  if printf '%s\n' "$out" | grep -q 'Quillon'; then
    pass "quillon with no arguments runs (status $QRC) and prints its banner"
  else
    fail "quillon with no arguments printed no banner (status $QRC)"
  fi
fi
qrun drive-list.txt -drive_list; out=$QOUT; printf '%s\n' "$out"
ended_cleanly "quillon -drive_list" && pass "quillon -drive_list runs to an end (status $QRC)"
