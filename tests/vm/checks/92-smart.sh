#!/bin/bash
# The SMART display and the single-setting options on every drive of the scenario:
#   - "-smart" and "-smart FILE" on each SATA drive, attribute by attribute against smartctl -A
#     (raw values read as raw48, so every raw value is the attribute's 48 bits): ID, flags word,
#     normalized, worst, threshold, raw, and the pass/fail rule; the screen rows against the file;
#     a file that cannot be written, and a planted link, end with 122 and leave the target alone;
#   - on a SATA drive of the maker's SATA line the temperature attribute's breakdown rows;
#   - "-phy_counters" and the SCT setting options, which the emulator cannot serve: on the maker's
#     SATA line they end with the emulator's refusal (119 READ LOG EXT, 116 SMART WRITE LOG) where
#     smartctl also finds the PHY counters log and SCT unsupported; elsewhere with 118 or 45;
#   - the NVMe drives' refusals (118 for -smart, 118 or 45 for -phy_counters) and the maker's
#     NVMe target's answer to the vendor SMART attributes log (-get_log 202) against nvme-cli.
source "$VM_REPO/tests/vm/lib/checklib.sh"
load_scenario || { fail "scenario does not load"; exit 1; }

if [ ! -x "$VM_QUILLON" ]; then
  fail "no quillon binary at $VM_QUILLON (build the tree first, or pass --build DIR)"
  exit 0
fi
FILES=$VM_OUT/quillon-files
mkdir -p "$FILES"

# One PASS line per verdict (want and verdict are the library's): how many values agree.
VERDICT_SUMMARY='%N values agree'

# The maker's SATA product line, as product identification names it.
sata_line() {
  case "${1,,}" in *belvorn*|*kastrin*) return 0 ;; esac
  case "$1" in Polvary|'Drisdel 10'|'Drisdel 3'|'DrisdelSE L95'|DrisdelSE_L95_E|'DrisdelSE HD'|Felvane) return 0 ;; esac
  return 1
}

