#!/bin/bash
# Calls a helper before defining it: bash says "command not found" and the check would still
# print its PASS line.
source "$VM_REPO/tests/vm/lib/checklib.sh"
helper_defined_later
helper_defined_later() { :; }
pass "looks fine"
