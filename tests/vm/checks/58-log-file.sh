#!/bin/bash
# The debug log of "-log": one line per record, "[HH:MM:SS:00] LEVEL  : File(line): Function: "
# and the message (messages with line ends, such as the command dumps, go on over the next
# lines); the first record names the program and its version; the scan's commands are there
# with their replies (the identification commands of every listed drive), and so is what the
# scan learnt of each drive. A second run with the same name appends; "-log" without a name
# writes LOG_MM-DD-YYYY_HH-MM-SS-00.txt; without "-log" no file is written.
source "$VM_REPO/tests/vm/lib/checklib.sh"
load_scenario || { fail "scenario does not load"; exit 1; }
front_end_ready || exit 0
load_expected
n=${#EXP_ID[@]}
files=$VM_OUT/quillon-files
mkdir -p "$files"
log=$files/vm-run.log
rm -f "$log"

t0=$(date +%H:%M:%S)
qrun log-list.txt -log vm-run.log -drive_list; out=$QOUT
rc=$QRC
t1=$(date +%H:%M:%S)
expect "status of quillon -log vm-run.log -drive_list" "$rc" 0
body_to list_body "$LIST_OUT"; body_to log_body "$out"
same_screen "with -log the drive list is the same" "$list_body" "$log_body"
if [ ! -s "$log" ]; then
  fail "quillon -log vm-run.log wrote no log (or an empty one)"
  exit 0
fi
echo "log: $(wc -l < "$log") lines"

# --- the line format ---------------------------------------------------------------------------
record='^\[([01][0-9]|2[0-3]):[0-5][0-9]:[0-5][0-9]:00\] (ERROR  |WARNING|INFO   |DEBUG  ): [A-Za-z0-9_]+\([0-9]+\): [^ :()]+: '
records=$(grep -cE "$record" "$log")
broken=$(grep -nE '^\[[0-9]' "$log" | grep -vE "^[0-9]+:${record#^}" | head -3)
first=$(head -n 1 "$log")
want "first line is a record" "$(grep -cE "$record" <<< "$first")" 1
want "lines that start like a record but are none" "$broken" ""
want "records" "$([ "$records" -gt 0 ] && echo some || echo none)" some
verdict "every line of the log is a record or continues the message of the one before ($records records)"

# The first record names the program as the banner does, before any record of the scan.
line_of program "$out" 2; line_of version "$out" 3
expect "first record" "${first#*] }" "INFO   : ZydCLI(533): runCLI: $program $version"
# Times are the wall clock of the run (no date; the sub-second field is always 00).
if [[ "$t0" < "$t1" || "$t0" = "$t1" ]]; then
  late=$(grep -oE "$record" "$log" | cut -c2-9 | awk -v a="$t0" -v b="$t1" '$0 < a || $0 > b' | head -1)
  if [ -z "$late" ]; then pass "every record's time lies within the run ($t0 to $t1)"; else fail "a record's time $late lies outside the run ($t0 to $t1)"; fi
fi

# --- the commands, per drive ---------------------------------------------------------------------
# One line per device of the scan's attribute dump ("Scan: Device N"), fields separated by 1Fh:
#   N, Device Path, Model Number, Serial Number, Firmware, Index, the commands logged since the
#   previous dump that this check recognises (joined by "+"), how many commands were logged.
# A command is recognised from its 64-byte image ("Sent:") and its reply ("Received:"):
#   IDENTIFY DEVICE   ATA taskfile with device 40h and command ECh, the returned status without ERR
#   INQUIRY           SCSI CDB 12h 00h 00h 00h, no sense data returned
#   READ CAPACITY (10)  SCSI CDB 25h, no sense data returned
#   Identify Controller / Identify Namespace K   NVMe opcode 06h, CNS 1 / CNS 0 with NSID K,
#                     completion status (dword 3) zero
parse_log() {
  awk '
    function hexv(h,   i, v) { v = 0; for (i = 1; i <= length(h); i++) v = v * 16 + index("0123456789ABCDEF", substr(h, i, 1)) - 1; return v }
    function classify(s, r,   b, c, name) {
      split(s, b, " "); split(r, c, " ")
      if (b[6] == "40" && b[7] == "EC" && hexv(c[7]) % 2 == 0) return "IDENTIFY DEVICE"
      if (b[1] == "12" && b[2] == "00" && b[3] == "00" && b[4] == "00" && c[1] == "00") return "INQUIRY"
      if (b[1] == "25" && c[1] == "00") return "READ CAPACITY (10)"
      if (b[1] == "06" && c[13] == "00" && c[14] == "00" && c[15] == "00" && c[16] == "00") {
        if (b[41] == "01") return "Identify Controller"
        if (b[41] == "00") return "Identify Namespace " (hexv(b[5]) + 256 * hexv(b[6]))
      }
      return ""
    }
    function flush(   k) {
      if (dump == "S") sent = img
      else if (dump == "R") {
        ncmd++; k = classify(sent, img)
        if (k != "" && index("+" found "+", "+" k "+") == 0) found = found (found == "" ? "" : "+") k
        sent = ""
      }
      dump = ""; img = ""
    }
    function out() {
      if (dev != "") print dev S a["Device Path"] S a["Model Number"] S a["Serial Number"] S a["Firmware"] S a["Index"] S cmds S count
      dev = ""; delete a
    }
    BEGIN { S = sprintf("%c", 31) }
    /^\[[0-2][0-9]:[0-5][0-9]:[0-5][0-9]:00\] / {
      flush()
      msg = $0; sub(/^[^]]*\] [A-Z ]*: [^(]*\([0-9]*\): [^ :]*: /, "", msg)
      if ($0 ~ /LogCommand: Sent:$/) { dump = "S"; next }
      if ($0 ~ /LogCommand: Received:$/) { dump = "R"; next }
      if ($0 ~ /\): Scan: / && msg ~ /^Device [0-9]+$/) {
        out(); dev = substr(msg, 8); cmds = found; count = ncmd; found = ""; ncmd = 0; inattr = 1; next
      }
      if (inattr && $0 ~ /\): Scan: / && index(msg, " = ")) {
        a[substr(msg, 1, index(msg, " = ") - 1)] = substr(msg, index(msg, " = ") + 3); next
      }
      inattr = 0; next
    }
    dump != "" && /^[0-9A-F][0-9A-F][0-9A-F][0-9A-F]: / {
      for (i = 2; i <= 17; i++) img = img (img == "" ? "" : " ") $i
    }
    END { flush(); out() }
  ' "$1"
}
declare -A LOGGED=()
while IFS=$'\x1f' read -r -a f; do
  [ ${#f[@]} -gt 0 ] || continue
  LOGGED[${f[0]}]=1
  LOG_PATH[${f[0]}]=${f[1]:-}; LOG_MODEL[${f[0]}]=${f[2]:-}; LOG_SERIAL[${f[0]}]=${f[3]:-}
  LOG_FW[${f[0]}]=${f[4]:-}; LOG_INDEX[${f[0]}]=${f[5]:-}; LOG_CMDS[${f[0]}]=${f[6]:-}; LOG_COUNT[${f[0]}]=${f[7]:-0}
done < <(parse_log "$log")

screen_parse "$LIST_OUT"
for ((i = 0; i < n; i++)); do
  kind=${EXP_KIND[$i]}
  case "$kind" in
    sata) need=("IDENTIFY DEVICE") ;;
    scsi|scsi_debug) need=("INQUIRY" "READ CAPACITY (10)") ;;
    nvme|nvmet) need=("Identify Controller" "Identify Namespace ${EXP_PATH[$i]##*n}") ;;
  esac
  want "attribute dump of device $i" "${LOGGED[$i]:-}" 1
  for c in "${need[@]}"; do
    want "$c, answered" "$([[ "+${LOG_CMDS[$i]:-}+" == *"+$c+"* ]] && echo logged || echo missing)" logged
  done
  want "Device Path" "${LOG_PATH[$i]:-}" "${EXP_PATH[$i]}"
  want "Model Number" "${LOG_MODEL[$i]:-}" "${SROW[$i|Model Number:]:-}"
  want "Serial Number" "${LOG_SERIAL[$i]:-}" "${SROW[$i|Serial Number:]:-}"
  want "Firmware" "${LOG_FW[$i]:-}" "${SROW[$i|Firmware:]:-}"
  want "Index" "${LOG_INDEX[$i]:-}" "$i"
  verdict "log of drive $i (${EXP_NAME[$i]}): ${LOG_COUNT[$i]:-0} command(s) with replies before its attributes"
