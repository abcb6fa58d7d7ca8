#!/bin/bash
# Times quillon's drive list against what a user would run instead: "nvme list" plus
# "smartctl -i" on every drive. A benchmark, not a test: it fails only when it cannot run.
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
[ -n "$q" ] && [ -n "$o" ] || { fail "timing failed"; exit 0; }
tool=$(command -v hyperfine > /dev/null && echo hyperfine || echo "date loop")
echo "BENCH $VM_SCENARIO: $ndrives drives, $runs runs ($tool)"
echo "BENCH   quillon -drive_list:              ${q} ms"
echo "BENCH   nvme list + smartctl -i per drive: ${o} ms"
if [ "$q" -gt 0 ]; then
  echo "BENCH   ratio (tools / quillon): $(awk -v a="$o" -v b="$q" 'BEGIN { printf "%.2f", a / b }')"
fi
pass "benchmark ran on $ndrives drives"
