#!/bin/bash
# The destructive options carried out for real, each read back afterwards by a general tool,
# on the drives the maker check lets through:
#   - "-format" on the maker's emulated NVMe controller: declined (LBA format and data as they
#     were), then to another LBA format and back with User Data Erase; nvme-cli id-ns reads the
#     chosen format, the same capacity in bytes, and the written range reads back as zeros (the
#     emulator writes zeros over the namespace on every format);
#   - "-attach_namespace" and "-detach_namespace" of the scenario's detached namespace: nvme-cli
#     list-ns, list-ctrl and id-ns before and after; then attached once more and partitioned, its
#     detach warns and asks, declined it stays attached, forced it goes;
#   - "-create_namespace" and "-delete_namespace", "-firmware_update FILE" on the same
#     controller, and "-self_test short" on the maker's SATA drive: carried out and read back
#     where the emulator does them; where it does not (the README lists why) the run must end
#     with the device's refusal, nvme-cli or smartctl must show it refuses the same command, and
#     the drive must be unchanged.
# It runs last: the format leaves the namespace zeroed (in the LBA format it started with).
# A scenario without an emulated maker's NVMe controller has only the self-test part.
source "$VM_REPO/tests/vm/lib/checklib.sh"
load_scenario || { fail "scenario does not load"; exit 1; }

if [ ! -x "$VM_QUILLON" ]; then
  fail "no quillon binary at $VM_QUILLON (build the tree first, or pass --build DIR)"
  exit 0
fi

