#!/bin/bash
# "-identify" with a file, compared field by field with what the general tools read from the
# same drive: every word and bit field of the maker's SATA drive against the raw IDENTIFY DEVICE
# words hdparm dumps (and its decoded identity), the Identify Controller structure of both NVMe
# controllers and the Identify Namespace structure of the maker's NVMe namespace against
# nvme-cli's fields. A drive of another maker is refused with 45.
source "$VM_REPO/tests/vm/lib/checklib.sh"
load_scenario || { fail "scenario does not load"; exit 1; }
# nvme-cli's JSON is read with jq; without it every NVMe field would go uncompared.
command -v jq > /dev/null || { fail "jq is not installed (scripts/packages.txt lists it): nvme-cli's JSON cannot be read"; exit 0; }

if [ ! -x "$VM_QUILLON" ]; then
  fail "no quillon binary at $VM_QUILLON (build the tree first, or pass --build DIR)"
  exit 0
fi
files=$VM_OUT/quillon-files

# One result line per table (want and verdict are the library's): how many fields agree, and which.
VERDICT_SUMMARY='%N fields agree (%L)'

# csv_load FILE: the rows of a saved identify table into ROW_POS, ROW_DESC and ROW_VAL (data rows
# in order; a bit row has an empty position), after checking the two header lines. A value that
# holds the separator is quoted, with its quotes doubled.
declare -a ROW_POS=() ROW_DESC=() ROW_VAL=()
csv_load() {
  local line n=0 pos rest desc val
  ROW_POS=(); ROW_DESC=(); ROW_VAL=()
  CSV_TITLE=; CSV_HEADING=
  while IFS= read -r line; do
    n=$((n + 1))
    if [ $n -eq 1 ]; then CSV_TITLE=$line; continue; fi
    if [ $n -eq 2 ] && [[ $line == "'"* ]]; then CSV_HEADING=$line; continue; fi
    pos=${line%%,*}; rest=${line#*,}
    desc=${rest%%,*}; val=${rest#*,}
    if [[ $val == '"'*'"' ]]; then val=${val:1:${#val}-2}; val=${val//'""'/'"'}; fi
    ROW_POS+=("$pos"); ROW_DESC+=("$desc"); ROW_VAL+=("$val")
  done < "$1"
}
# row_value POS [DESC]: the value of the first row at that position (and description).
row_value() {
  local i
  for i in "${!ROW_POS[@]}"; do
    if [ "${ROW_POS[$i]}" = "$1" ] && { [ -z "${2-}" ] || [ "${ROW_DESC[$i]}" = "$2" ]; }; then
      printf '%s' "${ROW_VAL[$i]}"; return 0
    fi
  done
  return 1
}
hex_eq() { [ -n "$1" ] && [ -n "$2" ] && [ $((16#$1)) -eq $(($2)) ]; }

# ---- the maker's SATA drive -------------------------------------------------------------------
check_sata() {
  local id=$1 blk serial raw i w word= wordLabel= bits high low width value expected label words
  blk=$(drive_block "$id"); serial=$(ident "$id" serial)
  run_quillon "identify-$id.txt" -drive_serial "$serial" -identify "identify-$id.csv" > /dev/null
  if [ "$QRC" != 0 ] || [ ! -s "$files/identify-$id.csv" ]; then
    fail "$id: -identify with a file ended with status $QRC"; return
  fi
  csv_load "$files/identify-$id.csv"
  want title "$CSV_TITLE" "'ATA Identify Device','',''"
  want heading "$CSV_HEADING" "'Word','Description','Hex Value'"

  # hdparm --Istdout: the 256 words in hex, eight a line.
  local -a W=()
  oracle_to raw "$id/hdparm-Istdout.txt" hdparm --Istdout "$blk"
  for w in $raw; do [[ $w =~ ^[0-9a-f]{4}$ ]] && W+=("${w^^}"); done
  if [ ${#W[@]} -ne 256 ]; then fail "$id: hdparm --Istdout gave ${#W[@]} words"; return; fi

  local o; oracle_to o "$id/hdparm-I.txt" hdparm -I "$blk"
  for i in "${!ROW_POS[@]}"; do
    label=${ROW_POS[$i]}; value=${ROW_VAL[$i]}
    if [ -n "$label" ]; then
      word=; wordLabel=$label
      case "$label" in
        10-19) want "serial number" "$value" "$(field "$o" 'Serial Number:')" ;;
        23-26) want "firmware" "$value" "$(field "$o" 'Firmware Revision:')" ;;
        27-46) want "model" "$value" "$(field "$o" 'Model Number:')" ;;
        *-*)
          # A run of words: lowest first, except the two counts shown as one number.
          local first=${label%-*} last=${label#*-} n
          words=
          if [ "$label" = 60-61 ] || [ "$label" = 100-103 ]; then
            for ((n = last; n >= first; n--)); do words+=${W[$n]}; done
          else
            for ((n = first; n <= last; n++)); do words+=${W[$n]}; done
          fi
          want "words $label" "${value// /}" "$words" ;;
        *)
          word=${W[$label]}
          want "word $label" "$value" "$word" ;;
      esac
      continue
    fi
    # A bit row of the word above: "    Bit H" or "    Bit H:L", value in as many digits as shown.
    [ -n "$word" ] || { BAD+=("bit row without a word: ${ROW_DESC[$i]}"); continue; }
    bits=${ROW_DESC[$i]#    Bit }; bits=${bits%% *}
    high=${bits%:*}; low=${bits#*:}
    width=${#value}
    printf -v expected '%0*X' "$width" $(( (16#$word >> low) & ((1 << (high - low + 1)) - 1) ))
    [ "$high" = "$low" ] && expected=$(( (16#$word >> low) & 1 ))
    want "word $wordLabel bit $bits" "$value" "$expected"
  done
  want "capacity (words 100-103)" "$((16#$(row_value 100-103)))" "$(field "$o" 'LBA48  user addressable sectors:')"
  verdict "$id: -identify file against hdparm --Istdout and -I"
}

# ---- NVMe -------------------------------------------------------------------------------------
# json_load FILE TEXT: nvme-cli's JSON as J["key"] (numbers and texts; array members as
# "list.N.key").
declare -A J=()
json_load() {
  local key val
  J=()
  while IFS=$'\t' read -r key val; do J[$key]=$val; done < <(
    jq -r 'paths(scalars) as $p | [($p | map(tostring) | join(".")), (getpath($p) | tostring)] | @tsv' <<< "$1")
}

# The Identify Controller rows and the nvme-cli fields they show, number for number.
CTRL_FIELDS="0-1=vid 2-3=ssvid 72=rab 76=cmic 77=mdts 78-79=cntlid 80-83=ver 84-87=rtd3r 88-91=rtd3e
92-95=oaes 256-257=oacs 258=acl 259=aerl 260=frmw 261=lpa 262=elpe 263=npss 264=avscc 265=apsta
266-267=wctemp 268-269=cctemp 270-271=mtfa 272-275=hmpre 276-279=hmmin 312-315=rpmbs 512=sqes
513=cqes 516-519=nn 520-521=oncs 522-523=fuses 524=fna 525=vwc 526-527=awun 528-529=awupf
530=icsvscc 532-533=acwu 536-539=sgls"
# Power state descriptor rows and the nvme-cli fields they show.
PSD_FIELDS=("Maximum Power=max_power" "Entry Latency=entry_lat" "Exit Latency=exit_lat"
  "Relative Read Throughput=read_tput" "Relative Read Latency=read_lat" "Relative Write Throughput=write_tput"
  "Relative Write Latency=write_lat" "Idle Power=idle_power" "Idle Power Scale=idle_scale"
  "Active Power=active_power" "Active Power Workload=active_power_work" "Active Power Scale=active_scale")

check_nvme_controller() {
  local id=$1 ctrl serial pair pos key value o n state desc
  ctrl=$(drive_ctrl "$id"); serial=$(ident "$id" serial)
  run_quillon "identify-controller-$id.txt" -drive_serial "$serial" -identify "identify-controller-$id.csv" -controller > /dev/null
  if [ "$QRC" != 0 ] || [ ! -s "$files/identify-controller-$id.csv" ]; then
    fail "$id: -identify -controller with a file ended with status $QRC"; return
  fi
  csv_load "$files/identify-controller-$id.csv"
  want title "$CSV_TITLE" "'NVMe Identify Controller','',''"
  oracle_to o "$id/nvme-id-ctrl.json" nvme id-ctrl "$ctrl" -o json
  json_load "$o"
  want "serial number" "$(row_value 4-23)" "$(trim "${J[sn]}")"
  want "model" "$(row_value 24-63)" "$(trim "${J[mn]}")"
  want "firmware" "$(row_value 64-71)" "$(trim "${J[fr]}")"
  for pair in $CTRL_FIELDS; do
    pos=${pair%=*}; key=${pair#*=}
    [ -n "${J[$key]+x}" ] || { BAD+=("nvme-cli's JSON has no $key"); continue; }
    value=$(row_value "$pos") || { BAD+=("no row $pos ($key)"); continue; }
    if hex_eq "${value#0x}" "${J[$key]}"; then GOT+=("$key"); else BAD+=("$key '$value' (expected ${J[$key]})"); fi
  done
  # Capacities: the 16 bytes in address order, lowest first; nvme-cli gives the number.
  for pair in 280-295=tnvmcap 296-311=unvmcap; do
    pos=${pair%=*}; key=${pair#*=}
    [ -n "${J[$key]+x}" ] || { BAD+=("nvme-cli's JSON has no $key"); continue; }
    value=$(row_value "$pos"); local be= b
    for ((b = 30; b >= 0; b -= 2)); do be+=${value:$b:2}; done
    if [[ ${be:0:16} == 0000000000000000 ]] && [ $((16#${be:16})) -eq "${J[$key]%.*}" ]; then GOT+=("$key")
    else BAD+=("$key '$value' (expected ${J[$key]})"); fi
  done
  # One descriptor block per power state nvme-cli lists, with its fields.
  local npss=${J[npss]:-0}
  for ((state = 0; state <= npss; state++)); do
    local first=$((2048 + 32 * state)) i at=-1
    for i in "${!ROW_POS[@]}"; do
      [ "${ROW_POS[$i]}" = "$first-$((first + 31))" ] && { at=$i; break; }
    done
    if [ $at -lt 0 ]; then BAD+=("no block for power state $state"); continue; fi
    local -A PS=()
    for ((i = at + 1; i < ${#ROW_POS[@]}; i++)); do
      [ -z "${ROW_POS[$i]}" ] || break
      desc=${ROW_DESC[$i]#*: }; PS[$desc]=${ROW_VAL[$i]}
    done
    local f
    for f in "${PSD_FIELDS[@]}"; do
      desc=${f%=*}; key="psds.$state.${f#*=}"
      [ -n "${J[$key]+x}" ] || { BAD+=("nvme-cli's JSON has no $key"); continue; }
      [ -n "${PS[$desc]+x}" ] || { BAD+=("power state $state has no row '$desc'"); continue; }
      if hex_eq "${PS[$desc]#0x}" "${J[$key]}"; then GOT+=("ps$state ${f#*=}")
      else BAD+=("ps$state $desc '${PS[$desc]}' (expected ${J[$key]})"); fi
    done
    # The flags byte: bit 0 the max power scale, bit 1 non-operational.
    if [ -z "${J[psds.$state.flags]+x}" ]; then BAD+=("nvme-cli's JSON has no psds.$state.flags")
    elif [ -z "${PS[Max Power Scale]+x}" ] || [ -z "${PS[Non-Operational State]+x}" ]; then
      BAD+=("power state $state has no Max Power Scale or Non-Operational State row")
    else
      want "ps$state flags" "$(( ${PS[Max Power Scale]#0x} | ${PS[Non-Operational State]#0x} << 1 ))" "${J[psds.$state.flags]}"
    fi
  done
  [ -n "$(row_value "$((2048 + 32 * (npss + 1)))-$((2079 + 32 * (npss + 1)))")" ] && BAD+=("a block past power state $npss")
  verdict "$id: -identify -controller file against nvme id-ctrl $ctrl"
}

check_nvme_namespace() {
  local id=$1 blk serial o pair pos key value f
  blk=$(drive_block "$id"); serial=$(ident "$id" serial)
  run_quillon "identify-namespace-$id.txt" -drive_serial "$serial" -identify "identify-namespace-$id.csv" > /dev/null
  if [ "$QRC" != 0 ] || [ ! -s "$files/identify-namespace-$id.csv" ]; then
    fail "$id: -identify with a file ended with status $QRC"; return
  fi
  csv_load "$files/identify-namespace-$id.csv"
  want title "$CSV_TITLE" "'NVMe Identify Namespace','',''"
  oracle_to o "$id/nvme-id-ns.json" nvme id-ns "$blk" -o json
  json_load "$o"
  for pair in 0-7=nsze 8-15=ncap 16-23=nuse 24=nsfeat 25=nlbaf 26=flbas 27=mc 28=dpc 29=dps 30=nmic 31=rescap \
              32=fpi 34-35=nawun 36-37=nawupf 38-39=nacwu 40-41=nabsn 42-43=nabo 44-45=nabspf; do
    pos=${pair%=*}; key=${pair#*=}
    [ -n "${J[$key]+x}" ] || { BAD+=("nvme-cli's JSON has no $key"); continue; }
    value=$(row_value "$pos") || { BAD+=("no row $pos ($key)"); continue; }
    if hex_eq "${value#0x}" "${J[$key]}"; then GOT+=("$key"); else BAD+=("$key '$value' (expected ${J[$key]})"); fi
  done
  # Identifiers as nvme-cli prints them: hexadecimal bytes in address order.
  want nguid "$(row_value 104-119)" "${J[nguid]^^}"
  want eui64 "$(row_value 120-127)" "${J[eui64]^^}"
  [ -n "${J[nguid]+x}" ] && [ -n "${J[eui64]+x}" ] || BAD+=("nvme-cli's JSON has no nguid or eui64")
  local format a
  # Every format the namespace counts (nlbaf is zero-based) is in nvme-cli's list.
  for ((format = 0; format <= ${J[nlbaf]:-0} && format < 64; format++)); do
    a=$((128 + 4 * format))
    [ -n "${J[lbafs.$format.ds]+x}" ] || { BAD+=("nvme-cli's JSON has no lbafs.$format"); continue; }
    local i at=-1
    for i in "${!ROW_POS[@]}"; do [ "${ROW_POS[$i]}" = "$a-$((a + 3))" ] && { at=$i; break; }; done
    [ $at -ge 0 ] || { BAD+=("no LBA format $format"); continue; }
    for f in "3:ds" "4:ms" "2:rp"; do
      value=${ROW_VAL[$((at + ${f%%:*}))]%% *}
      key=lbafs.$format.${f#*:}
      if hex_eq "${value#0x}" "${J[$key]}"; then GOT+=("lbaf$format ${f#*:}"); else BAD+=("$key '$value' (expected ${J[$key]})"); fi
    done
  done
  verdict "$id: -identify file against nvme id-ns $blk"
}

for id in "${DRIVE_IDS[@]}"; do
  case "$(drive_kind "$id")" in
    sata)
      if [ "$(drive_get "$id" maker)" = yes ]; then check_sata "$id"; fi ;;
    nvme|nvmet)
      check_nvme_controller "$id"
      if [ "$(drive_get "$id" maker)" = yes ]; then
        check_nvme_namespace "$id"
      else
        run_quillon "identify-namespace-$id.txt" -drive_serial "$(ident "$id" serial)" -identify > /dev/null
        expect "$id: -identify on another maker's namespace ends with 45" "$QRC" 45
      fi ;;
  esac
done
