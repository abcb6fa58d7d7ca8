#!/bin/bash
# The maintenance features on the emulated drives, compared with what the general tools see:
# the native maximum of the Drive Information screen against hdparm -N; "-standby_immediate"
# where hdparm -C shows the drive awake afterwards; "-data_set_management" declined (the data
# stays) and forced (the range reads back as zeros) on the maker's SATA drive and on the maker's
# NVMe namespace; "-format" value refusals on the emulated NVMe controller against nvme-cli
# id-ns; "-sanitize", "-secure_erase" and "-max_address" refusals where hdparm -I shows no
# sanitize and no security; the namespace options' refusals, with the namespace list unchanged.
source "$VM_REPO/tests/vm/lib/checklib.sh"
load_scenario || { fail "scenario does not load"; exit 1; }

if [ ! -x "$VM_QUILLON" ]; then
  fail "no quillon binary at $VM_QUILLON (build the tree first, or pass --build DIR)"
  exit 0
fi

# nsfield TEXT NAME: the value of nvme-cli's "name : value" line.
nsfield() {
  local line
  while IFS= read -r line; do
    [[ $line =~ ^$2[[:space:]]*:[[:space:]]*([^[:space:]]*) ]] && { printf '%s' "${BASH_REMATCH[1]}"; return 0; }
  done <<< "$1"
  return 1
}
# status_is LABEL STATUS: the last run ended with that status; the exit status is its low byte
# (255 for a non-zero status whose low byte is 0).
status_is() {
  local want=$(($2 & 255))
  [ "$2" -ne 0 ] && [ $want -eq 0 ] && want=255
  if [ "$QRC" = "$want" ]; then pass "$1: status $2 (exit $QRC)"; else fail "$1: exit $QRC (expected $want for status $2): $(tail -n 3 <<< "$QOUT" | tr '\n' ' ')"; fi
}

# pattern_to FILE BYTES: a recognisable non-zero pattern.
pattern_to() { yes QUILLON-MAINTENANCE | head -c "$2" > "$1"; }

scratch=$VM_OUT/maintenance
mkdir -p "$scratch"
BYTES=1048576
pattern_to "$scratch/pattern" $BYTES
head -c $BYTES /dev/zero > "$scratch/zeros"

# trim_case LABEL ID SELECTOR DEV LBA COUNT BLOCKBYTES: declined first (data intact), then forced
# (the range reads back as zeros), then the block just past the range still holds its pattern.
trim_case() {
  local label=$1 id=$2 sel=$3 dev=$4 lba=$5 count=$6 bs=$7
  local offset=$((lba * bs))
  if ! write_at "$dev" $offset "$scratch/pattern" || ! write_at "$dev" $((offset + BYTES)) "$scratch/pattern"; then
    fail "$label: cannot write the test pattern to $dev"; return
  fi
  qin n "maintenance/$id-dsm-declined.txt" $sel -data_set_management "$lba" "$count"
  status_is "$label: declined trim" 81
  check "$label: the declined prompt is the trim warning" has "$QOUT" "Proceed with the Data Set Management Command? (Y|N):"
  read_at "$dev" $offset $BYTES "$scratch/after-decline"
  check "$label: after the declined trim the range still holds its data" cmp -s "$scratch/after-decline" "$scratch/pattern"

  qin "" "maintenance/$id-dsm-forced.txt" $sel -data_set_management "$lba" "$count" -force
  status_is "$label: forced trim" 0
  check "$label: forced trim prints no prompt" eval '! has "$QOUT" "(Y|N)"'
  read_at "$dev" $offset $BYTES "$scratch/after-trim"
  check "$label: the trimmed range ($count blocks at LBA $lba) reads back as zeros" cmp -s "$scratch/after-trim" "$scratch/zeros"
  read_at "$dev" $((offset + BYTES)) $BYTES "$scratch/after-trim-next"
  check "$label: the range after it is untouched" cmp -s "$scratch/after-trim-next" "$scratch/pattern"

  # Refused values send nothing: a dot is no LBA, a count past the end is refused.
  qin y "maintenance/$id-dsm-dot.txt" $sel -data_set_management . "$count" -force
  status_is "$label: start '.' refused" 73
  qin y "maintenance/$id-dsm-zero.txt" $sel -data_set_management "$lba" 0 -force
  status_is "$label: count 0 refused" 73
}

