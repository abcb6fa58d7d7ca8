#!/bin/bash
# A quillon run that hangs ends at the run limit and is named; the check goes on, and a run that
# ends with quillon's own status 124 at once is not taken for a time-out.
source "$VM_REPO/tests/vm/lib/checklib.sh"
qrun hang.txt -hang
expect "status of quillon -hang" "$QRC" 0
qrun own.txt -own-124
expect "status of quillon -own-124" "$QRC" 124
qrun after.txt -drive_list
expect "status of quillon -drive_list after the hung run" "$QRC" 0
