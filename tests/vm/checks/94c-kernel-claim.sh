#!/bin/bash
# A disk another process holds exclusively is in use though nothing else shows it (no partition,
# holder, mount, swap or btrfs): a python process opens the maker's trimming SATA drive with
# O_EXCL and keeps it open until its standard input (a fifo) is closed. "-data_set_management"
# on that disk must warn as for a partition and ask; "n" ends 81 with "Canceled.", the range
# keeps its data and the -log file says the disk is claimed by the kernel. Once the holder has
# ended, the same trim asks without the warning and, answered "y", trims the range.
source "$VM_REPO/tests/vm/lib/checklib.sh"
load_scenario || { fail "scenario does not load"; exit 1; }

if [ ! -x "$VM_QUILLON" ]; then
  fail "no quillon binary at $VM_QUILLON (build the tree first, or pass --build DIR)"
  exit 0
fi

scratch=$VM_OUT/kernel-claim
# The fifos live in the guest's own tmpfs: the results share holds no fifo.
local_dir=${TMPDIR:-/run}/kernel-claim
mkdir -p "$scratch" "$local_dir" "$VM_OUT/inventory/quillon/kernel-claim"
BYTES=1048576
LBA=2000000
COUNT=2048
offset=$((LBA * 512))
yes QUILLON-KERNEL-CLAIM | head -c $BYTES > "$scratch/pattern"
head -c $BYTES /dev/zero > "$scratch/zeros"

# The maker's SATA drive that trims, unpartitioned (the one 94a destroys).
id=$(trimming_sata)
[ -n "$id" ] || { fail "the scenario has no unpartitioned SATA drive of the maker's that trims"; exit 0; }
blk=$(drive_block "$id")
disk=${blk##*/}
sel="-drive_serial $(ident "$id" serial)"

GOT=() BAD=()
for f in /sys/class/block/"$disk"/holders/* /sys/class/block/"$disk"/"$disk"*/partition; do
  [ -e "$f" ] && BAD+=("$f")
done
grep -q "^$blk " /proc/swaps && BAD+=("active swap")
awk '{ print $3 }' /proc/self/mountinfo | grep -qx "$(cat "/sys/class/block/$disk/dev")" && BAD+=("a mount")
[ ${#BAD[@]} -eq 0 ] || { fail "$id: $blk is in use before the check: ${BAD[*]}"; exit 0; }
if ! write_at "$blk" $offset "$scratch/pattern"; then
  fail "$id: cannot write the test pattern to $blk"; exit 0
fi

if ! start_holder "$blk" "$local_dir"; then
  fail "$id: the holder did not take $blk exclusively: $HOLDER_ERROR"
  exit 0
fi
pass "$id: a python process holds $blk open with O_EXCL"

logname=kernel-claim-$id-held.log
rm -f "$VM_OUT/quillon-files/$logname"
qin n "kernel-claim/$id-held-declined.txt" $sel -log "$logname" -data_set_management $LBA $COUNT
expect "$id: a trim of the held disk declined with \"n\" ends with status 81" "$QRC" 81
declined_verdict "$id: the trim of the disk another process holds warns as for a partition and asks"
log=$(cat "$VM_OUT/quillon-files/$logname" 2> /dev/null)
check "$id: the -log file says \"In use: $disk is claimed by the kernel.\"" \
  has "$log" "In use: $disk is claimed by the kernel."
read_at "$blk" $offset $BYTES "$scratch/after-declined"
check "$id: the range still holds its data" cmp -s "$scratch/after-declined" "$scratch/pattern"

rc=0
end_holder || rc=$?
expect "$id: the holder ends by itself once its input is closed" "$rc" 0

logname=kernel-claim-$id-released.log
rm -f "$VM_OUT/quillon-files/$logname"
qin y "kernel-claim/$id-released.txt" $sel -log "$logname" -data_set_management $LBA $COUNT
GOT=() BAD=()
want "status" "$QRC" 0
has "$QOUT" "(Y|N):" && GOT+=("question") || BAD+=("no question")
has "$QOUT" "$PARTITION_LINE" && BAD+=("a partition warning")
has "$(cat "$VM_OUT/quillon-files/$logname" 2> /dev/null)" "In use:" && BAD+=("an \"In use:\" record in the -log file")
read_at "$blk" $offset $BYTES "$scratch/after-trim"
cmp -s "$scratch/after-trim" "$scratch/zeros" && GOT+=("range reads zeros") || BAD+=("the range does not read zeros")
verdict "$id: once the holder has ended the disk is free: the trim asks without the partition warning and, answered \"y\", trims" "%L"