# smart_oracle ID BLK: smartctl -A with every listed attribute shown raw48, into S_FLAG[id],
# S_VALUE, S_WORST, S_THRESH, S_RAW (decimal) keyed by the two-digit upper-case hex ID; S_IDS
# in smartctl's order.
declare -A S_FLAG=() S_VALUE=() S_WORST=() S_THRESH=() S_RAW=()
declare -a S_IDS=()
smart_oracle() {
  local id=$1 blk=$2 line listing ids=() args=() a
  S_FLAG=(); S_VALUE=(); S_WORST=(); S_THRESH=(); S_RAW=(); S_IDS=()
  oracle_to listing "$id/smartctl-A.txt" smartctl -A "$blk"
  while IFS= read -r line; do
    [[ $line =~ ^[[:space:]]*([0-9]+)[[:space:]]+[A-Za-z_] ]] && ids+=("${BASH_REMATCH[1]}")
  done <<< "$listing"
  for a in "${ids[@]}"; do args+=(-v "$a,raw48"); done
  local text; oracle_to text "$id/smartctl-A-raw48.txt" smartctl -A "${args[@]}" "$blk"
  while IFS= read -r line; do
    # ID# ATTRIBUTE_NAME FLAG VALUE WORST THRESH TYPE UPDATED WHEN_FAILED RAW_VALUE
    if [[ $line =~ ^[[:space:]]*([0-9]+)[[:space:]]+[^[:space:]]+[[:space:]]+0x([0-9a-fA-F]{4})[[:space:]]+([0-9]+)[[:space:]]+([0-9]+)[[:space:]]+([0-9]+)[[:space:]]+[^[:space:]]+[[:space:]]+[^[:space:]]+[[:space:]]+[^[:space:]]+[[:space:]]+([0-9]+) ]]; then
      local hex; printf -v hex '%02X' "${BASH_REMATCH[1]}"
      S_IDS+=("$hex")
      S_FLAG[$hex]=$((16#${BASH_REMATCH[2]})); S_VALUE[$hex]=$((10#${BASH_REMATCH[3]}))
      S_WORST[$hex]=$((10#${BASH_REMATCH[4]})); S_THRESH[$hex]=$((10#${BASH_REMATCH[5]}))
      S_RAW[$hex]=${BASH_REMATCH[6]}
    fi
  done <<< "$text"
}

# csv_rows FILE: the saved SMART table into C_IDS (attribute rows in order), C_DESC, C_RAW,
# C_NORM, C_THRESH, C_WORST, C_STATUS, C_RESULT keyed by ID, and C_BREAK[ID|label] for the
# breakdown rows under an attribute; C_HEADER is the first line.
declare -A C_DESC=() C_RAW=() C_NORM=() C_THRESH=() C_WORST=() C_STATUS=() C_RESULT=() C_BREAK=()
declare -a C_IDS=()
C_HEADER=
csv_rows() {
  local line n=0 last= f
  C_DESC=(); C_RAW=(); C_NORM=(); C_THRESH=(); C_WORST=(); C_STATUS=(); C_RESULT=(); C_BREAK=(); C_IDS=()
  C_HEADER=
  while IFS= read -r line; do
    n=$((n + 1))
    if [ $n -eq 1 ]; then C_HEADER=$line; continue; fi
    IFS=, read -r -a f <<< "$line,"
    if [ -n "${f[0]}" ]; then
      last=${f[0]}; C_IDS+=("$last")
      C_DESC[$last]=${f[1]}; C_RAW[$last]=${f[2]}; C_NORM[$last]=${f[3]}; C_THRESH[$last]=${f[4]}
      C_WORST[$last]=${f[5]}; C_STATUS[$last]=${f[6]}; C_RESULT[$last]=${f[7]}
    else
      C_BREAK[$last|${f[1]}]=${f[2]}
    fi
  done < "$1"
}

# raw_decimal TEXT: quillon's raw text as a decimal number ("0x..." hexadecimal, or the leading
# decimal digits of a text such as "31 degree C (...)").
raw_decimal() {
  local t=$1
  if [[ $t == 0x* ]]; then printf '%d' "$((16#${t#0x}))"; else t=${t%%[!0-9]*}; printf '%s' "$t"; fi
}

# ---- SATA drives ------------------------------------------------------------------------------
check_sata() {
  local id=$1 blk serial product maker csv a expected rule
  blk=$(drive_block "$id"); serial=$(ident "$id" serial)
  product=$(drive_get "$id" maker_product); maker=$(drive_get "$id" maker no)
  smart_oracle "$id" "$blk"
  if [ ${#S_IDS[@]} -eq 0 ]; then fail "$id: smartctl -A listed no attribute"; return; fi

  csv=$FILES/smart-$id.csv
  rm -f "$csv"
  run_quillon "smart/$id-file.txt" -drive_serial "$serial" -smart "$csv" > /dev/null
  want "status" "$QRC" 0
  want "save message" "$(grep -c "^Successfully saved data to: $csv\$" "$VM_OUT/inventory/quillon/smart/$id-file.txt")" 1
  if [ ! -s "$csv" ]; then verdict "$id: -smart FILE"; fail "$id: -smart $csv wrote no file"; return; fi
  csv_rows "$csv"
  want "header" "$C_HEADER" "'ID','Description','Raw','Normalized','Threshold','Worst','Status','Result'"

  # Every attribute smartctl lists is a row with the same values (an Olvast drive hides the
  # timed-workload attributes); rows come in ascending ID order and nothing else is listed.
  local -a wanted=()
  for a in "${S_IDS[@]}"; do
    case "$product:$a" in 'Olvast:E2'|'Olvast:E3'|'Olvast:E4'|'Olvast SLC:E2'|'Olvast SLC:E3'|'Olvast SLC:E4') continue ;; esac
    wanted+=("$a")
  done
  want "attribute IDs" "$(printf '%s ' "${C_IDS[@]}")" "$(printf '%s\n' "${wanted[@]}" | sort | tr '\n' ' ')"
  for a in "${wanted[@]}"; do
    want "$a status flags" "${C_STATUS[$a]-}" "${S_FLAG[$a]}"
    want "$a normalized" "${C_NORM[$a]-}" "${S_VALUE[$a]}"
    want "$a worst" "${C_WORST[$a]-}" "${S_WORST[$a]}"
    want "$a threshold" "${C_THRESH[$a]-}" "${S_THRESH[$a]}"
    want "$a raw" "$(raw_decimal "${C_RAW[$a]-}")" "${S_RAW[$a]}"
    # Judged against the threshold when flag bit 0 is set (and always for B8); at it fails.
    expected=Pass
    if { [ $(( S_FLAG[$a] & 1 )) -eq 1 ] || [ "$a" = B8 ]; } && [ "${S_VALUE[$a]}" -le "${S_THRESH[$a]}" ]; then
      expected=Fail
    fi
    want "$a result" "${C_RESULT[$a]-}" "$expected"
    [ -n "${C_DESC[$a]-}" ] || BAD+=("$a has no description")
    case "$a" in
      BE|AF|EA) rule=hex ;;
      *) [ "${C_DESC[$a]-}" = "Vendor Specific" ] && rule=hex || rule=dec ;;
    esac
    if [ "$rule" = hex ]; then
      [[ ${C_RAW[$a]-} =~ ^0x[0-9A-F]+$ ]] || BAD+=("$a raw '${C_RAW[$a]-}' is not upper-case hexadecimal")
    elif [ "$a" != C2 ]; then
      [[ ${C_RAW[$a]-} =~ ^[0-9]+$ ]] || BAD+=("$a raw '${C_RAW[$a]-}' is not decimal")
    fi
  done
  verdict "$id: -smart FILE against smartctl -A (raw48)"

  # The temperature attribute's breakdown on the maker's SATA line: current in bits 7:0, lowest
  # 23:16, highest 31:24, over-temperature count 47:32 (an OEM variant keeps 16-bit fields).
  if [ "$maker" = yes ] && sata_line "$product" && [ -n "${S_RAW[BE]-}" ]; then
    local raw=${S_RAW[BE]}
    if [ -n "${C_BREAK[BE|Over Temperature Counter]-}" ]; then
      want "current" "${C_BREAK[BE|Current degree C]-}" "$(( raw & 0xFF ))"
      want "highest" "${C_BREAK[BE|Highest degree C]-}" "$(( (raw >> 24) & 0xFF ))"
      want "lowest" "${C_BREAK[BE|Lowest degree C]-}" "$(( (raw >> 16) & 0xFF ))"
      want "over temperature" "${C_BREAK[BE|Over Temperature Counter]-}" "$(( (raw >> 32) & 0xFFFF ))"
    else
      want "current" "${C_BREAK[BE|Current degree C]-}" "$(( raw & 0xFFFF ))"
      want "highest" "${C_BREAK[BE|Highest degree C]-}" "$(( (raw >> 32) & 0xFFFF ))"
      want "lowest" "${C_BREAK[BE|Lowest degree C]-}" "$(( (raw >> 16) & 0xFFFF ))"
    fi
    verdict "$id: temperature (BE) breakdown rows of the maker's SATA line"
  elif [ -n "${S_RAW[BE]-}" ]; then
    local k found=0
    for k in "${!C_BREAK[@]}"; do [[ $k == BE\|* ]] && found=1; done
    if [ $found -eq 0 ]; then pass "$id: outside the maker's SATA line the temperature attribute has no breakdown rows"
    else fail "$id: breakdown rows under BE on a drive outside the maker's SATA line"; fi
  fi

  # The screen: an empty line, the table without box (header, then each attribute's row starting
  # with its ID and ending with normalized, threshold, worst, flags word and the plain result),
  # an empty line, the status.
  qrun "smart/$id-screen.txt" -drive_serial "$serial" -smart
  want "screen status" "$QRC" 0
  local line rows=() tail_want
  while IFS= read -r line; do
    [[ $line =~ ^([0-9A-F]{2})\  ]] && rows+=("$line")
  done <<< "$QOUT"
  want "screen rows" "${#rows[@]}" "${#C_IDS[@]}"
  local i=0 t
  for a in "${C_IDS[@]}"; do
    line=${rows[$i]-}; i=$((i + 1))
    read -r -a t <<< "$line"
    want "$a first cell" "${t[0]-}" "$a"
    tail_want="${C_NORM[$a]} ${C_THRESH[$a]} ${C_WORST[$a]} ${C_STATUS[$a]} ${C_RESULT[$a]}"
    want "$a row end" "${t[*]: -5}" "$tail_want"
  done
  grep -q '^ID  *Description  *Raw  *Normalized  *Threshold  *Worst  *Status  *Result *$' <<< "$QOUT" ||
    BAD+=("no header line of the eight columns")
  grep -q '<c:' <<< "$QOUT" && BAD+=("colour markup on the screen")
  grep -q 'Completed successfully.' <<< "$QOUT" || BAD+=("no 'Completed successfully.'")
  verdict "$id: -smart screen against the saved table"
}

# A save that cannot happen: a missing folder, and a link planted where the file should go.
check_unsaved() {
  local id=$1 serial target link out
  serial=$(ident "$id" serial)
  out=$FILES/no-such-folder/smart.csv
  rm -rf "$FILES/no-such-folder"
  qrun "smart/$id-unwritable.txt" -drive_serial "$serial" -smart "$out"
  if [ "$QRC" = 122 ] && grep -q "^Failed to save data to: $out\$" <<< "$QOUT" &&
     grep -q 'Error: Failed to write file.' <<< "$QOUT"; then
    pass "$id: -smart into a missing folder: 'Failed to save data to:' and 122"
  else
    fail "$id: -smart into a missing folder ended with $QRC"
  fi
  target=$FILES/precious.txt; link=$FILES/smart-link.csv
  printf 'keep me\n' > "$target"; rm -f "$link"; ln -s "$target" "$link"
  qrun "smart/$id-link.txt" -drive_serial "$serial" -smart "$link"
  if [ "$QRC" = 122 ] && [ "$(cat "$target")" = "keep me" ] && [ -L "$link" ]; then
    pass "$id: -smart onto a planted link: 122, the link's target unchanged"
  else
    fail "$id: -smart onto a planted link ended with $QRC, target now '$(head -c 40 "$target")'"
  fi
}

# The options the emulator cannot serve on a SATA drive.
check_sata_refusals() {
  local id=$1 blk serial product maker o opt expected
  blk=$(drive_block "$id"); serial=$(ident "$id" serial)
  product=$(drive_get "$id" maker_product); maker=$(drive_get "$id" maker no)
  oracle_to o "$id/smartctl-l-sataphy.txt" smartctl -l sataphy "$blk"
  qrun "smart/$id-phy.txt" -drive_serial "$serial" -phy_counters
  if [ "$maker" != yes ]; then expected=45
  elif sata_line "$product"; then expected=119
  else expected=118; fi
  if [ "$expected" = 119 ]; then
    if grep -qiE 'not supported|failed' <<< "$o" && [ "$QRC" = 119 ] &&
       grep -q 'Error: Read Log Extended command failed.' <<< "$QOUT"; then
      pass "$id: -phy_counters: the emulator aborts READ LOG EXT of log 11h, smartctl finds the log unsupported; 119"
    else
      fail "$id: -phy_counters ended with $QRC (expected 119; smartctl: $(grep -iE 'phy|support|fail' <<< "$o" | head -1))"
    fi
  else
    want "-phy_counters status" "$QRC" "$expected"
    grep -q '| Counter ID' <<< "$QOUT" && BAD+=("a counter table was printed")
    verdict "$id: -phy_counters refused with $expected (maker '$maker', product '$product')"
  fi

  # The write cache, reordering and logging interval settings check the maker only; the other
  # three also the SATA line (word 47 only the Kastrin family).
  oracle_to o "$id/smartctl-l-scttemp.txt" smartctl -l scttempsts "$blk"
  local sent=0 statuses=
  for opt in -wc_state -temp_logging_interval -wc_reordering_state -pli_test_time_interval -error_recovery_control -word47; do
    qrun "smart/$id$opt.txt" -drive_serial "$serial" "$opt"
    if [ "$maker" != yes ]; then expected=45
    else
      case "$opt" in
        -wc_state|-temp_logging_interval|-wc_reordering_state) expected=116 ;;
        -word47) case "${product,,}" in kastrin|'kastrin pelunai') expected=116 ;; *) expected=118 ;; esac ;;
        *) if sata_line "$product"; then expected=116; else expected=118; fi ;;
      esac
    fi
    [ "$expected" = 116 ] && sent=1
    want "$opt" "$QRC" "$expected"
    statuses+=" $opt $expected,"
    grep -q '| Field\|| Timer' <<< "$QOUT" && BAD+=("$opt printed a table")
  done
  if [ $sent -eq 1 ]; then
    grep -qiE 'not supported|unsupported|failed' <<< "$o" || BAD+=("smartctl reads SCT status: $(head -c 80 <<< "$o")")
  fi
  verdict "$id: SCT setting shows (maker '$maker', product '$product'):${statuses%,}; 116 is the emulator's refusal of SMART WRITE LOG, where smartctl finds SCT unsupported"
}