scratch=$VM_OUT/destructive
mkdir -p "$scratch"
flat() { local t=${1//$'\n'/ | }; printf '%s' "${t:0:400}"; }
# ended LABEL STATUS [TEXT]: the last run ended with STATUS (its low byte as exit status) and,
# when given, printed TEXT.
ended() {
  local want=$(($2 & 255))
  if [ "$QRC" != "$want" ]; then fail "$1: exit $QRC, expected $want (status $2): $(flat "$(tail -n 4 <<< "$QOUT")")"; return 1; fi
  if [ -n "${3:-}" ] && [[ $QOUT != *"$3"* ]]; then fail "$1: status $2 but no \"$3\": $(flat "$(tail -n 4 <<< "$QOUT")")"; return 1; fi
  pass "$1: status $2${3:+, \"$3\"}"
}

# pattern_to FILE BYTES / write_at / read_at: direct I/O in 4096-byte blocks, so neither the page
# cache nor read-ahead stands between the check and the medium.
BYTES=1048576 OFFSET=1048576
yes QUILLON-DESTRUCTIVE | head -c $BYTES > "$scratch/pattern"
head -c $BYTES /dev/zero > "$scratch/zeros"
write_at() { dd if="$scratch/pattern" of="$1" bs=4096 seek=$((OFFSET / 4096)) oflag=direct conv=notrunc status=none; }
read_at() { dd if="$1" of="$2" bs=4096 skip=$((OFFSET / 4096)) count=$((BYTES / 4096)) iflag=direct status=none; }

# id_ns_to TEXT: NS_SIZE (nsze as a number), NS_FLBAS (its low 4 bits), NS_INUSE (the LBA
# format marked in use), NS_LBADS[N] and NS_MS[N] for every LBA format nvme-cli lists.
declare -A NS_LBADS=() NS_MS=()
id_ns_parse() {
  local line
  NS_SIZE= NS_FLBAS= NS_INUSE=; NS_LBADS=(); NS_MS=()
  while IFS= read -r line; do
    if [[ $line =~ ^nsze[[:space:]]*:[[:space:]]*(0x[0-9a-fA-F]+|[0-9]+) ]]; then NS_SIZE=$((BASH_REMATCH[1]))
    elif [[ $line =~ ^flbas[[:space:]]*:[[:space:]]*(0x[0-9a-fA-F]+|[0-9]+) ]]; then NS_FLBAS=$((BASH_REMATCH[1] & 15))
    elif [[ $line =~ ^lbaf[[:space:]]+([0-9]+)[[:space:]]*:[[:space:]]*ms:([0-9]+)[[:space:]]+lbads:([0-9]+) ]]; then
      NS_MS[${BASH_REMATCH[1]}]=${BASH_REMATCH[2]}; NS_LBADS[${BASH_REMATCH[1]}]=${BASH_REMATCH[3]}
      [[ $line == *"(in use)"* ]] && NS_INUSE=${BASH_REMATCH[1]}
    fi
  done <<< "$1"
}
# list_to VAR FILE COMMAND...: a tool's namespace or controller list as "a b c" (the values
# after "]:" of nvme-cli's "[   0]:0x1" lines, as numbers), the run kept under inventory/FILE.
list_to() {
  local -n _l=$1
  local out line
  shift
  oracle_to out "$@"
  _l=
  while IFS= read -r line; do
    [[ $line =~ ^\[[[:space:]]*[0-9]+\]:(0x[0-9a-fA-F]+|[0-9]+)$ ]] && _l+="${_l:+ }$((BASH_REMATCH[1]))"
  done <<< "$out"
}
has_word() { [[ " $1 " == *" $2 "* ]]; }

# --- NVMe: format, namespaces, firmware ------------------------------------------------------
nvme_id=
for id in "${DRIVE_IDS[@]}"; do
  [ "$(drive_kind "$id")" = nvme ] && [ "$(drive_get "$id" maker)" = yes ] && { nvme_id=$id; break; }
done

format_case() { # ID BLOCK
  local id=$1 blk=$2 ns sel=(-drive_path "$2")
  oracle_to ns "$id/destructive-id-ns-before.txt" nvme id-ns "$blk"
  id_ns_parse "$ns"
  local size0=$NS_SIZE lbaf0=$NS_FLBAS lbads0=${NS_LBADS[$NS_FLBAS]:-} target= f
  if [ -z "$size0" ] || [ -z "$lbads0" ] || [ "$NS_INUSE" != "$lbaf0" ]; then
    fail "$id: nvme id-ns gives no size or LBA format in use: $(flat "$ns")"; return
  fi
  # The first LBA format without metadata and with another block size: the format must change
  # what the namespace looks like, not only rewrite it.
  for f in $(printf '%s\n' "${!NS_LBADS[@]}" | sort -n); do
    [ "${NS_MS[$f]}" = 0 ] && [ "${NS_LBADS[$f]}" != "$lbads0" ] && { target=$f; break; }
  done
  if [ -z "$target" ]; then fail "$id: nvme id-ns lists no second LBA format without metadata: $(flat "$ns")"; return; fi
  local bytes=$((size0 << lbads0))

  if ! write_at "$blk"; then fail "$id: cannot write the test pattern to $blk"; return; fi
  qin n "destructive/$id-format-declined.txt" "${sel[@]}" -format 0 0 "$target"
  ended "$id: -format 0 0 $target declined" 81 "Proceed with the format? (Y|N):"
  oracle_to ns "$id/destructive-id-ns-declined.txt" nvme id-ns "$blk"
  id_ns_parse "$ns"
  want flbas "$NS_FLBAS" "$lbaf0"; want nsze "$NS_SIZE" "$size0"
  verdict "$id: nvme id-ns after the declined format"
  read_at "$blk" "$scratch/after-decline"
  check "$id: after the declined format the written range still holds its data" cmp -s "$scratch/after-decline" "$scratch/pattern"

  # Secure erase setting 0, LBA format TARGET.
  qin "" "destructive/$id-format.txt" "${sel[@]}" -format 0 0 "$target" -force
  ended "$id: -format 0 0 $target -force" 0 "Formatting the drive..." &&
    check "$id: the forced format asked nothing" eval '[[ $QOUT != *"(Y|N)"* ]]'
  oracle_to ns "$id/destructive-id-ns-format.txt" nvme id-ns "$blk"
  id_ns_parse "$ns"
  want "flbas" "$NS_FLBAS" "$target"; want "LBA format in use" "$NS_INUSE" "$target"
  want "nsze (the same $bytes bytes in $((1 << ${NS_LBADS[$target]:-0}))-byte blocks)" "$NS_SIZE" "$((bytes >> ${NS_LBADS[$target]:-0}))"
  verdict "$id: nvme id-ns after -format 0 0 $target"
  read_at "$blk" "$scratch/after-format"
  check "$id: after the format the written range reads back as zeros" cmp -s "$scratch/after-format" "$scratch/zeros"

  # Back to the LBA format the namespace had, with User Data Erase.
  if ! write_at "$blk"; then fail "$id: cannot write the test pattern to $blk after the format"; return; fi
  qin "" "destructive/$id-format-back.txt" "${sel[@]}" -format 1 0 "$lbaf0" -force
  ended "$id: -format 1 0 $lbaf0 -force (User Data Erase)" 0 "Formatting the drive..."
  oracle_to ns "$id/destructive-id-ns-back.txt" nvme id-ns "$blk"
  id_ns_parse "$ns"
  want "flbas" "$NS_FLBAS" "$lbaf0"; want "LBA format in use" "$NS_INUSE" "$lbaf0"; want "nsze" "$NS_SIZE" "$size0"
  verdict "$id: nvme id-ns after -format 1 0 $lbaf0"
  read_at "$blk" "$scratch/after-erase"
  check "$id: after the User Data Erase the written range reads back as zeros" cmp -s "$scratch/after-erase" "$scratch/zeros"
}

# ns_disk_to VAR CONTROLLER NSID: the block disk this host shows the controller's namespace NSID
# as (its multipath path nvmeXcYnZ as the disk nvmeXnZ), "" while there is none.
ns_disk_to() {
  local -n _d=$1
  local e name id
  _d=
  for e in /sys/class/nvme/"${2#/dev/}"/nvme*n*; do
    [ -e "$e" ] || continue
    name=${e##*/}
    [[ $name =~ ^(nvme[0-9]+)c[0-9]+(n[0-9]+)$ ]] && name=${BASH_REMATCH[1]}${BASH_REMATCH[2]}
    [ -r "/sys/block/$name/nsid" ] || continue
    IFS= read -r id < "/sys/block/$name/nsid"
    [ "$id" = "$3" ] && { _d=$name; return 0; }
  done
  return 1
}

# A namespace this host uses loses whatever uses it with the detach: attached once more and given
# a partition table, its detach shows the partition warning and asks; "n" ends 81 with the
# namespace still attached; "-force" detaches it without asking.
in_use_detach_case() { # ID CONTROLLER NSID CNTLID BLOCK
  local id=$1 ctrl=$2 nsid=$3 cntlid=$4 sel=(-drive_path "$5") active disk= deadline
  qin "" "destructive/$id-reattach.txt" "${sel[@]}" -attach_namespace "$nsid" "$cntlid"
  ended "$id: -attach_namespace $nsid $cntlid once more" 0 "Successfully attached namespace." || return
  # The kernel adds the namespace's disk from its own scan: ask for one, and wait (bounded) for
  # the disk rather than for a time.
  timeout -k 5 "$VM_RUN_TIMEOUT" nvme ns-rescan "$ctrl" > /dev/null 2>&1
  deadline=$(( $(date +%s) + 60 ))
  until ns_disk_to disk "$ctrl" "$nsid"; do
    if [ "$(date +%s)" -ge "$deadline" ]; then
      fail "$id: the kernel shows no disk for namespace $nsid within 60 s of its attach and a rescan"; return
    fi
    sleep 0.5
  done
  # sfdisk has the kernel read the new table back before it returns.
  if ! printf 'label: dos\n,\n' | timeout -k 5 "$VM_RUN_TIMEOUT" sfdisk -q "/dev/$disk" > "$scratch/sfdisk.txt" 2>&1 ||
     [ ! -e "/sys/block/$disk/${disk}p1/partition" ]; then
    fail "$id: /dev/$disk of namespace $nsid could not be given a partition: $(flat "$(cat "$scratch/sfdisk.txt")")"; return
  fi
  pass "$id: namespace $nsid shows as /dev/$disk with the partition ${disk}p1"

  qin n "destructive/$id-detach-in-use.txt" "${sel[@]}" -detach_namespace "$nsid" "$cntlid"
  ended "$id: -detach_namespace $nsid $cntlid of the partitioned namespace, declined" 81 "Canceled."
  [[ $QOUT == *"WARNING! You have selected to detach the namespace!"* ]] || BAD+=("no detach warning")
  [[ $QOUT == *"WARNING! Tool has detected a partition on the drive!"* ]] || BAD+=("no partition line")
  [[ $QOUT == *"Proceed with the detach? (Y|N):"* ]] || BAD+=("no question")
  list_to active "$id/destructive-list-ns-declined-detach.txt" nvme list-ns "$ctrl"
  want "list-ns still holds $nsid" "$(has_word "$active" "$nsid" && echo yes)" yes
  verdict "$id: the declined detach of the partitioned namespace warned, asked and left it attached"

  qin "" "destructive/$id-detach-forced.txt" "${sel[@]}" -detach_namespace "$nsid" "$cntlid" -force
  ended "$id: -detach_namespace $nsid $cntlid -force of the partitioned namespace" 0 \
    "Successfully detached namespace. Please reboot the system for changes to take affect."
  [[ $QOUT != *"(Y|N)"* ]] || BAD+=("the forced detach asked")
  list_to active "$id/destructive-list-ns-forced-detach.txt" nvme list-ns "$ctrl"
  want "list-ns without $nsid" "$(has_word "$active" "$nsid" || echo yes)" yes
  verdict "$id: the forced detach asked nothing and detached the namespace"
}

namespace_case() { # ID CONTROLLER BLOCK
  local id=$1 ctrl=$2 blk=$3 sel=(-drive_path "$3") out cntlid= nsid= nsize= spec active allocated ctrls ns
  for spec in $(drive_get "$id" namespaces); do
    [[ $spec == *:detached ]] && { nsid=${spec%%:*}; nsize=${spec#*:}; nsize=${nsize%%:*}; break; }
  done
  if [ -z "$nsid" ]; then fail "$id: the scenario gives the maker's emulated controller no detached namespace"; return; fi
  oracle_to out "$id/destructive-id-ctrl.txt" nvme id-ctrl "$ctrl"
  idfield_to cntlid "$out" cntlid
  if ! [[ $cntlid =~ ^(0x[0-9a-fA-F]+|[0-9]+)$ ]]; then fail "$id: nvme id-ctrl gives no cntlid: $(flat "$out")"; return; fi
  cntlid=$((cntlid))
  local lbs; lbs=$(ident "$id" lbs)

  list_to active "$id/destructive-list-ns-before.txt" nvme list-ns "$ctrl"
  list_to allocated "$id/destructive-list-ns-all-before.txt" nvme list-ns -a "$ctrl"
  if has_word "$active" "$nsid" || ! has_word "$allocated" "$nsid"; then
    fail "$id: before the attach nvme list-ns gives '$active' and list-ns -a '$allocated' (namespace $nsid should be allocated, not active)"; return
  fi
  pass "$id: before the attach namespace $nsid is allocated (list-ns -a '$allocated') and not active (list-ns '$active')"

  qin "" "destructive/$id-attach.txt" "${sel[@]}" -attach_namespace "$nsid" "$cntlid"
  ended "$id: -attach_namespace $nsid $cntlid" 0 "Successfully attached namespace. Please reboot the system for changes to take affect."
  list_to active "$id/destructive-list-ns-attached.txt" nvme list-ns "$ctrl"
  list_to ctrls "$id/destructive-list-ctrl-attached.txt" nvme list-ctrl "$ctrl" -n "$nsid"
  oracle_to ns "$id/destructive-id-ns-attached.txt" nvme id-ns "$ctrl" -n "$nsid"
  id_ns_parse "$ns"
  want "list-ns holds $nsid" "$(has_word "$active" "$nsid" && echo yes)" yes
  want "list-ctrl -n $nsid holds controller $cntlid" "$(has_word "$ctrls" "$cntlid" && echo yes)" yes
  want "id-ns -n $nsid nsze" "$NS_SIZE" "$((nsize / lbs))"
  verdict "$id: nvme-cli after the attach"

  qin "" "destructive/$id-detach.txt" "${sel[@]}" -detach_namespace "$nsid" "$cntlid"
  ended "$id: -detach_namespace $nsid $cntlid" 0 "Successfully detached namespace. Please reboot the system for changes to take affect."
  list_to active "$id/destructive-list-ns-detached.txt" nvme list-ns "$ctrl"
  list_to allocated "$id/destructive-list-ns-all-detached.txt" nvme list-ns -a "$ctrl"
  list_to ctrls "$id/destructive-list-ctrl-detached.txt" nvme list-ctrl "$ctrl" -n "$nsid"
  want "list-ns without $nsid" "$(has_word "$active" "$nsid" || echo yes)" yes
  want "list-ns -a still with $nsid" "$(has_word "$allocated" "$nsid" && echo yes)" yes
  want "list-ctrl -n $nsid without controller $cntlid" "$(has_word "$ctrls" "$cntlid" || echo yes)" yes
  verdict "$id: nvme-cli after the detach"
  in_use_detach_case "$id" "$ctrl" "$nsid" "$cntlid" "$blk"

  # Create and delete. The emulator may not manage namespaces at all: then the run ends with
  # the device's refusal (191, a completion status outside the namespace table), its -log file
  # shows the Namespace Management command (0Dh, select 0 create, 1 delete) sent and answered
  # Invalid Command Opcode, nvme-cli's own command is refused the same way, and nothing changed.
  local before_all; list_to before_all "$id/destructive-list-ns-all-create.txt" nvme list-ns -a "$ctrl"
  local qfiles=${QUILLON_CWD:-$VM_OUT/quillon-files}
  rm -f "$qfiles/destructive-$id-create.log" "$qfiles/destructive-$id-delete.log"
  qin "" "destructive/$id-create.txt" "${sel[@]}" -log "destructive-$id-create.log" -create_namespace 4096
  if [ "$QRC" = 0 ]; then
    local created=
    [[ $QOUT =~ Successfully\ created\ namespace:\ ([0-9]+) ]] && created=${BASH_REMATCH[1]}
    list_to allocated "$id/destructive-list-ns-all-created.txt" nvme list-ns -a "$ctrl"
    if [ -n "$created" ] && has_word "$allocated" "$created" && ! has_word "$before_all" "$created"; then
      pass "$id: -create_namespace 4096 created namespace $created, which nvme list-ns -a now lists"
      qin "" "destructive/$id-delete.txt" "${sel[@]}" -delete_namespace "$created" -force
      ended "$id: -delete_namespace $created -force" 0 "Successfully deleted namespace: $created"
      list_to allocated "$id/destructive-list-ns-all-deleted.txt" nvme list-ns -a "$ctrl"
      check "$id: nvme list-ns -a no longer lists namespace $created ('$allocated')" eval '! has_word "$allocated" "$created"'
    else
      fail "$id: -create_namespace ended 0 but nvme list-ns -a gives '$allocated' (before: '$before_all'): $(flat "$QOUT")"
    fi
    return
  fi
  ended "$id: -create_namespace 4096 refused by the controller" 191 "Error: NVMe Command failed."
  nvme_refused "$id: -create_namespace 4096" "$qfiles/destructive-$id-create.log" 0D 0 "Namespace Management create"
  oracle_to out "$id/destructive-nvme-create-ns.txt" nvme create-ns "$ctrl" -s 4096 -c 4096 -f 0
  list_to allocated "$id/destructive-list-ns-all-refused.txt" nvme list-ns -a "$ctrl"
  if [[ $out == *"Invalid Command Opcode"* ]] && [ "$allocated" = "$before_all" ]; then
    pass "$id: nvme create-ns is refused as well (Invalid Command Opcode), nvme list-ns -a unchanged ('$allocated')"
    skip "QEMU 7.2's NVMe controller has no Namespace Management command (Invalid Command Opcode)" \
      "-create_namespace carried out and read back with nvme list-ns -a"
  else
    fail "$id: quillon's create was refused, but nvme create-ns says '$(flat "$out")' and list-ns -a '$allocated' (before '$before_all')"
  fi
  # Delete the scenario's detached namespace, which an emulator that manages namespaces removes.
  qin "" "destructive/$id-delete.txt" "${sel[@]}" -log "destructive-$id-delete.log" -delete_namespace "$nsid" -force
  list_to allocated "$id/destructive-list-ns-all-delete.txt" nvme list-ns -a "$ctrl"
  if [ "$QRC" = 0 ]; then
    ended "$id: -delete_namespace $nsid -force" 0 "Successfully deleted namespace: $nsid"
    check "$id: nvme list-ns -a no longer lists namespace $nsid ('$allocated')" eval '! has_word "$allocated" "$nsid"'
    return
  fi
  ended "$id: -delete_namespace $nsid -force refused by the controller" 191 "Error: NVMe Command failed."
  nvme_refused "$id: -delete_namespace $nsid" "$qfiles/destructive-$id-delete.log" 0D 1 "Namespace Management delete"
  # An identifier no namespace has: refused whether the command exists or not, so nvme-cli's
  # answer shows which.
  oracle_to out "$id/destructive-nvme-delete-ns.txt" nvme delete-ns "$ctrl" -n 200
  if [[ $out == *"Invalid Command Opcode"* ]] && [ "$allocated" = "$before_all" ]; then
    pass "$id: nvme delete-ns is refused as well (Invalid Command Opcode), nvme list-ns -a unchanged ('$allocated')"
    skip "QEMU 7.2's NVMe controller has no Namespace Management command (Invalid Command Opcode)" \
      "-delete_namespace carried out and read back with nvme list-ns -a"
  else
    fail "$id: quillon's delete was refused, but nvme delete-ns says '$(flat "$out")' and list-ns -a '$allocated' (before '$before_all')"
  fi
}

firmware_case() { # ID CONTROLLER BLOCK
  local id=$1 ctrl=$2 blk=$3 out fr0 fr1 log0 log1 oacs
  oracle_to out "$id/destructive-id-ctrl.txt" nvme id-ctrl "$ctrl"
  idfield_to fr0 "$out" fr; idfield_to oacs "$out" oacs
  oracle_to log0 "$id/destructive-fw-log-before.txt" nvme fw-log "$ctrl"
  head -c 8192 /dev/urandom > "$scratch/fw.bin"
  local flog=${QUILLON_CWD:-$VM_OUT/quillon-files}/destructive-$id-firmware.log
  rm -f "$flog"
  qin "" "destructive/$id-firmware.txt" -drive_path "$blk" -log "${flog##*/}" -firmware_update "$scratch/fw.bin" -force
  local rc=$QRC
  oracle_to out "$id/destructive-id-ctrl-after-fw.txt" nvme id-ctrl "$ctrl"
  idfield_to fr1 "$out" fr
  oracle_to log1 "$id/destructive-fw-log-after.txt" nvme fw-log "$ctrl"
  if [ "$rc" = 0 ]; then
    # Downloaded and committed: the controller was reset and answers again; what revision it
    # then runs is the emulator's, so nvme-cli's reading is recorded beside the status.
    if [ -n "$fr1" ] && [[ $log1 == *"afi"* ]]; then
      pass "$id: -firmware_update FILE -force: status 0, nvme id-ctrl reads revision '$fr1' (before '$fr0'), fw-log $(flat "$log1")"
    else
      fail "$id: -firmware_update ended 0 but nvme-cli reads no revision or firmware log afterwards"
    fi
    return
  fi
  ended "$id: -firmware_update FILE -force refused by the controller" 19 "Error: Firmware update failed."
  nvme_refused "$id: -firmware_update FILE -force" "$flog" 11 - "Firmware Image Download"
  want "id-ctrl fr" "$fr1" "$fr0"; want "fw-log" "$log1" "$log0"
  verdict "$id: nvme-cli after the refused download"
  oracle_to out "$id/destructive-nvme-fw-download.txt" nvme fw-download "$ctrl" -f "$scratch/fw.bin"
  if [[ $out == *"Invalid Command Opcode"* ]] && (( (oacs & 4) == 0 )); then
    pass "$id: nvme fw-download is refused as well (Invalid Command Opcode) and id-ctrl oacs $oacs sets no firmware download bit"
    skip "QEMU 7.2's NVMe controller has no Firmware Image Download or Commit (Invalid Command Opcode)" \
      "-firmware_update FILE carried out and the new revision read back with nvme id-ctrl"
  else
    fail "$id: quillon's download was refused, but nvme fw-download says '$(flat "$out")' (oacs $oacs)"
  fi
}

if [ -n "$nvme_id" ]; then
  ctrl=$(drive_ctrl "$nvme_id"); blk=$(drive_block "$nvme_id")
  if [ -z "$ctrl" ] || [ -z "$blk" ] || [ "$blk" = - ]; then
    fail "$nvme_id: the guest shows no controller or namespace node for the maker's emulated NVMe controller"
  elif [ -z "$(drive_get "$nvme_id" subsys)" ]; then
    fail "$nvme_id: the scenario puts the maker's emulated NVMe controller in no subsystem, so no namespace can be attached"
  else
    format_case "$nvme_id" "$blk"
    namespace_case "$nvme_id" "$ctrl" "$blk"
    firmware_case "$nvme_id" "$ctrl" "$blk"
  fi
fi

# --- SATA: the short self-test -----------------------------------------------------------------
sata_id=
for id in "${DRIVE_IDS[@]}"; do
  [ "$(drive_kind "$id")" = sata ] && [ "$(drive_get "$id" maker)" = yes ] && { sata_id=$id; break; }
done
if [ -z "$sata_id" ]; then
  fail "the scenario has no maker's SATA drive for the self-test"
  exit 0
fi
sblk=$(drive_block "$sata_id")
oracle_to ident_text "$sata_id/hdparm-I.txt" hdparm -I "$sblk"
oracle_to log0 "$sata_id/destructive-selftest-before.txt" smartctl -l selftest "$sblk"
qin "" "destructive/$sata_id-self-test.txt" -drive_path "$(drive_sg "$sata_id")" -self_test short
rc=$QRC
oracle_to log1 "$sata_id/destructive-selftest-after.txt" smartctl -l selftest "$sblk"
if grep -q "SMART self-test" <<< "$ident_text"; then
  # The drive announces self-tests: the run starts one and smartctl's log shows it first.
  first=$(grep -m1 '^# 1 ' <<< "$log1")
  if [ "$rc" = 0 ] && [[ $first == *"Short offline"* ]] && [ "$log1" != "$log0" ]; then
    pass "$sata_id: -self_test short: status 0, smartctl -l selftest's newest entry: ${first//  / }"
  else
    fail "$sata_id: -self_test short: exit $rc, smartctl -l selftest's newest entry '$first'"
  fi
else
  ended "$sata_id: -self_test short where hdparm -I lists no SMART self-test" 303 "Error: This drive does not support SMART Self-Test."
  check "$sata_id: smartctl -l selftest unchanged after the refusal" [ "$log1" = "$log0" ]
  skip "QEMU's SATA disk runs SMART self-tests but its IDENTIFY DEVICE announces none (word 84 bit 1 clear)" \
    "-self_test short carried out and read back with smartctl -l selftest"
fi
exit 0
