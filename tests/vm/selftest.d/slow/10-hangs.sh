#!/bin/bash
# Runs past the whole job's limit: the run must name it.
source "$VM_REPO/tests/vm/lib/checklib.sh"
pass "started"
sleep 300
