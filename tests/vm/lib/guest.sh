#!/bin/bash
# The job inside the test guest, run in a chroot of the host's root (read-only) by lib/init.
# It loads the storage drivers, builds the drives the guest makes itself (NVMe over TCP,
# scsi_debug), waits for every drive of the scenario to appear, then runs each check script in
# order with its own time limit. Results go to the writable share:
#   results.txt        one line per check result: "PASS|FAIL|SKIP [check] text"
#   checks/NAME.log    everything a check printed
#   inventory/         what the oracles report for every drive node
export PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
export LC_ALL=C HOME=/run
set -u
VM_OUT=/run/vm-out
# shellcheck source=/dev/null
source "$VM_OUT/job.env"
export VM_OUT VM_REPO VM_BUILD VM_QUILLON VM_SCENARIO VM_CHECKS_DIR VM_CHECK_TIMEOUT VM_RUN_TIMEOUT VM_QEMU_VERSION VM_BENCH_RUNS
if mountpoint -q /tmp; then export TMPDIR=/tmp; else export TMPDIR=/run/tmp; fi
cd /run || exit 1

# shellcheck source=checklib.sh
source "$VM_REPO/tests/vm/lib/checklib.sh"
load_scenario || { echo "FAIL [setup] scenario $VM_SCENARIO does not load" >> "$VM_OUT/results.txt"; exit 1; }

setup_fail() { echo "FAIL [setup] $*" >> "$VM_OUT/results.txt"; echo "setup: $*" >&2; }

log "loading storage drivers"
for m in ahci sd_mod sr_mod sg virtio_scsi nvme; do
  modprobe "$m" || setup_fail "cannot load the driver $m"
done

# NVMe over TCP: the guest kernel's own NVMe target on the loopback interface, one subsystem
# per drive, each with a file-backed namespace; then the host side connects to it.
nvmet_setup() {
  local id=$1 cfs=/sys/kernel/config/nvmet nqn port file
  nqn="nqn.2024-01.test.quillon:$id"
  port=$((4420 + $(drive_index "$id")))
  file=/run/nvmet-$id.img
  modprobe configfs && modprobe nvmet && modprobe nvmet_tcp && modprobe nvme_tcp || return 1
  mountpoint -q /sys/kernel/config || mount -t configfs configfs /sys/kernel/config || return 1
  truncate -s "$(drive_get "$id" size)" "$file" || return 1
  mkdir "$cfs/subsystems/$nqn" || return 1
  echo 1 > "$cfs/subsystems/$nqn/attr_allow_any_host" || return 1
  printf '%s' "$(drive_get "$id" model)" > "$cfs/subsystems/$nqn/attr_model" || return 1
  printf '%s' "$(drive_get "$id" serial)" > "$cfs/subsystems/$nqn/attr_serial" || return 1
  if [ -n "$(drive_get "$id" fw)" ]; then
    if [ -e "$cfs/subsystems/$nqn/attr_firmware" ]; then
      printf '%s' "$(drive_get "$id" fw)" > "$cfs/subsystems/$nqn/attr_firmware" || return 1
    else
      echo "nvmet: this kernel cannot set the firmware revision" >&2
    fi
  fi
  mkdir "$cfs/subsystems/$nqn/namespaces/1" || return 1
  printf '%s' "$file" > "$cfs/subsystems/$nqn/namespaces/1/device_path" || return 1
  echo 1 > "$cfs/subsystems/$nqn/namespaces/1/buffered_io" || return 1
  echo 1 > "$cfs/subsystems/$nqn/namespaces/1/enable" || return 1
  mkdir "$cfs/ports/$port" || return 1
  echo tcp > "$cfs/ports/$port/addr_trtype"
  echo ipv4 > "$cfs/ports/$port/addr_adrfam"
  echo 127.0.0.1 > "$cfs/ports/$port/addr_traddr"
  echo "$port" > "$cfs/ports/$port/addr_trsvcid"
  ln -s "$cfs/subsystems/$nqn" "$cfs/ports/$port/subsystems/$nqn" || return 1
  timeout 60 nvme connect -t tcp -a 127.0.0.1 -s "$port" -n "$nqn" \
    --hostnqn="nqn.2014-08.org.nvmexpress:uuid:00000000-0000-4000-8000-000000000001" \
    --hostid=00000000-0000-4000-8000-000000000001 >&2
}

