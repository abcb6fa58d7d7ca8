#!/bin/bash
# "quillon -drive_list" on the console and as a CSV file: every disk of the scenario, numbered
# in scan order (SCSI generic disks in node order, then each NVMe controller's namespaces), with
# the model, serial number, firmware and path the emulator was given, and the same identity the
# general tools read from the drive. The CD-ROM is not a disk and is not listed.
source "$VM_REPO/tests/vm/lib/checklib.sh"
load_scenario || { fail "scenario does not load"; exit 1; }
front_end_ready || exit 0
load_expected
n=${#EXP_ID[@]}
printf '%s\n' "$LIST_OUT"

# --- the console list --------------------------------------------------------------------
screen_parse "$LIST_OUT"
expect "status of quillon -drive_list" "$LIST_RC" 0
expect "drives listed" "$STABLES" "$n"

# The series text may have alternatives; the expected screen takes the one shown, if allowed.
declare -a SERIES=()
for ((i = 0; i < n; i++)); do
  s=${SROW[$i|Drive Series:]:-}
  if one_of "$s" "${EXP_SERIES[$i]}"; then SERIES[$i]=$s; else SERIES[$i]=${EXP_SERIES[$i]%%|*}; fi
done

declare -A listed_path=()
for ((i = 0; i < n; i++)); do
  want "index" "${SROW[$i|Drive Index:]:-}" "$i"
  want "series" "${SROW[$i|Drive Series:]:-}" "${SERIES[$i]}"
  want "model" "${SROW[$i|Model Number:]:-}" "${EXP_MODEL[$i]}"
  want "serial" "${SROW[$i|Serial Number:]:-}" "${EXP_SERIAL[$i]}"
  want "firmware" "${SROW[$i|Firmware:]:-}" "${EXP_FW[$i]}"
  want "path" "${SROW[$i|Device Path:]:-}" "${EXP_PATH[$i]}"
  want "rows" "${SLABELS[$i]:-}" "Drive Index:|Drive Series:|Model Number:|Serial Number:|Firmware:|Device Path:"
  verdict "drive list entry $i is ${EXP_NAME[$i]} (${EXP_KIND[$i]}, ${EXP_PATH[$i]})"
done
for ((t = 0; t < STABLES; t++)); do listed_path[${SROW[$t|Device Path:]:-}]=$t; done

# Paths that must not be listed: the CD-ROM's node and the NVMe controller nodes.
for id in "${DRIVE_IDS[@]}"; do
  case "$(drive_kind "$id")" in
    cdrom) p=$(drive_sg "$id"); what="the CD-ROM, not a disk" ;;
    nvme|nvmet) p=$(drive_ctrl "$id"); what="a controller node; its namespace is listed" ;;
    *) continue ;;
  esac
  [ -n "$p" ] || continue
  if [ -n "${listed_path[$p]:-}" ]; then fail "$id: $p is listed as drive ${listed_path[$p]}, though it is $what"
  else pass "$id: $p is not listed ($what)"; fi
done

# The whole screen, drawn from the expectations: heading, one box per drive, each followed by
# a blank line; SCSI-path drives (not ATA, not under an NVMe controller) also by the note that
# only basic information was queried.
expected=$'\nDrive List\n\n'
for ((i = 0; i < n; i++)); do
  render_box_to box "Drive Index:"$'\t'"$i"$'\n'"Drive Series:"$'\t'"${SERIES[$i]}"$'\n'"Model Number:"$'\t'"${EXP_MODEL[$i]}"$'\n'"Serial Number:"$'\t'"${EXP_SERIAL[$i]}"$'\n'"Firmware:"$'\t'"${EXP_FW[$i]}"$'\n'"Device Path:"$'\t'"${EXP_PATH[$i]}"
  expected+=$box
  case "${EXP_KIND[$i]}" in
    scsi|scsi_debug) expected+=$'\n\nUnable to communicate with the drive. Only basic information was queried.\n\n' ;;
    *) expected+=$'\n\n' ;;
  esac
done
expected+=$'\n\n'"$(status_text 0)"$'\n'
if banner_ok "$LIST_OUT"; then pass "quillon -drive_list starts with the banner"; else fail "quillon -drive_list does not start with the six banner lines"; fi
body_to body "$LIST_OUT"
same_screen "quillon -drive_list prints the whole Drive List screen ($n drives)" "$expected" "$body"

