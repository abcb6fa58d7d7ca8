#!/bin/bash
# A disk whose node is missing from /dev (a container handed only /dev/sgN, a static or chroot
# /dev) is still probed: the tool opens it exclusively through a node of its own made from the
# number sysfs gives. The maker's trimming SATA drive loses its /dev node; a python process holds
# the disk with O_EXCL through a node this check makes in a folder of its own. "-data_set_management"
# on that disk must warn as for a partition and ask; "n" ends 81 with "Canceled.", the range keeps
# its data and the -log file says the disk is claimed by the kernel. Once the holder has ended,
# the same trim asks without the warning, the -log file says how the disk was reached, and,
# answered "y", it trims the range. The node is put back at the end, as it was.
source "$VM_REPO/tests/vm/lib/checklib.sh"
load_scenario || { fail "scenario does not load"; exit 1; }

if [ ! -x "$VM_QUILLON" ]; then
  fail "no quillon binary at $VM_QUILLON (build the tree first, or pass --build DIR)"
  exit 0
fi

scratch=$VM_OUT/no-dev-node
local_dir=${TMPDIR:-/run}/no-dev-node
mkdir -p "$scratch" "$local_dir" "$VM_OUT/inventory/quillon/no-dev-node"
BYTES=1048576
LBA=2100000
COUNT=2048
offset=$((LBA * 512))
yes QUILLON-NO-DEV-NODE | head -c $BYTES > "$scratch/pattern"
head -c $BYTES /dev/zero > "$scratch/zeros"

id=$(trimming_sata)
[ -n "$id" ] || { fail "the scenario has no unpartitioned SATA drive of the maker's that trims"; exit 0; }
blk=$(drive_block "$id")
disk=${blk##*/}
sel="-drive_serial $(ident "$id" serial)"
number=$(cat "/sys/class/block/$disk/dev")
major=${number%%:*} minor=${number##*:}
[ -b "$blk" ] || { fail "$id: $blk is not a block node before the check"; exit 0; }
mode=$(stat -c %a "$blk") owner=$(stat -c %u:%g "$blk")

# The check's own node of the disk, in a folder only root enters, for the holder and for dd.
# In /dev (devtmpfs), where device nodes open whatever the guest mounts its tmpfs with.
own=$(mktemp -d /dev/.no-dev-node-check.XXXXXX)
mknod "$own/disk" b "$major" "$minor" || { fail "$id: cannot make a node of $number in $own"; exit 0; }
if ! write_at "$own/disk" $offset "$scratch/pattern"; then
  fail "$id: cannot write the test pattern through $own/disk"; exit 0
fi

restore() {
  if [ ! -e "$blk" ]; then
    mknod -m "$mode" "$blk" b "$major" "$minor" && chown "$owner" "$blk"
  fi
  rm -rf "$own"
}
trap restore EXIT
rm -f "$blk"
[ -e "$blk" ] && { fail "$id: $blk cannot be removed"; exit 0; }
pass "$id: $blk is gone from /dev"

if ! start_holder "$own/disk" "$local_dir"; then
  fail "$id: the holder did not take the disk exclusively: $HOLDER_ERROR"
  exit 0
fi
pass "$id: a python process holds $disk with O_EXCL through a node of its own"

logname=no-dev-node-$id-held.log
rm -f "$VM_OUT/quillon-files/$logname"
qin n "no-dev-node/$id-held-declined.txt" $sel -log "$logname" -data_set_management $LBA $COUNT
expect "$id: a trim of the held disk without a /dev node, declined with \"n\", ends with status 81" "$QRC" 81
declined_verdict "$id: the trim of the held disk without a /dev node warns as for a partition and asks"
log=$(cat "$VM_OUT/quillon-files/$logname" 2> /dev/null)
check "$id: the -log file says \"In use: $disk is claimed by the kernel.\"" \
  has "$log" "In use: $disk is claimed by the kernel."
read_at "$own/disk" $offset $BYTES "$scratch/after-declined"
check "$id: the range still holds its data" cmp -s "$scratch/after-declined" "$scratch/pattern"
check "$id: the tool left no node behind in /dev" test -z "$(find /dev -maxdepth 1 -name '.quillon-node.*')"

rc=0
end_holder || rc=$?
expect "$id: the holder ends by itself once its input is closed" "$rc" 0

logname=no-dev-node-$id-released.log
rm -f "$VM_OUT/quillon-files/$logname"
qin y "no-dev-node/$id-released.txt" $sel -log "$logname" -data_set_management $LBA $COUNT
GOT=() BAD=()
want "status" "$QRC" 0
has "$QOUT" "(Y|N):" && GOT+=("question") || BAD+=("no question")
has "$QOUT" "$PARTITION_LINE" && BAD+=("a partition warning")
log=$(cat "$VM_OUT/quillon-files/$logname" 2> /dev/null)
has "$log" "In use:" && BAD+=("an \"In use:\" record in the -log file")
has "$log" "/dev/$disk does not exist; $disk is reached through a node of the tool's own." &&
  GOT+=("the -log file says how the disk was reached") || BAD+=("no record of the tool's own node in the -log file")
read_at "$own/disk" $offset $BYTES "$scratch/after-trim"
cmp -s "$scratch/after-trim" "$scratch/zeros" && GOT+=("range reads zeros") || BAD+=("the range does not read zeros")
verdict "$id: once the holder has ended the disk is free: the trim asks without the partition warning and, answered \"y\", trims" "%L"
check "$id: the tool left no node behind in /dev" test -z "$(find /dev -maxdepth 1 -name '.quillon-node.*')"

restore
trap - EXIT
GOT=() BAD=()
[ -b "$blk" ] && GOT+=("block node") || BAD+=("no block node")
want "number" "$(stat -c %t:%T "$blk" 2> /dev/null)" "$(printf '%x:%x' "$major" "$minor")"
want "mode" "$(stat -c %a "$blk" 2> /dev/null)" "$mode"
verdict "$id: $blk is back as it was" "%L"