# ---- NVMe drives ------------------------------------------------------------------------------
check_nvme() {
  local id=$1 ctrl serial maker o orc
  ctrl=$(drive_ctrl "$id"); serial=$(ident "$id" serial); maker=$(drive_get "$id" maker no)
  qrun "smart/$id-smart.txt" -drive_serial "$serial" -smart
  want "-smart" "$QRC" 118
  grep -q 'Error: The selected drive does not support this feature.' <<< "$QOUT" || BAD+=("-smart printed no 118 text")
  qrun "smart/$id-phy.txt" -drive_serial "$serial" -phy_counters
  if [ "$maker" = yes ]; then want "-phy_counters" "$QRC" 118; else want "-phy_counters" "$QRC" 45; fi
  verdict "$id: -smart 118 (not of the maker's NVMe line), -phy_counters $([ "$maker" = yes ] && echo 118 || echo 45)"

  [ "$maker" = yes ] || return 0
  # The vendor SMART attributes log CAh: the target does not hold it, for nvme-cli as for quillon.
  oracle_to o "$id/nvme-get-log-ca.txt" nvme get-log "$ctrl" --log-id=0xca --log-len=512
  orc=$(oracle_status "$id/nvme-get-log-ca.txt")
  qrun "smart/$id-get-log-202.txt" -drive_serial "$serial" -get_log 202
  if [ "$orc" = 0 ]; then
    if [ "$QRC" = 0 ] && grep -q '^| ID' <<< "$QOUT"; then
      pass "$id: -get_log 202: the target returns the vendor log for nvme-cli and quillon shows it"
    else
      fail "$id: -get_log 202 ended with $QRC although nvme-cli read the log"
    fi
  elif [ "$QRC" = 325 ] || [ "$QRC" = 191 ]; then
    pass "$id: -get_log 202: the target refuses the vendor log (nvme-cli status $orc: $(grep -m1 -i 'error\|invalid\|status' <<< "$o" | head -c 80)); quillon reports $QRC"
  else
    fail "$id: -get_log 202 ended with $QRC; nvme-cli status $orc"
  fi
}

sata_seen=0
for id in "${DRIVE_IDS[@]}"; do
  case "$(drive_kind "$id")" in
    sata)
      drive_present "$id" || { fail "$id: not seen by the guest kernel"; continue; }
      check_sata "$id"
      check_sata_refusals "$id"
      if [ $sata_seen -eq 0 ]; then check_unsaved "$id"; fi
      sata_seen=1
      ;;
    nvme|nvmet)
      drive_present "$id" || { fail "$id: not seen by the guest kernel"; continue; }
      check_nvme "$id"
      ;;
  esac
done
[ $sata_seen -eq 1 ] || fail "no SATA drive in this scenario to read SMART from"
exit 0
