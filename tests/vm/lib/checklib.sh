# shellcheck shell=bash
# Helpers for the checks that run inside the test guest (sourced by lib/guest.sh and by every
# check script). A check prints one line per result, and may print anything else besides:
#   PASS text | FAIL text | SKIP reason -- subject
# A SKIP is only for what the emulator itself cannot do; its reason names that and nothing
# else (no drive names, so equal reasons group in the run's summary), the subject says what
# went unchecked. See tests/vm/README.md, "How a check reports".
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

# The limit of one quillon or tool run inside a check (from the host, see tests/vm/run): wide,
# because a loaded host slows the emulated guest many times over, and below the check's own
# limit, so that a run that hangs ends with status 124, is named and the check goes on.
VM_RUN_TIMEOUT=${VM_RUN_TIMEOUT:-300}
# timed_out_note RC START COMMAND...: says on standard error (the check's log) that the run of
# COMMAND begun at START (seconds, $SECONDS) reached that limit. A status of 124 alone does not
# tell: quillon has a status 124 of its own.
timed_out_note() {
  local rc=$1 start=$2; shift 2
  if { [ "$rc" -eq 124 ] || [ "$rc" -eq 137 ]; } && [ $((SECONDS - start)) -ge "$VM_RUN_TIMEOUT" ]; then
    printf 'vm: run timed out after %ss (status %s): %s\n' "$VM_RUN_TIMEOUT" "$rc" "$*" >&2
  fi
  return 0
}

