#!/bin/bash
# Sources a rig helper that is not there.
source "$VM_REPO/tests/vm/lib/no-such-helper.sh"
pass "looks fine"
