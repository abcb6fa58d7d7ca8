# shellcheck shell=bash
# Helpers for the checks that run inside the test guest (sourced by lib/guest.sh and by every
# check script). A check prints one line per result, and may print anything else besides:
#   PASS text | FAIL text | SKIP text
#
# Scenario drives are known by id after load_scenario:
#   DRIVE_IDS                   ids in scenario order
#   drive_kind ID               sata, cdrom, scsi, nvme, nvmet or scsi_debug
#   drive_get ID KEY [DEFAULT]  a key exactly as the scenario gives it
#   ident ID KEY                what the drive itself reports (see below), the expectation
#   drive_block ID              /dev/sdX, /dev/srN or the NVMe namespace /dev/nvmeXnY
#   drive_sg ID                 /dev/sgN (SCSI and SATA drives, the CD-ROM)
#   drive_ctrl ID               /dev/nvmeX (NVMe drives)
#   group_members ID            "block sg" lines of a scsi_debug group
# Forks are slow in the emulated guest, so device lookups read one table made by guest.sh
# (kernel-view.txt), not sysfs each time.
export LC_ALL=C

log() { printf '%(%H:%M:%S)T %s\n' -1 "$*" >&2; }

pass() { echo "PASS $*"; }
fail() { echo "FAIL $*"; }
skip() { echo "SKIP $*"; }

# expect LABEL ACTUAL EXPECTED: one PASS or FAIL line comparing two texts exactly.
expect() {
  if [ "$2" = "$3" ]; then pass "$1: '$2'"; else fail "$1: got '$2', expected '$3'"; fi
}

# trim_to VAR TEXT: VAR = TEXT without leading and trailing blanks (no subshell).
trim_to() {
  local s=$2
  s=${s#"${s%%[![:space:]]*}"}; s=${s%"${s##*[![:space:]]}"}
  printf -v "$1" '%s' "$s"
}
trim() { local t; trim_to t "$*"; printf '%s' "$t"; }

declare -a DRIVE_IDS=()
declare -A DRIVE_KIND=() DRIVE_KEY=()

load_scenario() {
  drive() {
    local kind=$1 id=$2 kv; shift 2
    DRIVE_IDS+=("$id"); DRIVE_KIND[$id]=$kind
    for kv in "$@"; do DRIVE_KEY[$id.${kv%%=*}]=${kv#*=}; done
  }
  # shellcheck source=/dev/null
  source "$VM_REPO/tests/vm/scenarios/$VM_SCENARIO.sh"
  local rc=$?
  unset -f drive
  [ "$rc" -eq 0 ] && [ -r "$VM_OUT/kernel-view.txt" ] && load_view "$VM_OUT/kernel-view.txt"
  return $rc
}

drive_kind() { printf '%s' "${DRIVE_KIND[$1]:-}"; }
drive_get() { printf '%s' "${DRIVE_KEY[$1.$2]-${3-}}"; }
drive_index() { local i=0 id; for id in "${DRIVE_IDS[@]}"; do [ "$id" = "$1" ] && { echo $i; return; }; i=$((i + 1)); done; echo -1; }

# ident ID KEY: the identity the drive reports, derived from the scenario and from what the
# emulator fixes itself:
#   model serial fw  as IDENTIFY (ATA, NVMe) reports them; for SCSI disks vendor, product,
#                    serial, fw as INQUIRY reports them
#   bytes lbs pbs    capacity in bytes, logical and physical sector size
# The emulated NVMe controller always calls itself "QEMU NVMe Ctrl" and reports the emulator's
# version as firmware; the kernel's NVMe target reports the kernel release (8 characters).
ident() {
  local id=$1 key=$2 kind=${DRIVE_KIND[$1]:-}
  case "$kind.$key" in
    nvme.model) drive_get "$id" model "QEMU NVMe Ctrl" ;;
    nvme.fw) drive_get "$id" fw "${VM_QEMU_VERSION:0:8}" ;;
    nvmet.fw) local r; r=$(uname -r); drive_get "$id" fw "${r:0:8}" ;;
    scsi_debug.bytes) echo $(( $(drive_get "$id" size_mb) * 1048576 )) ;;
    *.bytes) drive_get "$id" size ;;
    sata.lbs|cdrom.lbs) echo 512 ;;
    *.lbs) drive_get "$id" lbs 512 ;;
    nvme.pbs|nvmet.pbs|scsi_debug.pbs) ident "$id" lbs ;;
    *.pbs) drive_get "$id" pbs "$(ident "$id" lbs)" ;;
    *) drive_get "$id" "$key" ;;
  esac
}

# libata builds the INQUIRY data of an ATA drive: vendor "ATA", the first 16 characters of the
# model, and as revision the last 4 of the 8 firmware characters (the first 4 when those are
# blank).
libata_product() { local m; m=$(ident "$1" model); trim "${m:0:16}"; }
libata_rev() {
  local f; f=$(printf '%-8.8s' "$(ident "$1" fw)")
  if [ -n "$(trim "${f:4:4}")" ]; then trim "${f:4:4}"; else trim "${f:0:4}"; fi
}

