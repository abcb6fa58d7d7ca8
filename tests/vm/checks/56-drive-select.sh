#!/bin/bash
# The drive selectors: "-drive_index N", "-drive_serial S" and "-drive_path P" each select the
# drive the list shows under that index, serial number or path (serial and path in any letter
# case) and print its Drive Information screen with status 0; selectors that match no drive
# end the run with their own status and message and print no screen.
# Every drive is selected by index (those screens are kept for the Drive Information check);
# in scenarios with many drives, serial numbers and paths are tried on one drive of each kind
# and on the last one, since every run scans all drives again.
source "$VM_REPO/tests/vm/lib/checklib.sh"
load_scenario || { fail "scenario does not load"; exit 1; }
front_end_ready || exit 0
load_expected
n=${#EXP_ID[@]}
[ "$n" -gt 0 ] || { fail "no drive expected in scenario $VM_SCENARIO"; exit 0; }

# What the list shows, by index; and the first index listed for each serial number (compared
# ignoring letter case, as the selector does).
screen_parse "$LIST_OUT"
declare -a L_SERIAL=() L_PATH=()
declare -A first_of=()
for ((i = 0; i < n; i++)); do
  L_SERIAL[$i]=${SROW[$i|Serial Number:]:-}; L_PATH[$i]=${SROW[$i|Device Path:]:-}
  k=${L_SERIAL[$i],,}
  [ -n "${first_of[$k]:-}" ] || first_of[$k]=$i
done

# selected LABEL OUT INDEX: the run ended with 0 and showed drive INDEX (its index and serial
# number as listed) on one Drive Information screen.
selected() {
  local ng=${#GOT[@]} nb=${#BAD[@]}
  screen_parse "$2"
  want "$1: status" "$QRC" 0
  want "$1: screens" "$(count_lines "$2" "Drive Information")" 1
  want "$1: tables" "$STABLES" 1
  want "$1: drive (index|serial)" "${SROW[0|Drive Index:]:-}|${SROW[0|Serial Number:]:-}" "$3|${L_SERIAL[$3]}"
  GOT=("${GOT[@]:0:$ng}")
  [ ${#BAD[@]} -eq "$nb" ] && GOT+=("$1")
}
# same_as LABEL OUT REFERENCE: both runs printed the same screen.
same_as() {
  local a b
  body_to a "$2"; body_to b "$3"
  want "$1" "$([ "$a" = "$b" ] && echo same || echo different)" same
}

# Drives to try serial numbers and paths on.
declare -A sample=() seen=()
for ((i = 0; i < n; i++)); do
  if [ "$n" -le 8 ] || [ -z "${seen[${EXP_KIND[$i]}]:-}" ] || [ "$i" = $((n - 1)) ]; then sample[$i]=1; fi
  seen[${EXP_KIND[$i]}]=1
done

for ((i = 0; i < n; i++)); do
  serial=${L_SERIAL[$i]}; path=${L_PATH[$i]}
  qrun "select-index-$i.txt" -drive_index "$i"; by_index=$QOUT
  selected "-drive_index $i" "$by_index" "$i"
  label="drive $i (${EXP_NAME[$i]}) selected by index"
  if [ -n "${sample[$i]:-}" ]; then
    # A serial number that several drives share selects the first of them.
    first=${first_of[${serial,,}]}
    [ "$first" != "$i" ] && echo "note: drive $i's serial number '$serial' is listed first for drive $first"
    qrun "select-serial-$i.txt" -drive_serial "$serial"; out=$QOUT
    selected "-drive_serial $serial" "$out" "$first"
    [ "$first" = "$i" ] && same_as "-drive_serial $serial: the screen of -drive_index $i" "$out" "$by_index"
    qrun "select-path-$i.txt" -drive_path "$path"; out=$QOUT
    selected "-drive_path $path" "$out" "$i"
    same_as "-drive_path $path: the screen of -drive_index $i" "$out" "$by_index"
    label+=", serial number $serial and path $path"
  fi
  verdict "$label"
done

# Letter case does not matter for serial numbers and paths: tried on the first SATA drive and
# the first NVMe drive (or on the first drive when there is neither).
declare -a case_try=()
for kinds in " sata " " nvme nvmet "; do
  for ((i = 0; i < n; i++)); do
    [[ $kinds == *" ${EXP_KIND[$i]} "* ]] && { case_try+=("$i"); break; }
  done
done
[ ${#case_try[@]} -gt 0 ] || case_try=(0)
for i in "${case_try[@]}"; do
  serial=${L_SERIAL[$i]}; path=${L_PATH[$i]}
  flipped=${serial~~}
  upper=${path^^}
  qrun "select-serial-case-$i.txt" -drive_serial "$flipped"; out=$QOUT
  selected "-drive_serial $flipped" "$out" "${first_of[${serial,,}]}"
  qrun "select-path-case-$i.txt" -drive_path "$upper"; out=$QOUT
  selected "-drive_path $upper" "$out" "$i"
  verdict "drive $i (${EXP_NAME[$i]}) selected by serial number and path in the other letter case"
done

# Selectors that match nothing: their status, their message as the last line, no screen.
# refused LABEL STATUS [PARSER-LINE] -- ARGS...: PARSER-LINE, when given, is the argument
# parser's complaint that must be printed too.
refused() {
  local label=$1 code=$2 line='' file out last
  shift 2
  if [ "$1" != -- ]; then line=$1; shift; fi
  shift
  file="refuse-$*.txt"; file=${file//[!A-Za-z0-9._-]/_}
  qrun "${file:0:70}" "$@"; out=$QOUT
  screen_parse "$out"; last_line_to last "$out"
  want "status" "$QRC" "$code"
  want "message" "$last" "$(status_text "$code")"
  [ -n "$line" ] && want "parser's line" "$(count_lines "$out" "$line")" 1
  want "screens" "$(count_lines "$out" "Drive Information")/$STABLES" "0/0"
  verdict "quillon $* ($label)"
}
refused "one past the last index" 87 -- -drive_index "$n"
# The other refusals do not depend on how many drives there are: tried in smaller scenarios.
if [ "$n" -gt 8 ]; then exit 0; fi
# A negative number is read as an option, so the argument parser refuses the command line.
refused "negative index" 73 "ERROR: Given parameter not supported: -1" -- -drive_index -1
refused "index beyond 32 bits" 87 -- -drive_index 4294967296
refused "index without digits" 73 "ERROR: Value is not numeric type: abc" -- -drive_index abc
refused "no such serial number" 115 -- -drive_serial NOSUCHSERIAL0000
refused "serial number cut short" 115 -- -drive_serial "${L_SERIAL[0]:0:${#L_SERIAL[0]}-1}"
for id in "${DRIVE_IDS[@]}"; do
  [ "$(drive_kind "$id")" = cdrom ] && refused "the CD-ROM's node, not a listed drive" 204 -- -drive_path "$(drive_sg "$id")"
done
for ((i = 0; i < n; i++)); do
  [ "${EXP_KIND[$i]}" = sata ] || continue
  refused "the block node of drive $i, which is listed by its SCSI generic node" 204 -- -drive_path "${EXP_BLOCK[$i]}"
  break
done
for ((i = 0; i < n; i++)); do
  [ "${EXP_CTRL[$i]}" != - ] || continue
  refused "the controller node of drive $i, which is listed by its namespace" 204 -- -drive_path "${EXP_CTRL[$i]}"
  break
done
refused "no such node" 204 -- -drive_path /dev/sg-no-such-node
# The first selector that fails ends the run, whatever selected a drive before it.
refused "a good index, then a serial number that matches nothing" 115 -- -drive_index 0 -drive_serial NOSUCHSERIAL0000
exit 0
