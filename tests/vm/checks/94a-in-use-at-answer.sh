#!/bin/bash
# A disk that comes into use while the question waits is not erased: "-data_set_management" on
# the maker's SATA drive is started with its standard input on a fifo; once the question is
# printed the disk's file system is mounted, and only then is "y" written. The run must stop
# with status 4 and the line naming the mount, and the range must still hold its data. A run
# answered on a free disk afterwards trims the range (the hold taken just before the command
# does not read as a user).
source "$VM_REPO/tests/vm/lib/checklib.sh"
load_scenario || { fail "scenario does not load"; exit 1; }

if [ ! -x "$VM_QUILLON" ]; then
  fail "no quillon binary at $VM_QUILLON (build the tree first, or pass --build DIR)"
  exit 0
fi


scratch=$VM_OUT/in-use
# The fifo, the run's screen and the mount point live in the guest's own tmpfs: the results share
# holds no fifo.
local_dir=${TMPDIR:-/run}/in-use
mkdir -p "$scratch" "$local_dir" "$VM_OUT/inventory/quillon/in-use"
BYTES=1048576
LBA=2000000
COUNT=2048
yes QUILLON-IN-USE | head -c $BYTES > "$scratch/pattern"
head -c $BYTES /dev/zero > "$scratch/zeros"

# answer_when_asked FILE ANSWER ACTION ARGS...: quillon ARGS with standard input on a fifo;
# ACTION runs once the question is on the screen, then ANSWER is written. Sets QOUT and QRC.
answer_when_asked() {
  local file=$VM_OUT/inventory/quillon/$1 answer=$2 action=$3 fifo=$local_dir/answer pid waited=0
  shift 3
  rm -f "$fifo"
  mkfifo "$fifo"
  : > "$local_dir/out"
  timeout -k 5 "$VM_RUN_TIMEOUT" "$VM_QUILLON" "$@" < "$fifo" > "$local_dir/out" 2>&1 &
  pid=$!
  exec 3> "$fifo"
  # The question is flushed before the answer is read; the run waits for it until written.
  until grep -q '(Y|N):' "$local_dir/out" || ! kill -0 $pid 2> /dev/null; do
    [ $waited -ge $((VM_RUN_TIMEOUT * 10)) ] && break
    sleep 0.1
    waited=$((waited + 1))
  done
  if grep -q '(Y|N):' "$local_dir/out"; then
    "$action"
  else
    fail "$1: no question was printed: $(tail -n 3 "$local_dir/out" | tr '\n' ' ')"
  fi
  printf '%s\n' "$answer" >&3
  exec 3>&-
  wait $pid
  QRC=$?
  QOUT=$(cat "$local_dir/out")
  { echo "\$ quillon $*"; printf '%s\n' "$QOUT"; echo "[exit status $QRC]"; } > "$file"
}

done_one=no
for id in "${DRIVE_IDS[@]}"; do
  # A drive of the maker's that trims, with no partition table of the scenario's on it.
  [ "$(drive_kind "$id")" = sata ] && [ "$(drive_get "$id" maker no)" = yes ] || continue
  [ -n "$(drive_get "$id" discard)" ] && [ -z "$(drive_get "$id" parts)" ] || continue
  [ "$done_one" = no ] || continue
  done_one=yes
  blk=$(drive_block "$id")
  disk=${blk##*/}
  sel="-drive_serial $(ident "$id" serial)"
  offset=$((LBA * 512))
  mnt=$local_dir/mnt
  mkdir -p "$mnt"

  if ! mkfs.ext4 -q -F -E nodiscard "$blk" > "$scratch/mkfs" 2>&1; then
    fail "$id: mkfs.ext4 of $blk failed: $(tr '\n' ' ' < "$scratch/mkfs")"; continue
  fi
  if ! write_at "$blk" $offset "$scratch/pattern"; then
    fail "$id: cannot write the test pattern to $blk"; continue
  fi

  mount_it() { mount -t ext4 "$blk" "$mnt" || fail "$id: mount of $blk failed"; }
  answer_when_asked "in-use/$id-mounted-at-answer.txt" y mount_it $sel -data_set_management $LBA $COUNT
  expect "$id: a trim answered after the disk was mounted ends with status 4" "$QRC" 4
  check "$id: the run names the mount that came" has "$QOUT" \
    "Stopped before erasing: the drive came into use after the question: $disk is mounted on $mnt."
  check "$id: no success line" eval '! has "$QOUT" "Completed successfully."'
  umount "$mnt" 2> /dev/null
  read_at "$blk" $offset $BYTES "$scratch/after-stop"
  check "$id: the range still holds its data" cmp -s "$scratch/after-stop" "$scratch/pattern"

  # The same question answered on a free disk: the hold taken just before the trim is the tool's
  # own and does not stop it.
  nothing() { :; }
  answer_when_asked "in-use/$id-free-at-answer.txt" y nothing $sel -data_set_management $LBA $COUNT
  expect "$id: a trim answered on a free disk ends with status 0" "$QRC" 0
  read_at "$blk" $offset $BYTES "$scratch/after-trim"
  check "$id: the trimmed range reads back as zeros" cmp -s "$scratch/after-trim" "$scratch/zeros"
  dd if=/dev/zero of="$blk" bs=1M count=4 oflag=direct status=none
done
[ "$done_one" = yes ] || fail "the scenario has no unpartitioned SATA drive of the maker's that trims"