# --- the kernel's view of the devices -------------------------------------------------------
# One line per device, tab-separated:
#   scsi  sgN  block  type  vendor  model  rev  serial(VPD 0x80)
#   nvme  nvmeX  namespace-block  transport  -  model  firmware  serial
kernel_view() {
  local g d blk typ ven mod rev raw ser c e ns tr
  for g in /sys/class/scsi_generic/sg*; do
    [ -e "$g" ] || continue
    d=$g/device
    blk=-; for e in "$d"/block/*; do [ -e "$e" ] && { blk=/dev/${e##*/}; break; }; done
    read -r typ < "$d/type"; IFS= read -r ven < "$d/vendor"; IFS= read -r mod < "$d/model"
    IFS= read -r rev < "$d/rev"
    ser=
    if [ -r "$d/vpd_pg80" ]; then
      # The page starts with a 4-byte header, two bytes of which are NUL (dropped by read).
      IFS= read -r -d '' -N 300 raw < "$d/vpd_pg80" 2>/dev/null
      ser=${raw:2}
    fi
    trim_to ven "$ven"; trim_to mod "$mod"; trim_to rev "$rev"; trim_to ser "$ser"
    printf 'scsi\t/dev/%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "${g##*/}" "$blk" "$typ" "$ven" "$mod" "$rev" "$ser"
  done
  for c in /sys/class/nvme/nvme*; do
    [ -e "$c" ] || continue
    ns=-
    for e in "$c"/nvme*n*; do
      [ -e "$e" ] || continue
      e=${e##*/}
      [[ $e =~ ^(nvme[0-9]+)c[0-9]+(n[0-9]+)$ ]] && e=${BASH_REMATCH[1]}${BASH_REMATCH[2]}
      [ -b "/dev/$e" ] && { ns=/dev/$e; break; }
    done
    IFS= read -r mod < "$c/model"; IFS= read -r rev < "$c/firmware_rev"
    IFS= read -r ser < "$c/serial"; read -r tr < "$c/transport"
    trim_to mod "$mod"; trim_to rev "$rev"; trim_to ser "$ser"
    printf 'nvme\t/dev/%s\t%s\t%s\t-\t%s\t%s\t%s\n' "${c##*/}" "$ns" "$tr" "$mod" "$rev" "$ser"
  done
}

declare -a VIEW=()
load_view() { mapfile -t VIEW < "$1"; }

# view_find ID: the kernel-view lines of a scenario drive, matched on what the emulator was
# told (serial number; for the CD-ROM its type and revision), never on an oracle's output.
view_find() {
  local id=$1 kind=${DRIVE_KIND[$1]:-} line cls typ ven mod rev ser want
  case "$kind" in
    cdrom) want=$(ident "$id" fw); want=$(trim "${want:0:4}") ;;
    scsi_debug) want=$(drive_get "$id" vendor Linux) ;;
    *) want=$(ident "$id" serial) ;;
  esac
  for line in "${VIEW[@]}"; do
    IFS=$'\t' read -r cls _ _ typ ven mod rev ser <<< "$line"
    case "$kind" in
      sata) [ "$cls" = scsi ] && [ "$ven" = ATA ] && [ "$ser" = "$want" ] && echo "$line" ;;
      scsi) [ "$cls" = scsi ] && [ "$ven" != ATA ] && [ "$ser" = "$want" ] && echo "$line" ;;
      cdrom) [ "$cls" = scsi ] && [ "$typ" = 5 ] && [ "$rev" = "$want" ] && echo "$line" ;;
      nvme|nvmet) [ "$cls" = nvme ] && [ "$ser" = "$want" ] && echo "$line" ;;
      scsi_debug) [ "$cls" = scsi ] && [ "$ven" = "$want" ] && echo "$line" ;;
    esac
  done
  return 0
}
drive_present() {
  local n; n=$(view_find "$1" | wc -l)
  if [ "${DRIVE_KIND[$1]}" = scsi_debug ]; then [ "$n" -eq "$(drive_get "$1" count)" ]; else [ "$n" -eq 1 ]; fi
}
view_col() { view_find "$1" | head -1 | cut -f"$2"; }
drive_sg() { [ "$(view_col "$1" 1)" = scsi ] && view_col "$1" 2; }
drive_ctrl() { [ "$(view_col "$1" 1)" = nvme ] && view_col "$1" 2; }
drive_block() { view_col "$1" 3; }
group_members() { view_find "$1" | awk -F'\t' '{print $3, $2}'; }

# --- oracles ---------------------------------------------------------------------------------
# oracle FILE COMMAND...: runs a general tool with a time limit, keeps what it printed (and its
# exit status) under inventory/FILE and prints it.
oracle() {
  local file=$VM_OUT/inventory/$1; shift
  mkdir -p "${file%/*}"
  { echo "\$ $*"; timeout 60 "$@" 2>&1; echo "[exit status $?]"; } > "$file"
  sed '1d;$d' "$file"
}

# field TEXT LABEL: the rest of the first line holding LABEL, after it, blanks trimmed.
field() {
  local line rest
  while IFS= read -r line; do
    case "$line" in
      *"$2"*) rest=${line#*"$2"}; trim "$rest"; return 0 ;;
    esac
  done <<< "$1"
  return 1
}

# digits TEXT: the text with everything but digits removed ("480,103,981,056 bytes" -> ...).
digits() { local s=${1%%bytes*}; printf '%s' "${s//[!0-9]/}"; }

# --- quillon -----------------------------------------------------------------------------------
# run_quillon FILE ARGS...: runs the quillon under test (from --build DIR) with a time limit in
# the results' scratch folder, keeps its output under inventory/quillon/FILE, prints it and sets
# QRC to its exit status (124 on time-out). Files it writes (CSV lists, logs) land in
# $VM_OUT/quillon-files/, which is copied out with the results.
QRC=
run_quillon() {
  local file=$VM_OUT/inventory/quillon/$1; shift
  mkdir -p "${file%/*}" "$VM_OUT/quillon-files"
  { echo "\$ quillon $*"; (cd "$VM_OUT/quillon-files" && timeout 60 "$VM_QUILLON" "$@" 2>&1); echo "[exit status $?]"; } > "$file"
  QRC=$(tail -n 1 "$file" | tr -dc 0-9)
  sed '1d;$d' "$file"
}
