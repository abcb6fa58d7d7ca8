#!/bin/bash
# Times quillon's drive list against what a user would run instead, "nvme list" plus
# "smartctl -i" on every drive, and against the peers' bare enumeration, "smartctl --scan-open",
# in the same boot; times the same list with the debug log of "-log", written to a folder of the
# guest's own memory (as to a local disk) and to the results share, where the checks write
# theirs; counts the processes quillon starts and measures its peak resident size.
# A benchmark, not a test: it fails only when it cannot run.
source "$VM_REPO/tests/vm/lib/checklib.sh"
load_scenario || { fail "scenario does not load"; exit 1; }
runs=${VM_BENCH_RUNS:-5}

[ -x "$VM_QUILLON" ] || { fail "no quillon binary at $VM_QUILLON"; exit 0; }
oracles=$TMPDIR/bench-oracles.sh
{
  echo "nvme list > /dev/null 2>&1"
  for id in "${DRIVE_IDS[@]}"; do
    case "$(drive_kind "$id")" in
      nvme|nvmet) echo "smartctl -i $(drive_ctrl "$id") > /dev/null 2>&1" ;;
      scsi_debug) group_members "$id" | while read -r blk _; do echo "smartctl -i $blk > /dev/null 2>&1"; done ;;
      *) echo "smartctl -i $(drive_block "$id") > /dev/null 2>&1" ;;
    esac
  done
  echo "exit 0"
} > "$oracles"
ndrives=$(grep -c '^smartctl' "$oracles")
quillon_cmd="$VM_QUILLON -drive_list > /dev/null 2>&1"
# On the results share (a host folder over 9p) every system call on the log is a round trip to
# the host; the guest's /run is a tmpfs.
logdir=$VM_OUT/bench-log
localdir=/run/bench-log
mkdir -p "$logdir" "$localdir"
log_cmd() { printf 'cd %q && %q -log bench.log -drive_list > /dev/null 2>&1' "$1" "$VM_QUILLON"; }
echo "drives: $ndrives; runs: $runs"

mean_ms() {   # mean_ms COMMAND: wall-clock mean in milliseconds over the runs
  local json=$TMPDIR/bench-$$.json
  if command -v hyperfine > /dev/null; then
    hyperfine --style none --warmup 1 --runs "$runs" --export-json "$json" "$1" > /dev/null 2>&1 &&
      jq -r '.results[0].mean * 1000 | floor' "$json"
  else
    local i t0 t1
    bash -c "$1"
    t0=$(date +%s%N)
    for ((i = 0; i < runs; i++)); do bash -c "$1"; done
    t1=$(date +%s%N)
    echo $(( (t1 - t0) / runs / 1000000 ))
  fi
}
q=$(mean_ms "$quillon_cmd")
o=$(mean_ms "bash $oracles")
s=$(mean_ms "smartctl --scan-open > /dev/null 2>&1")
ql=$(mean_ms "$(log_cmd "$localdir")")
qs=$(mean_ms "$(log_cmd "$logdir")")
[ -n "$q" ] && [ -n "$o" ] && [ -n "$s" ] && [ -n "$ql" ] && [ -n "$qs" ] || { fail "timing failed"; exit 0; }
# The records of one run with -log.
rm -f "$logdir/bench.log"
bash -c "$(log_cmd "$logdir")"
records=$(grep -cE '^\[[0-9][0-9]:[0-9][0-9]:[0-9][0-9]:00\] ' "$logdir/bench.log" 2>/dev/null)

# Processes, not threads: every execve and every clone without CLONE_THREAD.
trace=$TMPDIR/bench-processes.txt
procs=""
if strace -f -e trace=execve,fork,vfork,clone,clone3 -o "$trace" "$VM_QUILLON" -drive_list > /dev/null 2>&1; then
  procs=$(grep -E 'execve\(|fork\(|clone3?\(' "$trace" | grep -vc 'CLONE_THREAD')
fi
rss() {   # rss COMMAND...: peak resident set size in KiB
  /usr/bin/time -f '%M' -o "$TMPDIR/bench-rss.txt" "$@" > /dev/null 2>&1
  tail -n 1 "$TMPDIR/bench-rss.txt"
}
qrss=$(rss "$VM_QUILLON" -drive_list)
srss=$(rss smartctl --scan-open)
tool=$(command -v hyperfine > /dev/null && echo hyperfine || echo "date loop")
echo "BENCH $VM_SCENARIO: $ndrives drives, $runs runs ($tool)"
echo "BENCH   quillon -drive_list:              ${q} ms"
echo "BENCH   nvme list + smartctl -i per drive: ${o} ms"
echo "BENCH   smartctl --scan-open:               ${s} ms"
echo "BENCH   quillon -log FILE -drive_list:    ${ql} ms in the guest's tmpfs, ${qs} ms on the results share (${records:-0} log records a run)"
if [ "$q" -gt 0 ]; then
  echo "BENCH   ratio (tools / quillon): $(awk -v a="$o" -v b="$q" 'BEGIN { printf "%.2f", a / b }')"
  echo "BENCH   ratio (quillon / smartctl --scan-open): $(awk -v a="$q" -v b="$s" 'BEGIN { printf "%.2f", a / b }')"
  echo "BENCH   ratio (quillon -log FILE / without -log): $(awk -v a="$ql" -v b="$q" 'BEGIN { printf "%.2f", a / b }') in the guest's tmpfs, $(awk -v a="$qs" -v b="$q" 'BEGIN { printf "%.2f", a / b }') on the results share"
fi
echo "BENCH   quillon -drive_list processes: ${procs:-unknown} (execve and fork, threads not counted)"
echo "BENCH   peak RSS: quillon -drive_list ${qrss:-unknown} KiB, smartctl --scan-open ${srss:-unknown} KiB"
pass "benchmark ran on $ndrives drives"
