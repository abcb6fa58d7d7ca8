#!/bin/bash
# An unset variable under set -u ends the check early, after one PASS.
set -u
source "$VM_REPO/tests/vm/lib/checklib.sh"
pass "first half"
echo "$never_set"
pass "second half"