# scsi_debug: one host with one target per drive of the group, identity from the scenario.
scsi_debug_setup() {
  local id=$1
  local args=(num_tgts="$(drive_get "$id" count)" max_luns=1 add_host=1
              dev_size_mb="$(drive_get "$id" size_mb)" sector_size="$(drive_get "$id" lbs 512)")
  [ -n "$(drive_get "$id" vendor)" ] && args+=(inq_vendor="$(drive_get "$id" vendor)")
  [ -n "$(drive_get "$id" product)" ] && args+=(inq_product="$(drive_get "$id" product)")
  [ -n "$(drive_get "$id" fw)" ] && args+=(inq_rev="$(drive_get "$id" fw)")
  # params: further module parameters, blank-separated (the faults scenario's provisioning).
  local extra; read -r -a extra <<< "$(drive_get "$id" params)"
  args+=("${extra[@]}")
  modprobe scsi_debug "${args[@]}"
}

for id in "${DRIVE_IDS[@]}"; do
  case "$(drive_kind "$id")" in
    nvmet) log "starting the NVMe/TCP target for $id"; nvmet_setup "$id" || setup_fail "NVMe over TCP drive $id could not be set up" ;;
    scsi_debug) log "loading scsi_debug for $id"; scsi_debug_setup "$id" || setup_fail "scsi_debug group $id could not be loaded" ;;
  esac
done

# Every drive of the scenario must show up; the kernel probes asynchronously, so wait, bounded.
log "waiting for the drives"
deadline=$(( $(date +%s) + 60 ))
while :; do
  kernel_view > "$VM_OUT/kernel-view.txt"
  load_view "$VM_OUT/kernel-view.txt"
  missing=()
  for id in "${DRIVE_IDS[@]}"; do drive_present "$id" || missing+=("$id"); done
  [ ${#missing[@]} -eq 0 ] && break
  if [ "$(date +%s)" -ge "$deadline" ]; then
    log "still missing after 60s: ${missing[*]}"
    break
  fi
  sleep 1
done
# The disk driver binds and reads the partition table after the SCSI device is seen, so a
# disk's block node and its partitions may trail its first sight: wait (bounded) until every
# SCSI disk of the view has its block node and every drive made with partitions shows them all.
settled() {
  local line cls typ blk id want have e
  for line in "${VIEW[@]}"; do
    IFS=$'\t' read -r cls _ blk typ _ <<< "$line"
    [ "$cls" = scsi ] && [ "$typ" = 0 ] && [ "$blk" = - ] && return 1
  done
  for id in "${DRIVE_IDS[@]}"; do
    want=$(drive_get "$id" parts); [ -n "$want" ] || continue
    read -r -a want <<< "$want"
    blk=$(drive_block "$id"); [ -n "$blk" ] && [ "$blk" != - ] || return 1
    have=0; for e in /sys/class/block/"${blk#/dev/}"/"${blk#/dev/}"*; do [ -e "$e/partition" ] && have=$((have + 1)); done
    [ "$have" -ge "${#want[@]}" ] || return 1
  done
}
deadline=$(( $(date +%s) + 60 ))
until settled; do
  if [ "$(date +%s)" -ge "$deadline" ]; then log "block nodes or partitions still missing after 60s"; break; fi
  sleep 0.5
  kernel_view > "$VM_OUT/kernel-view.txt"
  load_view "$VM_OUT/kernel-view.txt"
done
kernel_view > "$VM_OUT/kernel-view.txt"
log "kernel view:"; cat "$VM_OUT/kernel-view.txt" >&2

mkdir -p "$VM_OUT/checks"
# shellcheck source=runcheck.sh
source "$VM_REPO/tests/vm/lib/runcheck.sh"
for f in "$VM_CHECKS_DIR"/*.sh; do
  [ -e "$f" ] || continue
  name=$(basename "$f" .sh)
  log "check $name"
  # The host names this check when the whole job runs out of time while it runs.
  echo "$name" > "$VM_OUT/running"
  run_check "$f" "$VM_OUT/checks" "$VM_OUT/results.txt" "$VM_CHECK_TIMEOUT"
done
rm -f "$VM_OUT/running"
sync