pass() { echo "PASS $*"; }
fail() { echo "FAIL $*"; }
# skip REASON [SUBJECT]: REASON is what the emulator cannot do, SUBJECT what was not checked.
skip() { if [ $# -ge 2 ]; then echo "SKIP $1 -- $2"; else echo "SKIP $1"; fi; }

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
# inquiry_serial SG: the text of standard INQUIRY bytes 36-43 of SG, trimmed ("" when blank).
inquiry_serial() {
  local raw
  raw=$(sg_inq -r "$1" 2>/dev/null | dd bs=1 skip=36 count=8 2>/dev/null | tr -d '\000')
  trim "$raw"
}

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
  local _o
  oracle_run "$@"
  inv_read _o "$VM_OUT/inventory/$1"
  printf '%s\n' "$_o"
}
# oracle_run FILE COMMAND...: the run alone, kept under inventory/FILE, nothing printed.
oracle_run() {
  local file=$VM_OUT/inventory/$1; shift
  [ -d "${file%/*}" ] || mkdir -p "${file%/*}"
  local rc start=$SECONDS
  { echo "\$ $*"; timeout -k 5 "$VM_RUN_TIMEOUT" "$@" 2>&1; rc=$?; echo "[exit status $rc]"; } > "$file"
  timed_out_note "$rc" "$start" "$@"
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
# Every process started in the emulated guest costs a tenth of a second or more, so the helpers
# below parse and compare in bash itself and hand results back in variables.
#
# run_quillon FILE ARGS...: runs the quillon under test (from --build DIR) with a time limit in
# the results' scratch folder, keeps its output under inventory/quillon/FILE, prints it and
# sets QRC to its exit status (124 on time-out). Files it writes (CSV lists, logs) land in
# $VM_OUT/quillon-files/, which is copied out with the results (QUILLON_CWD names another
# working folder).
QRC=
run_quillon() {
  quillon_exec "$@"
  printf '%s\n' "$QOUT"
}
# qrun FILE ARGS...: the same without printing and without a subshell: sets QOUT to what it
# printed and QRC to its status. An identical run kept under the same FILE earlier in this boot
# is reused, so checks can share runs; run_quillon and quillon_exec always run afresh.
QOUT=
qrun() {
  local file=$VM_OUT/inventory/quillon/$1 first=
  [ -s "$file" ] && IFS= read -r first < "$file"
  if [ "$first" = "\$ quillon ${*:2}" ]; then quillon_read "$file"; else quillon_exec "$@"; fi
}
# quillon_exec FILE ARGS...: runs quillon, keeps its output, sets QOUT and QRC.
quillon_exec() {
  local file=$VM_OUT/inventory/quillon/$1 cwd=${QUILLON_CWD:-$VM_OUT/quillon-files} rc start=$SECONDS
  shift
  [ -d "${file%/*}" ] || mkdir -p "${file%/*}"
  [ -d "$cwd" ] || mkdir -p "$cwd"
  { echo "\$ quillon $*"; (cd "$cwd" && exec timeout -k 5 "$VM_RUN_TIMEOUT" "$VM_QUILLON" "$@" 2>&1); rc=$?
    echo "[exit status $rc]"; } > "$file"
  timed_out_note "$rc" "$start" quillon "$@"
  quillon_read "$file"
}
quillon_read() {
  local -a lines=()
  mapfile -t lines < "$1"
  local last=${lines[${#lines[@]} - 1]}
  QRC=${last//[!0-9]/}
  local IFS=$'\n'
  QOUT="${lines[*]:1:${#lines[@]}-2}"
}

# inv_read VAR FILE: what a kept run printed (the file without its first and last line).
inv_read() {
  local -n _v=$1
  local -a _lines=()   # not "l": the caller's variable may have any plain name
  [ -s "$2" ] && mapfile -t _lines < "$2"
  local IFS=$'\n'
  if [ ${#_lines[@]} -ge 2 ]; then _v="${_lines[*]:1:${#_lines[@]}-2}"; else _v=; fi
}
# oracle_to VAR FILE COMMAND...: what oracle prints, into VAR; taken from an identical run kept
# under inventory/FILE earlier in this boot (the oracle check keeps every tool's output).
oracle_to() {
  local var=$1 file=$VM_OUT/inventory/$2 first=
  shift 2
  [ -s "$file" ] && IFS= read -r first < "$file"
  [ "$first" = "\$ $*" ] || oracle_run "${file#$VM_OUT/inventory/}" "$@"
  inv_read "$var" "$file"
}
# oracle_status FILE: the exit status an oracle run kept under inventory/FILE ended with.
oracle_status() { local -a l; mapfile -t l < "$VM_OUT/inventory/$1"; local s=${l[${#l[@]} - 1]}; printf '%s' "${s//[!0-9]/}"; }
# field_to VAR TEXT LABEL: as field, into VAR (empty when no line holds LABEL).
field_to() {
  local -n _f=$1
  local line
  _f=
  while IFS= read -r line; do
    case "$line" in *"$3"*) trim_to _f "${line#*"$3"}"; return 0 ;; esac
  done <<< "$2"
  return 1
}

# idfield_to VAR TEXT NAME: the value of nvme-cli's "name : value" line, blanks trimmed.
idfield_to() {
  local -n _i=$1
  local line
  _i=
  while IFS= read -r line; do
    if [[ $line =~ ^$3[[:space:]]*:[[:space:]]?(.*)$ ]]; then trim_to _i "${BASH_REMATCH[1]}"; return 0; fi
  done <<< "$2"
  return 1
}

# want NAME ACTUAL EXPECTED collects one comparison; verdict LABEL [SUMMARY] prints one PASS line
# naming them all (or saying SUMMARY instead, when given), or one FAIL line with every mismatch.
# A check may set VERDICT_SUMMARY once for all its verdicts; in either, %N stands for the number
# of comparisons and %L for their names.
declare -a GOT=() BAD=()
VERDICT_SUMMARY=
want() { if [ "$2" = "$3" ]; then GOT+=("$1"); else BAD+=("$1 '$2' (expected '$3')"); fi; }
verdict() {
  local s summary=${2:-${VERDICT_SUMMARY:-%L}}
  if [ ${#BAD[@]} -eq 0 ]; then
    printf -v s '%s, ' "${GOT[@]}"
    summary=${summary//%N/${#GOT[@]}}; summary=${summary//%L/${s%, }}
    pass "$1: $summary"
  else
    printf -v s '%s; ' "${BAD[@]}"; fail "$1: ${s%; }"
  fi
  GOT=(); BAD=()
}
# check LABEL CONDITION...: PASS or FAIL for one condition.
check() { local label=$1; shift; if "$@"; then pass "$label"; else fail "$label"; fi; }

# has TEXT PART: whether TEXT holds PART.
has() { [[ $1 == *"$2"* ]]; }
# write_at DEV OFFSET FILE / read_at DEV OFFSET BYTES FILE: direct I/O in 4 KiB blocks, so neither
# the page cache nor read-ahead stands between the check and the medium.
write_at() { dd if="$3" of="$1" bs=4096 seek=$(($2 / 4096)) oflag=direct conv=notrunc status=none; }
read_at() { dd if="$1" of="$4" bs=4096 skip=$(($2 / 4096)) count=$(($3 / 4096)) iflag=direct status=none; }
# qin ANSWER FILE ARGS...: a fresh quillon run with ANSWER on standard input (a prompt's reply);
# QOUT and QRC as quillon_exec sets them.
qin() { local answer=$1; shift; quillon_exec "$@" <<< "$answer"; }
# flat TEXT: TEXT on one line, for a FAIL line.
flat() { tr '\n' ' ' <<< "$1"; }

# --- a disk in use, for the erasing features' checks ----------------------------------------------
# trimming_sata: the id of the scenario's first SATA drive of the maker's that trims (trim runs
# only on the maker's drives) and has no partition; nothing when there is none.
trimming_sata() {
  local each
  for each in "${DRIVE_IDS[@]}"; do
    [ "$(drive_kind "$each")" = sata ] && [ "$(drive_get "$each" maker no)" = yes ] || continue
    [ -n "$(drive_get "$each" discard)" ] && [ -z "$(drive_get "$each" parts)" ] || continue
    printf '%s' "$each"
    return
  done
}
# The line a feature prints above its question for a drive in use.
PARTITION_LINE="WARNING! Tool has detected a partition on the drive!"
# declined_verdict LABEL: the verdict on a run over a disk in use answered "n" (QOUT): the in-use
# warning, the question and "Canceled.", and no success line.
declined_verdict() {
  GOT=() BAD=()
  has "$QOUT" "$PARTITION_LINE" && GOT+=("partition warning") || BAD+=("no \"$PARTITION_LINE\"")
  has "$QOUT" "(Y|N):" && GOT+=("question") || BAD+=("no question")
  has "$QOUT" "Canceled." && GOT+=("\"Canceled.\"") || BAD+=("no \"Canceled.\"")
  has "$QOUT" "Completed successfully." && BAD+=("a success line")
  verdict "$1" "%L"
}
# start_holder NODE FOLDER: a python process that holds NODE open with O_EXCL until end_holder.
# Its standard input and output are fifos in FOLDER (a folder of the guest's own: the results
# share holds no fifo), so the check knows when it holds the disk (it prints "held") and ends it
# by closing its input. 0 once it holds; otherwise it has ended and HOLDER_ERROR says why.
start_holder() {
  local node=$1 folder=$2 line=
  HOLDER_IN=$folder/in HOLDER_OUT=$folder/out HOLDER_ERROR=
  rm -f "$HOLDER_IN" "$HOLDER_OUT"
  mkfifo "$HOLDER_IN" "$HOLDER_OUT"
  timeout -k 5 "$VM_CHECK_TIMEOUT" python3 -c '
import os, sys
fd = os.open(sys.argv[1], os.O_RDONLY | os.O_EXCL)
print("held", flush=True)
sys.stdin.read()
os.close(fd)' "$node" < "$HOLDER_IN" > "$HOLDER_OUT" 2> "$folder/holder.err" &
  HOLDER=$!
  exec 3> "$HOLDER_IN"
  exec 4< "$HOLDER_OUT"
  read -r -t "$VM_RUN_TIMEOUT" line <&4
  [ "$line" = held ] && return 0
  HOLDER_ERROR=$(flat "$(cat "$folder/holder.err")")
  exec 3>&- 4<&-
  wait $HOLDER
  rm -f "$HOLDER_IN" "$HOLDER_OUT"
  return 1
}
# end_holder: closes the holder's input, so it closes the disk and exits; its exit status.
end_holder() {
  local rc=0
  exec 3>&-
  wait $HOLDER || rc=$?
  exec 4<&-
  rm -f "$HOLDER_IN" "$HOLDER_OUT"
  return $rc
}

# --- the -log file's command images -----------------------------------------------------------
# log_images_to VAR LOG: one line per command the log shows sent: the 64 bytes of its "Sent:"
# image, " / ", the first 16 bytes of its "Received:" image (hexadecimal as the log writes them,
# byte 0 first). An NVMe command's image is its submission entry (opcode in byte 0, NSID in
# bytes 4-7, CDW10 in bytes 40-43) and the reply its completion (DW3, the status, in bytes
# 12-15); an ATA command's the registers (command in byte 6; returned: error in byte 0, status
# in byte 6); a SCSI command's the CDB and the sense data.
log_images_to() {
  local -n _li=$1
  _li=$(awk '
    function flush() { if (sent != "") print sent " / " recv; sent = ""; recv = "" }
    /LogCommand: Sent:$/ { flush(); d = "S"; next }
    /LogCommand: Received:$/ { d = "R"; next }
    /^\[/ { d = ""; next }
    d == "S" && /^00[0-3]0: / { for (i = 2; i <= 17; i++) sent = sent (sent == "" ? "" : " ") $i; next }
    d == "R" && /^0000: / { for (i = 2; i <= 17; i++) recv = recv (recv == "" ? "" : " ") $i; d = ""; next }
    END { flush() }
  ' "$2" 2>/dev/null)
}
# each_log_image LOG FUNC ARGS...: runs FUNC ARGS... once for every whole command image of the
# -log file (a reply read back with it), its 81 bytes in the array IMG: 0-63 sent, 64 the "/",
# 65-80 received. What FUNC prints is the answer, a line per image it keeps.
each_log_image() {
  local log=$1 images line
  local -a IMG
  shift
  log_images_to images "$log"
  while IFS= read -r line; do
    read -r -a IMG <<< "$line"
    [ ${#IMG[@]} -eq 81 ] && "$@"
  done <<< "$images"
  return 0
}
# nvme_replies_to VAR LOG OPCODE [SEL]: the completion DW3 (8 hexadecimal digits) of every NVMe
# command with that opcode (two hexadecimal digits) the log shows, one per line; with SEL only
# those whose CDW10 bits 3:0 (a select field, as Namespace Management's) are SEL.
nvme_reply_row() {
  [ "${IMG[0]^^}" = "${1^^}" ] || return 0
  [ -n "${2:-}" ] && [ "$(( 16#${IMG[40]} & 15 ))" != "$2" ] && return 0
  echo "${IMG[80]}${IMG[79]}${IMG[78]}${IMG[77]}"
}
nvme_replies_to() { local -n _nr=$1; _nr=$(each_log_image "$2" nvme_reply_row "$3" "${4:-}"); }
# nvme_status_name DW3: the status a completion's DW3 carries, "SCT x SC yyh" (DNR and More
# left out).
nvme_status_name() {
  local v=$((16#$1))
  printf 'SCT %d SC %02Xh' $(( (v >> 25) & 7 )) $(( (v >> 17) & 255 ))
}
# nvme_refused LABEL LOG OPCODE SEL WHAT: the log shows the NVMe command OPCODE (with select SEL,
# or - for none) sent and answered Invalid Command Opcode (status code type 0, status code 01h):
# the command went to the device, and the device refused it.
nvme_refused() {
  local label=$1 log=$2 op=$3 sel=$4 what=$5 replies r
  nvme_replies_to replies "$log" "$op" "${sel#-}"
  if [ -z "$replies" ]; then fail "$label: the log shows no $what (opcode ${op}h) sent"; return 1; fi
  while IFS= read -r r; do
    if [ "$(nvme_status_name "$r")" = "SCT 0 SC 01h" ]; then
      pass "$label: the log shows the $what (opcode ${op}h) sent and answered Invalid Command Opcode (DW3 $r)"; return 0
    fi
  done <<< "$replies"
  fail "$label: the log shows the $what (opcode ${op}h) answered ${replies//$'\n'/, }, not Invalid Command Opcode (SCT 0 SC 01h)"
  return 1
}

# --- what quillon should list ------------------------------------------------------------------
# The drive list holds every disk of the scan: first the SCSI generic nodes that are disks
# (peripheral type 0: SATA drives through libata, SCSI and scsi_debug disks; not the CD-ROM) in
# the order "ls /dev/sg*" gives them (sg0, sg1, sg10, ..., sg2), then every NVMe controller in the
# order of its node (nvme0, nvme1, ...) with its namespaces. Numbering starts at 0.
#
# load_expected fills, by list index:
#   EXP_ID EXP_MEMBER   scenario drive id (and member number of a scsi_debug group, else -)
#   EXP_NAME EXP_INV    a short name ("sdebug member 2") and the inventory folder of its tools
#   EXP_KIND            its kind
#   EXP_PATH            the Device Path (/dev/sgN or /dev/nvmeXnY)
#   EXP_BLOCK EXP_CTRL  its block node (/dev/sdX, the namespace) and NVMe controller node (or -)
#   EXP_MODEL EXP_SERIAL EXP_FW   identity: ATA and NVMe Identify fields, SCSI INQUIRY product
#                       and revision, the unit serial number
#   EXP_SERIES          "Drive Series" (the maker's marketing text, empty for other drives); a
#                       scenario may give alternatives separated by "|"
#   EXP_PRODUCT         the maker's product family the scenario names (maker_product), if any
#   EXP_BLOCKS EXP_LBS EXP_BYTES  logical blocks, logical block size, capacity
# It is worked out once per boot and kept in expected-drives.txt.
EXP_FIELDS="ID MEMBER NAME INV KIND PATH BLOCK CTRL MODEL SERIAL FW SERIES PRODUCT LBS BYTES"
load_expected() {
  local file=$VM_OUT/expected-drives.txt S=$'\x1f' f line id kind m series lbs bytes
  local -a rows=() vals=()
  for f in $EXP_FIELDS BLOCKS; do declare -ga "EXP_$f=()"; done
  if [ ! -s "$file" ]; then
    # key S fields...: sorted by the key, the scan's order.
    row() { local r=$1; shift; for f in "$@"; do r+=$S$f; done; rows+=("$r"); }
    for id in "${DRIVE_IDS[@]}"; do
      kind=$(drive_kind "$id")
      series=; [ "$(drive_get "$id" maker)" = yes ] && series=$(drive_get "$id" maker_marketing)
      lbs=$(ident "$id" lbs); bytes=$(ident "$id" bytes)
      local sg blk ctrl model
      case "$kind" in
        sata|scsi)
          sg=$(drive_sg "$id"); [ -n "$sg" ] || continue
          model=$(ident "$id" model); [ "$kind" = scsi ] && model=$(ident "$id" product)
          row "1 ${sg#/dev/}" "$id" - "$id" "$id" "$kind" "$sg" "$(drive_block "$id")" - "$model" \
            "$(ident "$id" serial)" "$(ident "$id" fw)" "$series" "$(drive_get "$id" maker_product)" "$lbs" "$bytes" ;;
        nvme|nvmet)
          blk=$(drive_block "$id"); ctrl=$(drive_ctrl "$id")
          [ -n "$blk" ] && [ "$blk" != - ] || continue
          row "2 ${ctrl#/dev/} ${blk#/dev/}" "$id" - "$id" "$id" "$kind" "$blk" "$blk" "$ctrl" "$(ident "$id" model)" \
            "$(ident "$id" serial)" "$(ident "$id" fw)" "$series" "$(drive_get "$id" maker_product)" "$lbs" "$bytes" ;;
        scsi_debug)
          # The tool reads a SCSI disk's serial number from INQUIRY bytes 36-43 and falls back
          # to the unit serial number page only when they are blank. scsi_debug fills those
          # bytes with the module's version date, the same for every member, so that is what
          # the list shows for each of them (the members differ in index and path).
          m=0
          while IFS=$'\t' read -r _ sg blk _ _ _ _ serial; do
            inq=$(inquiry_serial "$sg")
            [ -n "$inq" ] && serial=$inq
            row "1 ${sg#/dev/}" "$id" "$m" "$id member $m" "$id.$m" "$kind" "$sg" "$blk" - "$(drive_get "$id" product)" \
              "$serial" "$(drive_get "$id" fw)" "$series" "" "$lbs" "$bytes"
            m=$((m + 1))
          done < <(view_find "$id")
          ;;
      esac
    done
    unset -f row
    printf '%s\n' "${rows[@]}" | LC_ALL=C sort -t"$S" -k1,1 | cut -d"$S" -f2- > "$file"
  fi
  while IFS=$S read -r -a vals; do
    [ ${#vals[@]} -gt 0 ] || continue
    local i=0
    for f in $EXP_FIELDS; do local -n _a=EXP_$f; _a+=("${vals[$i]:-}"); unset -n _a; i=$((i + 1)); done
    EXP_BLOCKS+=("$(( ${vals[14]:-0} / ${vals[13]:-1} ))")
  done < "$file"
}
# one_of VALUE ALTERNATIVES: true when VALUE is one of the "|"-separated alternatives.
one_of() {
  local a x
  [ -z "$2" ] && { [ -z "$1" ]; return; }
  IFS='|' read -r -a a <<< "$2"
  for x in "${a[@]}"; do [ "$x" = "$1" ] && return 0; done
  return 1
}

# --- quillon's screens ---------------------------------------------------------------------------
# screen_parse TEXT: the boxed tables of a drive screen into SROW["TABLE|label"] = value (TABLE
# counts from 0, a table starting at its "Drive Index:" row) and STABLES (how many tables);
# SLABELS["TABLE"] lists a table's labels in order, separated by "|". Labels and values lose
# the blanks that pad them to the column width.
declare -A SROW=() SLABELS=()
STABLES=0
screen_parse() {
  local line s l v t=-1
  SROW=(); SLABELS=()
  while IFS= read -r line; do
    [[ $line == '| '*' |' ]] || continue
    s=${line:2:${#line}-4}
    [[ $s == *' | '* ]] || continue
    l=${s%%' | '*}; v=${s#*' | '}
    l=${l%"${l##*[! ]}"}; v=${v%"${v##*[! ]}"}
    [ "$l" = "Drive Index:" ] && t=$((t + 1))
    [ "$t" -ge 0 ] || continue
    SROW[$t|$l]=$v
    SLABELS[$t]+="${SLABELS[$t]:+|}$l"
  done <<< "$1"
  STABLES=$((t + 1))
}
# render_box_to VAR ROWS: "label<TAB>value" lines (the first is the header row) drawn as the
# screens draw them: a rule, the header, a rule, the data rows, a closing rule (no line end).
render_box_to() {
  local -n _r=$1
  local l v L=0 V=0 rule line i
  local -a ls=() vs=()
  while IFS=$'\t' read -r l v; do
    ls+=("$l"); vs+=("$v")
    [ ${#l} -gt $L ] && L=${#l}
    [ ${#v} -gt $V ] && V=${#v}
  done <<< "$2"
  printf -v rule '%*s' $((L + V + 7)) ''; rule=${rule// /-}
  _r=$rule
  for i in "${!ls[@]}"; do
    printf -v line '| %-*s | %-*s |' "$L" "${ls[$i]}" "$V" "${vs[$i]}"
    _r+=$'\n'$line
    [ "$i" = 0 ] && _r+=$'\n'$rule
  done
  _r+=$'\n'$rule
}
# body_to VAR TEXT: a run's output without the six banner lines, each line without trailing
# blanks, each ended by a line end.
body_to() {
  local -n _b=$1
  local line n=0
  _b=
  while IFS= read -r line; do
    n=$((n + 1)); [ $n -le 6 ] && continue
    _b+=${line%"${line##*[![:space:]]}"}$'\n'
  done <<< "$2"
}
# same_screen LABEL EXPECTED ACTUAL: PASS when the two texts are equal, else FAIL with the
# first differing lines (- expected, + printed).
same_screen() {
  if [ "$2" = "$3" ]; then pass "$1"; return 0; fi
  local d
  d=$(diff <(printf '%s' "$2") <(printf '%s' "$3") | grep '^[<>]' | head -8 | sed 's/^</-/; s/^>/+/' | tr '\n' '|')
  fail "$1 differs (- expected, + printed): $d"
  return 1
}
# banner_ok TEXT: the first six lines are the banner (rules of 76 "=" around four lines).
banner_ok() {
  local rule l1 l5 l6 n=0 line
  printf -v rule '%76s' ''; rule=${rule// /=}
  while IFS= read -r line; do
    n=$((n + 1))
    case $n in 1) l1=$line ;; 5) l5=$line ;; 6) l6=$line; break ;; esac
  done <<< "$1"
  [ "$l1" = "$rule" ] && [ "$l6" = "$rule" ] && [ "$l5" = " *** AUTHORIZED FOR VEXEL NDA CUSTOMERS ONLY *** " ]
}
# line_of VAR TEXT N: line N (from 1) of TEXT.
line_of() {
  local -n _l=$1
  local line n=0
  _l=
  while IFS= read -r line; do n=$((n + 1)); [ $n = "$3" ] && { _l=$line; return; }; done <<< "$2"
}
# last_line_to VAR TEXT: the last non-empty line, trailing blanks dropped.
last_line_to() {
  local -n _e=$1
  local line
  _e=
  while IFS= read -r line; do
    line=${line%"${line##*[![:space:]]}"}
    [ -n "$line" ] && _e=$line
  done <<< "$2"
}
# count_lines TEXT LINE: how many lines of TEXT are exactly LINE (trailing blanks ignored).
count_lines() {
  local line n=0
  while IFS= read -r line; do
    [ "${line%"${line##*[![:space:]]}"}" = "$2" ] && n=$((n + 1))
  done <<< "$1"
  echo "$n"
}

# front_end_ready: runs "quillon -drive_list" (kept as inventory/quillon/list.txt) into LIST_OUT
# and LIST_RC. A missing binary, or a run that prints no "Drive List" heading, is a FAIL and the
# caller stops: the drive list is built, so a list that is not there is a fault, never a skip.
front_end_ready() {
  if [ ! -x "$VM_QUILLON" ]; then
    fail "no quillon binary at $VM_QUILLON (build the tree first, or pass --build DIR)"; return 1
  fi
  qrun list.txt -drive_list
  LIST_OUT=$QOUT LIST_RC=$QRC
  if [ "$(count_lines "$LIST_OUT" "Drive List")" = 0 ]; then
    fail "quillon -drive_list printed no drive list heading (status $LIST_RC)"; return 1
  fi
  return 0
}

# status_text CODE: the status line text of the codes these checks meet.
status_text() {
  case "$1" in
    0) echo "Completed successfully." ;;
    73) echo "Error: Invalid arguments provided." ;;
    87) echo "Error: Given drive index is invalid. Drive could not be found." ;;
    115) echo "Error: Given drive serial is invalid. Drive could not be found." ;;
    122) echo "Error: Failed to write file." ;;
    204) echo "Error: Given drive path is invalid. Drive could not be found." ;;
    *) echo "status $1" ;;
  esac
}