# --- compared with the general tools ------------------------------------------------------
for ((i = 0; i < n; i++)); do
  inv=${EXP_INV[$i]}; name=${EXP_NAME[$i]}
  qm=${SROW[$i|Model Number:]:-}; qs=${SROW[$i|Serial Number:]:-}; qf=${SROW[$i|Firmware:]:-}
  case "${EXP_KIND[$i]}" in
    sata)
      oracle_to o "$inv/smartctl-i.txt" smartctl -i "${EXP_BLOCK[$i]}"
      field_to om "$o" 'Device Model:'; field_to os "$o" 'Serial Number:'; field_to of "$o" 'Firmware Version:'
      tool="smartctl -i ${EXP_BLOCK[$i]}" ;;
    scsi|scsi_debug)
      oracle_to o "$inv/sg_inq.txt" sg_inq "${EXP_PATH[$i]}"
      field_to om "$o" 'Product identification:'; field_to os "$o" 'Unit serial number:'; field_to of "$o" 'Product revision level:'
      # INQUIRY bytes 36-43 come first when the drive fills them (see checklib's inquiry_serial).
      inq=$(inquiry_serial "${EXP_PATH[$i]}"); [ -n "$inq" ] && os=$inq
      tool="sg_inq ${EXP_PATH[$i]}" ;;
    nvme|nvmet)
      oracle_to o "$inv/nvme-id-ctrl.txt" nvme id-ctrl "${EXP_CTRL[$i]}"
      idfield_to om "$o" mn; idfield_to os "$o" sn; idfield_to of "$o" fr
      tool="nvme id-ctrl ${EXP_CTRL[$i]}" ;;
    *) continue ;;
  esac
  want "model" "$qm" "$om"; want "serial" "$qs" "$os"; want "firmware" "$qf" "$of"
  verdict "drive $i ($name): quillon's model, serial number and firmware are those of $tool"
done

# Serial numbers are how users and scripts tell drives apart ("-drive_serial").
declare -A serial_at=()
dup=0
# scsi_debug members share the serial their INQUIRY data carries, so they are left out here.
for ((i = 0; i < STABLES; i++)); do
  [ "${EXP_KIND[$i]:-}" = scsi_debug ] && continue
  s=${SROW[$i|Serial Number:]:-}
  serial_at[$s]+="${serial_at[$s]:+ }$i"
done
for s in "${!serial_at[@]}"; do
  if [[ ${serial_at[$s]} == *' '* ]]; then
    fail "serial number '$s' is listed for several drives: ${serial_at[$s]}"; dup=1
  fi
done
[ "$dup" = 0 ] && pass "every listed drive has a serial number of its own"

# --- the CSV file ---------------------------------------------------------------------------
files=$VM_OUT/quillon-files
csv=$files/drive-list.csv
rm -f "$csv"
qrun list-csv.txt -drive_list drive-list.csv; out=$QOUT
expect "status of quillon -drive_list drive-list.csv" "$QRC" 0
expected_csv="'Index','Model','Serial','Firmware','Device Path'"$'\n'
for ((i = 0; i < n; i++)); do
  expected_csv+="$i,${EXP_MODEL[$i]},${EXP_SERIAL[$i]},${EXP_FW[$i]},${EXP_PATH[$i]}"$'\n'
done
if [ ! -f "$csv" ]; then
  fail "quillon -drive_list drive-list.csv wrote no file"
else
  # Read whole, final line end included.
  IFS= read -r -d '' written < "$csv"
  same_screen "drive-list.csv: a header line and one line per drive, ended by a line end" "$expected_csv" "$written"
fi
body_to body2 "$out"
same_screen "with a file name the console list is the same" "$body" "$body2"

# A second run replaces the file, it does not append to it.
printf 'stale line\n' > "$csv"
qrun list-csv-again.txt -drive_list drive-list.csv
IFS= read -r -d '' again < "$csv"
same_screen "-drive_list FILE replaces an existing file" "${written:-}" "$again"

# Two file names: no file is written, the list is still shown.
rm -f "$files/two-a.csv" "$files/two-b.csv"
qrun list-two-files.txt -drive_list two-a.csv two-b.csv; out=$QOUT
screen_parse "$out"
want "status" "$QRC" 0
want "drives shown" "$STABLES" "$n"
want "files written" "$([ -e "$files/two-a.csv" ] || [ -e "$files/two-b.csv" ] && echo some || echo none)" none
verdict "quillon -drive_list two-a.csv two-b.csv"

# A file that cannot be written: the list, then the write error and its status.
qrun list-unwritable.txt -drive_list /proc/no-such-dir/list.csv; out=$QOUT
screen_parse "$out"; last_line_to last "$out"
want "status" "$QRC" 122
want "drives shown" "$STABLES" "$n"
want "last line" "$last" "$(status_text 122)"
verdict "quillon -drive_list /proc/no-such-dir/list.csv"

# "-drive_list" comes before every selector: a selector that would fail is never looked at.
qrun list-bad-index.txt -drive_list -drive_index "$n"; out=$QOUT
screen_parse "$out"
want "status" "$QRC" 0
want "drives shown" "$STABLES" "$n"
want "Drive Information screens" "$(count_lines "$out" "Drive Information")" 0
verdict "quillon -drive_list -drive_index $n (no such drive) lists the drives"
exit 0
