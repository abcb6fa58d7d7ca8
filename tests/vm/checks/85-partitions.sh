#!/bin/bash
# The partition probe of the device layer on the scenario drives that carry a partition table
# (key "parts"): one scan with partitions on (tests/vm_partition_probe; the shipped program
# scans without them) must list every partition with the file-system type lsblk -f reads and,
# for its free and total bytes, what df reports for the same file system. The probe's test
# mounts must be read-only, nosuid, nodev and noexec, with the type the partition itself names
# (vfat is a module this kernel loads only then), and all undone: nothing left mounted, the
# test folder gone.
source "$VM_REPO/tests/vm/lib/checklib.sh"
load_scenario || { fail "scenario does not load"; exit 1; }

probe=$VM_BUILD/tests/vm_partition_probe
[ -x "$probe" ] || { fail "no partition probe at $probe (build the tree first, or pass --build DIR)"; exit 0; }
for tool in strace lsblk df; do
  command -v "$tool" > /dev/null || { fail "$tool is not installed (scripts/packages.txt lists it)"; exit 0; }
done

ids=()
for id in "${DRIVE_IDS[@]}"; do [ -n "$(drive_get "$id" parts)" ] && ids+=("$id"); done
[ ${#ids[@]} -gt 0 ] || { fail "scenario $VM_SCENARIO has no drive with partitions (key parts)"; exit 0; }

inv=$VM_OUT/inventory/partitions
mkdir -p "$inv"
folder=/mnt/VexelTestFolder
# The guest's /mnt is the host's, read only: the test folder's parent is a scratch tmpfs for
# the probe's run, owned by root as the probe requires.
mounted_mnt=0
if ! mkdir -p "$folder" 2> /dev/null; then
  mount -t tmpfs -o size=1m,mode=0755 quillon-mnt /mnt || { fail "cannot put a scratch tmpfs on /mnt"; exit 0; }
  mounted_mnt=1
else
  rmdir "$folder"
fi
undo_mnt() { [ "$mounted_mnt" = 1 ] && umount /mnt; mounted_mnt=0; }
trap undo_mnt EXIT

modules_before=$(< /proc/filesystems)
timeout -k 5 "$VM_RUN_TIMEOUT" strace -f -qq -e trace=mount,umount2 -o "$inv/probe.strace" "$probe" > "$inv/probe.txt" 2> "$inv/probe.err"
rc=$?
probe_out=$(< "$inv/probe.txt")
printf '%s\n' "$probe_out"
mounts_after=$(< /proc/mounts)
folder_left=no; [ -e "$folder" ] && folder_left=yes
undo_mnt
[ "$rc" = 0 ] || { fail "the partition probe ended with status $rc ($(head -c 300 "$inv/probe.err"))"; exit 0; }

declare -A P_TYPE=() P_FREE=() P_TOTAL=() P_DEV=()
while IFS=$'\t' read -r dev part type free total os; do
  [[ $part == /dev/* ]] || continue
  P_DEV[$part]=$dev; P_TYPE[$part]=$type; P_FREE[$part]=$free; P_TOTAL[$part]=$total
done <<< "$probe_out"

# The probe's own mounts, from its trace: every one read-only, nosuid, nodev and noexec on the
# test folder, each undone.
trace=$(< "$inv/probe.strace")
n_mount=0 n_umount=0 bad_mounts=() mounted_types=()
while IFS= read -r line; do
  if [[ $line =~ mount\(\"([^\"]*)\",\ \"([^\"]*)\",\ \"([^\"]*)\",\ ([A-Z_|]+) ]]; then
    n_mount=$((n_mount + 1))
    flags=${BASH_REMATCH[4]}
    [[ $line == *' = 0' ]] && mounted_types+=("${BASH_REMATCH[1]}=${BASH_REMATCH[3]}")
    for f in MS_RDONLY MS_NOSUID MS_NODEV MS_NOEXEC; do
      [[ "|$flags|" == *"|$f|"* ]] || { bad_mounts+=("${BASH_REMATCH[1]} without $f"); break; }
    done
    [ "${BASH_REMATCH[2]}" = "$folder" ] || bad_mounts+=("${BASH_REMATCH[1]} on ${BASH_REMATCH[2]}")
  elif [[ $line == *umount2\(\"$folder\"* && $line == *' = 0' ]]; then
    n_umount=$((n_umount + 1))
  fi
done <<< "$trace"
want "mounts made" "$([ "$n_mount" -gt 0 ] && echo some || echo none)" some
want "mount options" "${bad_mounts[*]}" ""
want "successful mounts undone" "$n_umount" "${#mounted_types[@]}"
want "test folder removed" "$folder_left" no
want "test folder left mounted" "$(grep -c " $folder " <<< "$mounts_after")" 0
verdict "the probe's test mounts: read-only, nosuid, nodev, noexec on $folder, each undone ($n_mount mount calls)"

# lsblk (-f or its FSTYPE column) reads the types from udev's database, which this guest does not run: a udev daemon
# fills it for the block devices (after the probe, which therefore found no help there), and
# stops again when the check ends.
# The checks run in a chroot, where systemd's tools refuse to act unless told to go ahead.
export SYSTEMD_IGNORE_CHROOT=1
udev_started=0
stop_udev() { [ "$udev_started" = 1 ] && udevadm control --exit 2> /dev/null; udev_started=0; }
trap 'stop_udev; undo_mnt' EXIT
if /lib/systemd/systemd-udevd --daemon --resolve-names=never 2> "$inv/udevd.err"; then
  udev_started=1
  udevadm trigger --action=add --subsystem-match=block 2>> "$inv/udevd.err"
  # Until udev's queue is empty, so the database holds each partition's type before lsblk reads
  # it. A busy host can need minutes under emulation; a settle that gives up says so here rather
  # than as a missing type further down.
  udevadm settle --timeout=400 2>> "$inv/udevd.err" ||
    fail "udev did not handle the block devices' events within 400 s ($(tail -c 200 "$inv/udevd.err"))"
else
  fail "the udev daemon does not start, so lsblk -f cannot read file-system types ($(head -c 200 "$inv/udevd.err"))"
fi

for id in "${ids[@]}"; do
  blk=$(drive_block "$id")
  [ -n "$blk" ] && [ "$blk" != - ] || { fail "$id: no block node"; continue; }
  n=0
  for spec in $(drive_get "$id" parts); do
    n=$((n + 1))
    fs=${spec%%:*}; mib=${spec#*:}; mib=${mib%M}
    part=$blk$n
    # lsblk: the partition's size from the kernel, its type from udev's database (as lsblk -f).
    oracle_to lsb "partitions/lsblk-${part##*/}.txt" lsblk -n -b -P -o FSTYPE,SIZE,TYPE "$part"
    l_type=none l_size=none l_kind=none
    [[ $lsb =~ FSTYPE=\"([^\"]*)\"\ SIZE=\"([0-9]*)\"\ TYPE=\"([^\"]*)\" ]] &&
      l_type=${BASH_REMATCH[1]} l_size=${BASH_REMATCH[2]} l_kind=${BASH_REMATCH[3]}
    want "lsblk type" "$l_type" "$fs"
    want "lsblk size" "$l_size" "$((mib * 1048576))"
    want "lsblk kind" "$l_kind" part
    want "listed by the probe under" "${P_DEV[$part]:-none}" "$(drive_sg "$id")"
    want "probed type" "${P_TYPE[$part]:-none}" "$fs"
    mine=0 other=0
    for m in "${mounted_types[@]}"; do
      [[ $m == "$part="* ]] || continue
      if [ "$m" = "$part=$fs" ]; then mine=$((mine + 1)); else other=$((other + 1)); fi
    done
    want "test mounts with its own type" "$([ "$mine" -gt 0 ] && echo some || echo none)" some
    want "test mounts with another type" "$other" 0
    if [ "$fs" = vfat ] && ! grep -qw vfat <<< "$modules_before"; then
      want "vfat module loaded by the probe's mount" "$(grep -cw vfat /proc/filesystems)" 1
    fi
    # df on the same file system, mounted read-only here for the comparison (after the probe,
    # so that nothing of this check loaded a module for it).
    dir=$TMPDIR/df-${part##*/}
    mkdir -p "$dir"
    if mount -t "$fs" -o ro,nosuid,nodev,noexec "$part" "$dir"; then
      oracle_to d "partitions/df-${part##*/}.txt" df -B1 --output=fstype,size,used,avail "$dir"
      umount "$dir"
      read -r d_type _ d_used d_avail <<< "$(tail -n 1 <<< "$d")"
      want "df type" "$d_type" "$fs"
      want "free bytes (df avail)" "${P_FREE[$part]:-none}" "$d_avail"
      want "total bytes (df used + avail, in 512-byte blocks)" "${P_TOTAL[$part]:-none}" \
        "$(( ((d_used + 511) / 512 + (d_avail + 511) / 512) * 512 ))"
    else
      BAD+=("the check could not mount $part for df")
    fi
    rmdir "$dir" 2> /dev/null
    verdict "$id: partition $part: $fs, ${P_FREE[$part]:-?} of ${P_TOTAL[$part]:-?} bytes free, as lsblk -f and df read it"
  done
  # No partition beyond those of the table.
  extra=0
  for part in "${!P_DEV[@]}"; do
    [[ $part == "$blk"[0-9]* ]] && [ "${part#$blk}" -gt "$n" ] && extra=$((extra + 1))
  done
  expect "$id: partitions the probe lists beyond the table's $n" "$extra" 0
done