done

# --- appending, the default name, no log without -log ---------------------------------------
size=$(stat -c %s "$log")
cp "$log" "$TMPDIR/vm-run.log.first"
qrun log-append.txt -log vm-run.log -drive_index 0; out=$QOUT
want "status" "$QRC" 0
want "grown" "$([ "$(stat -c %s "$log")" -gt "$size" ] && echo yes || echo no)" yes
want "first run's lines kept as they were" "$(cmp -s -n "$size" "$log" "$TMPDIR/vm-run.log.first" && echo yes || echo no)" yes
want "second run's first record" "$(tail -c +"$((size + 1))" "$log" | head -n 1 | sed 's/^[^]]*\] //')" "INFO   : ZydCLI(533): runCLI: $program $version"
verdict "a second run with -log vm-run.log appends to the file"

fresh=$files/default-name
rm -rf "$fresh"; mkdir -p "$fresh"
d0=$(date +%m-%d-%Y)
QUILLON_CWD=$fresh qrun log-default-name.txt -drive_list -log; out=$QOUT
d1=$(date +%m-%d-%Y)
made=$(cd "$fresh" && ls)
want "status" "$QRC" 0
want "one file" "$(wc -w <<< "$made")" 1
if [[ $made =~ ^LOG_([0-9][0-9]-[0-9][0-9]-[0-9]{4})_[0-2][0-9]-[0-5][0-9]-[0-5][0-9]-00\.txt$ ]]; then
  want "date in the name" "$( [ "${BASH_REMATCH[1]}" = "$d0" ] || [ "${BASH_REMATCH[1]}" = "$d1" ] && echo today || echo "${BASH_REMATCH[1]}")" today
else
  want "name" "$made" "LOG_MM-DD-YYYY_HH-MM-SS-00.txt"
fi
[ -f "$fresh/$made" ] && want "first line" "$(head -n 1 "$fresh/$made" | sed 's/^[^]]*\] //')" "INFO   : ZydCLI(533): runCLI: $program $version"
verdict "quillon -drive_list -log writes $made"

fresh=$files/no-log
rm -rf "$fresh"; mkdir -p "$fresh"
QUILLON_CWD=$fresh qrun log-none.txt -drive_list; out=$QOUT
want "status" "$QRC" 0
want "files written" "$(cd "$fresh" && ls | wc -l)" 0
verdict "quillon -drive_list without -log writes no file"
exit 0
