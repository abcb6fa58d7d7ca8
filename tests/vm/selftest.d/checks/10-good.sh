#!/bin/bash
# A sound check: two results, one skip with its reason and subject.
source "$VM_REPO/tests/vm/lib/checklib.sh"
pass "one thing verified"
pass "another thing verified"
skip "the emulator cannot do this" "drive x: a feature"
skip "the emulator cannot do this" "drive y: a feature"
