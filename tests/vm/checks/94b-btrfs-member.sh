#!/bin/bash
# A btrfs member that the mount table does not name is still in use: a btrfs over the scenario's
# spare disk (first) and the maker's trimming SATA drive (second) is mounted, so /proc's mount
# table names only the first device and the second shows only under /sys/fs/btrfs/FSID/devices.
# "-data_set_management" on the second device must warn as for a partition and ask; "n" ends 81
# with "Canceled.", the range keeps its data and the -log file names the btrfs member. Once the
# file system is unmounted the same run asks without the warning.
source "$VM_REPO/tests/vm/lib/checklib.sh"
load_scenario || { fail "scenario does not load"; exit 1; }

if [ ! -x "$VM_QUILLON" ]; then
  fail "no quillon binary at $VM_QUILLON (build the tree first, or pass --build DIR)"
  exit 0
fi

scratch=$VM_OUT/btrfs-member
mnt=${TMPDIR:-/run}/btrfs-member
mkdir -p "$scratch" "$mnt" "$VM_OUT/inventory/quillon/btrfs-member"
BYTES=1048576
# Far past what a fresh two-device btrfs allocates on either member (its chunks start near the
# front) and below its third superblock copy at 256 GiB, so the pattern and the file system
# leave each other alone.
LBA=400000000
COUNT=2048
offset=$((LBA * 512))
yes QUILLON-BTRFS-MEMBER | head -c $BYTES > "$scratch/pattern"

second=
first=
for id in "${DRIVE_IDS[@]}"; do
  # The second device: the maker's SATA drive that trims, unpartitioned (the one 94a destroys).
  if [ -z "$second" ] && [ "$(drive_kind "$id")" = sata ] && [ "$(drive_get "$id" maker no)" = yes ] &&
     [ -n "$(drive_get "$id" discard)" ] && [ -z "$(drive_get "$id" parts)" ]; then
    second=$id
  elif [ -z "$first" ] && [ "$(drive_get "$id" spare no)" = yes ] && [ -z "$(drive_get "$id" parts)" ]; then
    first=$id
  fi
done
if [ -z "$second" ] || [ -z "$first" ]; then
  fail "the scenario needs an unpartitioned SATA drive of the maker's that trims and a spare disk (spare=yes)" \
       "for the two-device btrfs (found: '${second}' and '${first}')"
  exit 0
fi
command -v mkfs.btrfs > /dev/null || { fail "mkfs.btrfs is missing (btrfs-progs, scripts/packages.txt)"; exit 0; }
# The kernel loads btrfs for a mount of that type by itself; loading it first makes a missing
# module a failure of its own rather than a failed mount.
if ! modprobe btrfs 2> "$scratch/modprobe" || [ ! -d /sys/fs/btrfs ]; then
  fail "the guest kernel cannot load btrfs: $(flat "$(cat "$scratch/modprobe")")"; exit 0
fi
pass "btrfs is loaded in the guest kernel (/sys/fs/btrfs is there)"

blk1=$(drive_block "$first")
blk2=$(drive_block "$second")
disk1=${blk1##*/}
disk2=${blk2##*/}
sel="-drive_serial $(ident "$second" serial)"

if ! write_at "$blk2" $offset "$scratch/pattern"; then
  fail "$second: cannot write the test pattern to $blk2"; exit 0
fi
# -K: no TRIM of the whole devices, which would take the pattern with it.
if ! mkfs.btrfs -f -K -d single -m raid1 "$blk1" "$blk2" > "$scratch/mkfs" 2>&1; then
  fail "mkfs.btrfs over $blk1 and $blk2 failed: $(flat "$(cat "$scratch/mkfs")")"; exit 0
fi
# device= names the second member to the kernel, so no scan through /dev/btrfs-control is needed.
if ! mount -t btrfs -o "device=$blk2" "$blk1" "$mnt" 2> "$scratch/mount"; then
  fail "mount of the btrfs over $blk1 and $blk2 failed: $(flat "$(cat "$scratch/mount")")"
  wipefs -a -q "$blk1" "$blk2"
  exit 0
fi

# What the check rests on: the mount table names the first device only, and the second is a
# member the kernel lists.
fsid=
for dir in /sys/fs/btrfs/*/devices; do
  [ -e "$dir/$disk2" ] && { fsid=${dir%/devices}; fsid=${fsid##*/}; }
done
sources=$(awk -v m="$mnt" '{ for (i = 7; i <= NF; i++) if ($i == "-") { if ($5 == m) print $(i + 2); break } }' /proc/self/mountinfo)
GOT=() BAD=()
want "mount sources of $mnt" "$sources" "$blk1"
want "mount table naming $blk2" "$(grep -c " $blk2 " /proc/self/mountinfo)" 0
[ -n "$fsid" ] || BAD+=("no /sys/fs/btrfs/FSID/devices/$disk2")
[ -e "/sys/fs/btrfs/$fsid/devices/$disk1" ] || BAD+=("no /sys/fs/btrfs/$fsid/devices/$disk1")
verdict "the btrfs over $disk1 and $disk2 is mounted on $mnt: the mount table names $blk1 only, /sys/fs/btrfs/$fsid/devices lists both" \
        "%N facts"

logname=btrfs-member-$second-mounted.log
rm -f "$VM_OUT/quillon-files/$logname"
qin n "btrfs-member/$second-mounted-declined.txt" $sel -log "$logname" -data_set_management $LBA $COUNT
expect "$second: a trim of the second btrfs member declined with \"n\" ends with status 81" "$QRC" 81
declined_verdict "$second: the trim of the member the mount table does not name warns as for a partition and asks"
log=$(cat "$VM_OUT/quillon-files/$logname" 2> /dev/null)
check "$second: the -log file names the member: \"In use: $disk2 is a member of the btrfs file system $fsid.\"" \
  has "$log" "In use: $disk2 is a member of the btrfs file system $fsid."
read_at "$blk2" $offset $BYTES "$scratch/after-declined"
check "$second: the range still holds its data" cmp -s "$scratch/after-declined" "$scratch/pattern"

if ! umount "$mnt" 2> "$scratch/umount"; then
  fail "umount of $mnt failed: $(flat "$(cat "$scratch/umount")")"
fi
# The same run on the unmounted member: the kernel lists it no longer, and nothing else uses it.
if [ -z "$fsid" ] || [ -e "/sys/fs/btrfs/$fsid" ]; then
  fail "the btrfs over $disk1 and $disk2 is still listed under /sys/fs/btrfs after the unmount, or never was"
else
  logname=btrfs-member-$second-unmounted.log
  rm -f "$VM_OUT/quillon-files/$logname"
  qin n "btrfs-member/$second-unmounted-declined.txt" $sel -log "$logname" -data_set_management $LBA $COUNT
  GOT=() BAD=()
  want "status" "$QRC" 81
  has "$QOUT" "(Y|N):" && GOT+=("question") || BAD+=("no question")
  has "$QOUT" "$PARTITION_LINE" && BAD+=("a partition warning")
  has "$(cat "$VM_OUT/quillon-files/$logname" 2> /dev/null)" "In use:" && BAD+=("an \"In use:\" record in the -log file")
  verdict "$second: once unmounted the member is free: the trim asks without the partition warning, \"n\" ends 81" "%L"
fi
wipefs -a -q "$blk1" "$blk2"
dd if=/dev/zero of="$blk2" bs=4096 seek=$((offset / 4096)) count=$((BYTES / 4096)) oflag=direct conv=notrunc status=none
