#!/bin/bash
# Only skips: it verified nothing.
source "$VM_REPO/tests/vm/lib/checklib.sh"
skip "this was never built" "everything"
