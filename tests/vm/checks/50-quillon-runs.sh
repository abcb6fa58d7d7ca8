#!/bin/bash
# The freshly built quillon runs inside the guest against the guest kernel. What it prints is
# kept under inventory/quillon/.
source "$VM_REPO/tests/vm/lib/checklib.sh"
load_scenario || { fail "scenario does not load"; exit 1; }

if [ ! -x "$VM_QUILLON" ]; then
  fail "no quillon binary at $VM_QUILLON (build the tree first, or pass --build DIR)"
  exit 0
fi
# Both runs end with status 0 and the success line: anything else is a fault, not just a run
# that was killed.
qrun no-arguments.txt; out=$QOUT; printf '%s\n' "$out"
last_line_to end "$out"
if [ "$QRC" != 0 ]; then
  fail "quillon with no arguments ended with status $QRC, expected 0"
elif ! banner_ok "$out"; then
  fail "quillon with no arguments printed no banner"
elif [ "$end" != "$(status_text 0)" ]; then
  fail "quillon with no arguments ended with '$end', expected '$(status_text 0)'"
else
  pass "quillon with no arguments prints its banner and ends with status 0 and '$end'"
fi
qrun list.txt -drive_list; out=$QOUT; printf '%s\n' "$out"
last_line_to end "$out"
if [ "$QRC" != 0 ]; then
  fail "quillon -drive_list ended with status $QRC, expected 0"
elif [ "$end" != "$(status_text 0)" ]; then
  fail "quillon -drive_list ended with '$end', expected '$(status_text 0)'"
else
  pass "quillon -drive_list runs to an end with status 0 and '$end'"
fi