sata_done=no nvmet_done=no nvme_done=no
for id in "${DRIVE_IDS[@]}"; do
  kind=$(drive_kind "$id")
  maker=$(drive_get "$id" maker no)
  serial=$(ident "$id" serial)
  sel="-drive_serial $serial"
  case "$kind" in
    sata)
      [ "$maker" = yes ] && [ "$sata_done" = no ] || continue
      sata_done=yes
      blk=$(drive_block "$id")
      inv=$VM_OUT/inventory/$id
      mkdir -p "$inv"

      # Native maximum of the Drive Information screen against hdparm -N.
      oracle_to o "$inv/hdparm-N.txt" hdparm -N "$blk"
      nat=
      [[ $o =~ max\ sectors\ *=\ *[0-9]+/([0-9]+) ]] && nat=${BASH_REMATCH[1]}
      qrun "maintenance/$id-info.txt" $sel
      screen_parse "$QOUT"
      native=${SROW[0|Native MAX LBA:]:-}
      if [ -z "$nat" ]; then
        fail "$id: hdparm -N reads no native maximum: $o"
      else
        printf -v want_native '0x%08X' $((nat - 1))
        expect "$id: Drive Information native maximum against hdparm -N ($nat sectors)" "$native" "$want_native"
      fi

      # Standby immediate: the emulated drive takes the command but always reports itself
      # awake, which the feature must report as 86; hdparm -C agrees that it is awake.
      qin "" "maintenance/$id-standby.txt" $sel -standby_immediate
      status_is "$id: -standby_immediate on a drive that stays awake" 86
      check "$id: -standby_immediate sent the command" has "$QOUT" "Sending Standby Immediate..."
      oracle "$id/hdparm-C.txt" hdparm -C "$blk" > "$scratch/hdparm-C"
      check "$id: hdparm -C reports the drive not in standby" grep -q 'drive state is:  active/idle' "$scratch/hdparm-C"

      # Sanitize, secure erase and maximum address refusals on a drive without those sets.
      oracle_to ident_text "$inv/hdparm-I.txt" hdparm -I "$blk"
      check "$id: hdparm -I shows no sanitize feature set" eval '! grep -qi "sanitize" <<< "$ident_text"'
      check "$id: hdparm -I shows no supported security" eval '! grep -Eq "^[[:space:]]+supported$" <<< "$(sed -n "/^Security:/,/^[^[:space:]]/p" <<< "$ident_text")"'
      qin y "maintenance/$id-sanitize.txt" $sel -sanitize block
      status_is "$id: -sanitize block without the sanitize feature set" 297
      check "$id: -sanitize refusal line" has "$QOUT" "Unable to issue sanitize on the selected drive."
      check "$id: -sanitize status text" has "$QOUT" "Error: Sanitize command is unsupported."
      qin y "maintenance/$id-sanitize-type.txt" $sel -sanitize Block
      status_is "$id: -sanitize with an unknown type" 292
      check "$id: -sanitize unknown type status text" has "$QOUT" "Error: Selected Sanitize command is unsupported."
      qin y "maintenance/$id-secure-erase.txt" $sel -secure_erase
      status_is "$id: -secure_erase without security" 285
      check "$id: -secure_erase refusal line" has "$QOUT" "Unable to Secure Erase the selected drive."
      check "$id: -secure_erase status text" has "$QOUT" "Secure Erase cannot be run on the selected drive because ATA"
      check "$id: -secure_erase asked nothing" eval '! has "$QOUT" "(Y|N)"'
      if [ -n "$nat" ]; then
        qin y "maintenance/$id-max-value.txt" $sel -max_address value 2097150
        status_is "$id: -max_address value below the minimum" 73
        check "$id: -max_address value refusal names the native maximum" \
          has "$QOUT" "Invalid LBA value given: 2097150. Min value = 2097151 Max value = $((nat - 1))"
        qin y "maintenance/$id-max-percent.txt" $sel -max_address percent 4294967321
        status_is "$id: -max_address percent that only wraps to 25" 73
        check "$id: -max_address percent refusal line" has "$QOUT" "Invalid percent value given."
        qin y "maintenance/$id-max-native.txt" $sel -max_address native 5
        status_is "$id: -max_address native with a value" 73
        check "$id: no max-address refusal reached the format" eval '! has "$QOUT" "requires a Secure Erase"'
        oracle "$id/hdparm-N-after.txt" hdparm -N "$blk" > "$scratch/hdparm-N-after"
        check "$id: hdparm -N unchanged after the refusals" grep -q "max sectors *= *[0-9]*/$nat" "$scratch/hdparm-N-after"
      fi

      # Trim: the rig gives this drive discard=unmap, so a trimmed range is a hole again.
      if [ "$(drive_get "$id" discard)" != unmap ]; then
        fail "$id: the scenario gives the maker's SATA drive no discard=unmap, so a trim cannot be read back"
      else
        trim_case "$id" "$id" "$sel" "$blk" 2048 2048 512
      fi ;;
    nvmet)
      [ "$maker" = yes ] && [ "$nvmet_done" = no ] || continue
      nvmet_done=yes
      blk=$(drive_block "$id")
      ctrl=$(drive_ctrl "$id")
      lbs=$(ident "$id" lbs)
      trim_case "$id" "$id" "$sel" "$blk" $((BYTES / lbs)) $((BYTES / lbs)) "$lbs"

      # Namespace options: refusals before any command, the namespace list unchanged.
      oracle "$id/list-ns-before.txt" nvme list-ns "$ctrl" > "$scratch/ns-before" 2>&1
      declare -a NS_CASES=(
        "no selector|73||-create_namespace 1000"
        "five create values|73|$sel|-create_namespace 1000 0 0 0 0"
        "multi-path 2|73|$sel|-create_namespace 1000 0 0 2"
        "size beyond 64 bits|73|$sel|-create_namespace 18446744073709551616"
        "delete without a number|73|$sel|-delete_namespace one"
        "delete above 32 bits|73|$sel|-delete_namespace 4294967297"
        "attach with one value|73|$sel|-attach_namespace 1"
        "controller above 16 bits|73|$sel|-attach_namespace 1 65536"
        "detach letters|73|$sel|-detach_namespace 1 x"
      )
      n=0
      for c in "${NS_CASES[@]}"; do
        IFS='|' read -r label want csel args <<< "$c"
        n=$((n + 1))
        # shellcheck disable=SC2086
        qin n "maintenance/$id-ns-$n.txt" $csel $args
        status_is "$id: namespace option refused ($label)" "$want"
      done
      has "$QOUT" "Error: Invalid arguments provided." && pass "$id: namespace refusals print the argument error" \
        || fail "$id: namespace refusal text: $QOUT"
      qin n "maintenance/$id-ns-mp.txt" $sel -create_namespace 1000 0 0 2
      check "$id: multi-path refusal line" has "$QOUT" "Error: Invalid value for Multi-path IO Capabilities. Supported values are 0 and 1."
      oracle "$id/list-ns-after.txt" nvme list-ns "$ctrl" > "$scratch/ns-after" 2>&1
      check "$id: nvme list-ns unchanged after the refusals" cmp -s "$scratch/ns-before" "$scratch/ns-after" ;;
    nvme)
      [ "$nvme_done" = no ] || continue
      nvme_done=yes
      blk=$(drive_block "$id")
      # Format value refusals, checked against what nvme-cli reads of the namespace.
      oracle_to ns "$id/id-ns.txt" nvme id-ns "$blk"
      nlbaf=$(nsfield "$ns" nlbaf)
      dpc=$(nsfield "$ns" dpc)
      flbas=$(nsfield "$ns" flbas)
      if [ -z "$nlbaf" ] || [ -z "$dpc" ]; then
        fail "$id: nvme id-ns gives no nlbaf or dpc: $ns"
        continue
      fi
      types="Selected drive supports type 0"
      for t in 1 2 3; do (( (dpc >> (t - 1)) & 1 )) && types+=", $t"; done
      qin y "maintenance/$id-format-ses.txt" $sel -format 3
      status_is "$id: -format SES 3" 73
      check "$id: SES refusal line" has "$QOUT" "Error: Invalid value for secure erase setting. Supported values are: 0, 1, and 2."
      qin y "maintenance/$id-format-258.txt" $sel -format 258
      status_is "$id: -format 258 is not SES 2" 73
      qin y "maintenance/$id-format-lbaf.txt" $sel -format 0 0 $((nlbaf + 1))
      status_is "$id: -format LBA format past nlbaf $nlbaf" 73
      check "$id: LBA format refusal names nlbaf as nvme id-ns reads it" \
        has "$QOUT" "Error: Invalid value for LBA Format. Supported values are: 0-$((nlbaf))"
      qin y "maintenance/$id-format-pi.txt" $sel -format 0 4
      status_is "$id: -format PI 4" 73
      check "$id: PI refusal lists the types of dpc $dpc" has "$QOUT" "Error: Invalid value for protection information. $types"$'\n'
      qin y "maintenance/$id-format-ms.txt" $sel -format 0 0 0 0 2
      status_is "$id: -format MS 2" 73
      qin y "maintenance/$id-format-six.txt" $sel -format 0 0 0 0 0 0
      status_is "$id: -format with six values" 73
      qin y "maintenance/$id-format-nsid.txt" $sel -format -nsid 4294967297
      status_is "$id: -format -nsid above 32 bits" 73
      check "$id: no refusal asked or formatted" eval '! has "$QOUT" "(Y|N)" && ! has "$QOUT" "Formatting the drive..."'
      oracle_to ns_after "$id/id-ns-after.txt" nvme id-ns "$blk"
      expect "$id: flbas unchanged after the refusals" "$(nsfield "$ns_after" flbas)" "$flbas" ;;
  esac
done
[ "$sata_done" = yes ] || fail "the scenario has no maker's SATA drive for the maintenance cases"
[ "$nvmet_done" = yes ] || fail "the scenario has no maker's NVMe namespace for the maintenance cases"
[ "$nvme_done" = yes ] || fail "the scenario has no emulated NVMe controller for the format refusals"
exit 0
