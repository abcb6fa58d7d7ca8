#!/bin/bash
# The Drive Information screen of every listed drive ("quillon -drive_index N" with no feature):
# identity (as the list shows it), current maximum LBA, status, native maximum, capacity and,
# for ATA drives, the SMART, DIPM and write-cache states (and the maker's SATA-line rows where
# they apply), compared with what the scenario gave the emulator and with what the general tools
# read from the same drive: hdparm (IDENTIFY DEVICE words, native maximum, sectors), smartctl,
# sg_readcap and nvme-cli.
source "$VM_REPO/tests/vm/lib/checklib.sh"
load_scenario || { fail "scenario does not load"; exit 1; }
front_end_ready || exit 0
load_expected
n=${#EXP_ID[@]}
screen_parse "$LIST_OUT"
declare -a L_SERIES=() L_MODEL=() L_SERIAL=() L_FW=()
for ((i = 0; i < n; i++)); do
  L_SERIES[$i]=${SROW[$i|Drive Series:]:-}; L_MODEL[$i]=${SROW[$i|Model Number:]:-}
  L_SERIAL[$i]=${SROW[$i|Serial Number:]:-}; L_FW[$i]=${SROW[$i|Firmware:]:-}
done

# The native maximum is read by the maximum-address reader of the maintenance features; a build
# without it shows "Failed to read native max." for every drive, and that is what is checked
# then. (A binary without symbols counts as having it.)
native_reader=yes
if syms=$(nm -C "$VM_QUILLON" 2>/dev/null) && [ -n "$syms" ] && [[ $syms != *GetMaxAddress::Execute* ]]; then
  native_reader=no
fi
unset syms

declare -a W=()
# id_words TEXT: the 256 IDENTIFY DEVICE words of "hdparm --Istdout" into W (hexadecimal).
id_words() {
  local line
  local -a w
  W=()
  while IFS= read -r line; do
    [[ $line =~ ^([0-9a-f]{4}\ ){7}[0-9a-f]{4}$ ]] || continue
    read -r -a w <<< "$line"; W+=("${w[@]}")
  done <<< "$1"
}
bit() { echo $(( (16#${W[$1]:-0} >> $2) & 1 )); }
on_off() { [ "$1" = 1 ] && echo ON || echo OFF; }
# ata_text_to VAR FIRST LAST: the text of words FIRST..LAST (two characters a word, high byte
# first), characters outside 32..126 dropped, blanks trimmed.
ata_text_to() {
  local -n _t=$1
  local k w c hx s=
  for ((k = $2; k <= $3; k++)); do
    w=$((16#${W[$k]:-0}))
    for c in $((w >> 8)) $((w & 255)); do
      if [ "$c" -ge 32 ] && [ "$c" -le 126 ]; then printf -v hx '%02x' "$c"; s+="\\x$hx"; fi
    done
  done
  printf -v s '%b' "$s"
  trim_to _t "$s"
}
# sata_line PRODUCT: the maker's SATA product line (the rows for SSC, SATA speed, PHY config).
sata_line() {
  local p=${1,,}
  [ -n "$p" ] || return 1
  [[ $p == *belvorn* || $p == *kastrin* ]] && return 0
  case "$1" in Polvary|Felvane) return 0 ;; esac
  return 1
}
# gb_to VAR BYTES: the capacity in GB (10^9 bytes) with two decimals, rounded as printf rounds.
gb_to() { local f; printf -v f '%09d' $(( $2 % 1000000000 )); printf -v "$1" '%.2f' "$(( $2 / 1000000000 )).$f"; }
# pct_to VAR A B: A / B x 100 with two decimals.
pct_to() { local f; printf -v f '%06d' $(( ($2 * 100 % $3) * 1000000 / $3 )); printf -v "$1" '%.2f' "$(( $2 * 100 / $3 )).$f"; }
# lbads_to VAR TEXT: the LBA data size exponent of the format in use in nvme id-ns output.
lbads_to() {
  local -n _l=$1
  local line
  _l=0
  while IFS= read -r line; do
    [[ $line == *'(in use)'* && $line =~ lbads:([0-9]+) ]] && { _l=${BASH_REMATCH[1]}; return; }
  done <<< "$2"
}

for ((i = 0; i < n; i++)); do
  id=${EXP_ID[$i]}; kind=${EXP_KIND[$i]}; name=${EXP_NAME[$i]}; inv=${EXP_INV[$i]}; blk=${EXP_BLOCK[$i]}
  qrun "select-index-$i.txt" -drive_index "$i"; out=$QOUT; rc=$QRC
  printf '%s\n' "$out"
  screen_parse "$out"
  cur=$(( EXP_BLOCKS[i] - 1 ))
  printf -v cur_hex '0x%08X' "$cur"
  gb_to cap "${EXP_BYTES[$i]}"

  # Native maximum: what the drive itself says, through a general tool. An empty native_rows
  # takes what the screen shows (for a drive whose answer this check cannot decode).
  native_rows="Native MAX LBA:"$'\t'"Failed to read native max."
  native_note=
  case "$kind" in
    sata)
      oracle_to o "$inv/hdparm-N.txt" hdparm -N "$blk"
      nat=
      [[ $o =~ max\ sectors\ *=\ *[0-9]+/([0-9]+) ]] && nat=${BASH_REMATCH[1]}
      if [ -n "$nat" ]; then
        if [ "$native_reader" = yes ] && [ "$cur" -le $((nat - 1)) ]; then
          pct_to pct "$cur" $((nat - 1))
          printf -v native_rows 'Native MAX LBA:\t0x%08X\nCurrent Percent:\t%s' $((nat - 1)) "$pct"
        fi
      fi ;;
    nvme|nvmet)
      # The native maximum is the maker's own feature (identifier C2h); other drives reject it.
      oracle_to o "$inv/nvme-get-feature-c2.txt" nvme get-feature "${EXP_CTRL[$i]}" -f 0xc2 -n 1
      # The emulated controllers reject it; one that answers needs this check taught its value.
      if [ "$(oracle_status "$inv/nvme-get-feature-c2.txt")" = 0 ]; then
        native_note="nvme get-feature -f 0xc2 answers on ${EXP_CTRL[$i]}, and this check does not know what the screen should show for it"
      fi ;;
  esac
  [ -n "$native_note" ] && fail "drive $i ($name): native maximum: $native_note"

  # The rows the screen must show, in order; identity as the list shows it (the list check
  # compares that with the emulator and the tools).
  screen_rows="Drive Index:"$'\t'"$i"$'\n'"Drive Series:"$'\t'"${L_SERIES[$i]}"$'\n'"Model Number:"$'\t'"${L_MODEL[$i]}"
  screen_rows+=$'\n'"Serial Number:"$'\t'"${L_SERIAL[$i]}"$'\n'"Firmware:"$'\t'"${L_FW[$i]}"
  screen_rows+=$'\n'"Current MAX LBA:"$'\t'"$cur_hex"$'\n'"Drive Status:"$'\t'"Healthy"
  screen_rows+=$'\n'"$native_rows"$'\n'"Current Capacity:"$'\t'"$cap GB"
  if [ "$kind" = sata ]; then
    oracle_to o "$inv/hdparm-Istdout.txt" hdparm --Istdout "$blk"
    id_words "$o"
    # What the checked rows rest on, as hdparm read it: the identity words, and blank
    # vendor-specific status words (words 140-149) for "Healthy".
    ata_text_to t 27 46; want "IDENTIFY model (words 27-46)" "$t" "${EXP_MODEL[$i]}"
    ata_text_to t 10 19; want "serial (words 10-19)" "$t" "${EXP_SERIAL[$i]}"
    ata_text_to t 23 26; want "firmware (words 23-26)" "$t" "${EXP_FW[$i]}"
    ata_text_to t 140 149; want "status text (words 140-149)" "$t" ""
    want "words read" "${#W[@]}" 256
    verdict "drive $i ($name): hdparm --Istdout $blk"
    screen_rows+=$'\n'"SMART:"$'\t'"$(on_off "$(bit 85 0)")"$'\n'"DIPM:"$'\t'"$(on_off "$(bit 79 3)")"
    screen_rows+=$'\n'"Write Cache:"$'\t'"$(on_off "$(bit 85 5)")"
    if sata_line "${EXP_PRODUCT[$i]}"; then
      screen_rows+=$'\n'"SSC:"$'\t'"$(on_off "$(bit 129 1)")"
      case $(( (16#${W[77]:-0} >> 1) & 7 )) in
        1) speed="1.5 Gbs" ;; 2) speed="3.0 Gbs" ;; 3) speed="6.0 Gbs" ;; *) speed=Unknown ;;
      esac
      screen_rows+=$'\n'"Negotiated SATA Speed:"$'\t'"$speed"
      case $((16#${W[138]:-0})) in
        0) screen_rows+=$'\n'"PHY Config:"$'\t'"0 (Default Enterprise Settings)" ;;
        1) screen_rows+=$'\n'"PHY Config:"$'\t'"1 (Client Settings)" ;;
        2) screen_rows+=$'\n'"PHY Config:"$'\t'"2 (Alternate Enterprise Settings)" ;;
        6) screen_rows+=$'\n'"PHY Config:"$'\t'"6 (Custom Settings)" ;;
      esac
    fi
  fi

  # Row by row, so a mismatch names its row, then the whole screen, layout included.
  want "status" "$rc" 0
  want "tables" "$STABLES" 1
  labels=
  while IFS=$'\t' read -r label value; do
    want "${label%:}" "${SROW[0|$label]:-}" "$value"
    labels+="${labels:+|}$label"
  done <<< "$screen_rows"
  want "rows in order" "${SLABELS[0]:-}" "$labels"
  verdict "drive $i ($name): Drive Information rows"
  render_box_to box "$screen_rows"
  expected=$'\nDrive Information\n\n'"$box"
  case "$kind" in
    scsi|scsi_debug) expected+=$'\n\nUnable to communicate with the drive. Only basic information was queried.\n\n' ;;
    *) expected+=$'\n\n' ;;
  esac
  expected+=$'\n\n'"$(status_text 0)"$'\n'
  body_to body "$out"
  same_screen "drive $i ($name): the whole Drive Information screen" "$expected" "$body"

  # Capacity and block size against the general tools.
  qlba=${SROW[0|Current MAX LBA:]:-}; qcap=${SROW[0|Current Capacity:]:-}
  qblocks=0; [[ $qlba =~ ^0x([0-9A-F]+)$ ]] && qblocks=$(( 16#${BASH_REMATCH[1]} + 1 ))
  case "$kind" in
    sata)
      oracle_to o "$inv/hdparm-I.txt" hdparm -I "$blk"
      field_to lbs "$o" 'Logical  Sector size:'; lbs=${lbs//[!0-9]/}
      field_to sectors "$o" 'LBA48  user addressable sectors:'
      oracle_to o "$inv/smartctl-i.txt" smartctl -i "$blk"
      field_to bytes "$o" 'User Capacity:'; bytes=$(digits "$bytes"); gb_to gb "${bytes:-0}"
      want "blocks = hdparm's LBA48 sectors" "$qblocks" "$sectors"
      want "blocks x ${lbs:-?} = smartctl's User Capacity" "$(( qblocks * ${lbs:-0} ))" "$bytes"
      want "capacity" "$qcap" "$gb GB"
      verdict "drive $i ($name): capacity agrees with hdparm -I and smartctl -i" ;;
    scsi|scsi_debug)
      oracle_to o "$inv/sg_readcap.txt" sg_readcap -l "${EXP_PATH[$i]}"
      field_to lbs "$o" 'Logical block length='; lbs=${lbs//[!0-9]/}
      blocks=; [[ $o =~ Number\ of\ logical\ blocks=([0-9]+) ]] && blocks=${BASH_REMATCH[1]}
      field_to bytes "$o" 'Device size:'; bytes=$(digits "$bytes"); gb_to gb "${bytes:-0}"
      want "blocks = sg_readcap's" "$qblocks" "$blocks"
      want "blocks x ${lbs:-?} = sg_readcap's size" "$(( qblocks * ${lbs:-0} ))" "$bytes"
      want "capacity" "$qcap" "$gb GB"
      verdict "drive $i ($name): capacity agrees with sg_readcap -l" ;;
    nvme|nvmet)
      oracle_to o "$inv/nvme-id-ns.txt" nvme id-ns "${EXP_PATH[$i]}"
      lbads_to lbads "$o"
      idfield_to nsze "$o" nsze; nsze=$(( nsze ))
      gb_to gb $(( nsze * (1 << lbads) ))
      want "blocks = nsze" "$qblocks" "$nsze"
      want "capacity = nsze x $((1 << lbads))" "$qcap" "$gb GB"
      verdict "drive $i ($name): capacity agrees with nvme id-ns" ;;
  esac
done
exit 0
