#!/bin/bash
# The Set Features options end to end, each result compared with what hdparm, smartctl and
# nvme-cli read from the same drive:
#   -disable_wc / -enable_wc on every maker's SATA drive: the result line and status, then
#     hdparm -W and smartctl -g wcache show the new state (both options together enable); the
#     drive's own state is put back afterwards. Another maker's SATA drive (45), an NVMe drive
#     (118) and a run without a drive (73) are refused and change nothing.
#   -enable_dipm / -disable_dipm: where hdparm -I lists no device-initiated power management the
#     drive does not support it, and both end with 124 without a result line.
#   -set_temp_threshold: values that are no number or lie outside 0 to 75 are refused with the
#     range line and 73, an ATA drive with 118 and another maker's controller with 45, while
#     nvme-cli get-feature 4 still reads the old threshold. On a maker's NVMe drive the
#     threshold nvme-cli reads back afterwards is the Kelvin value of the degrees given; where a
#     controller refuses feature 4 (the kernel's NVMe/TCP target does, for nvme-cli too) the run
#     ends with 108 "Error: Set Feature command failed.".
#   -reset_crc, -thermal_throttle, -led_activity on a maker's NVMe drive outside the product
#     lines those options serve: refused (118, 314) before any command.
source "$VM_REPO/tests/vm/lib/checklib.sh"
load_scenario || { fail "scenario does not load"; exit 1; }

if [ ! -x "$VM_QUILLON" ]; then
  fail "no quillon binary at $VM_QUILLON (build the tree first, or pass --build DIR)"
  exit 0
fi

RANGE_LINE="Invalid value for threshold. Value must be between 0 and 75."

# ends_with LABEL CODE TEXT: the last quillon run ended with status CODE and its last line is
# TEXT. The exit status is the status's low byte (255 where that byte is 0 for a failure).
ends_with() {
  local last want=$(( $2 & 255 ))
  [ "$want" = 0 ] && [ "$2" != 0 ] && want=255
  last_line_to last "$QOUT"
  if [ "$QRC" = "$want" ] && [ "$last" = "$3" ]; then
    if [ "$want" = "$2" ]; then pass "$1: status $2, '$3'"; else pass "$1: status $2 (exit $want), '$3'"; fi
    return 0
  fi
  fail "$1: exit status $QRC, last line '$last' (expected $want, '$3')"; return 1
}
# printed LINE: the last quillon run printed that line (trailing blanks ignored).
printed() {
  local line
  while IFS= read -r line; do [ "${line%"${line##*[![:space:]]}"}" = "$1" ] && return 0; done <<< "$QOUT"
  return 1
}

# hdparm -W and smartctl -g wcache as "on"/"off" (empty when a tool says neither).
wc_state_to() {
  local -n _w=$1
  local out
  _w=
  out=$(timeout -k 5 "$VM_RUN_TIMEOUT" hdparm -W "$2" 2>&1)
  case "$out" in *"write-caching =  1 (on)"*) _w=on ;; *"write-caching =  0 (off)"*) _w=off ;; esac
}
wc_smartctl_to() {
  local -n _s=$1
  local out
  _s=
  out=$(timeout -k 5 "$VM_RUN_TIMEOUT" smartctl -g wcache "$2" 2>&1)
  case "$out" in *"Write cache is:   Enabled"*) _s=on ;; *"Write cache is:   Disabled"*) _s=off ;; esac
}
# wc_is LABEL BLOCK STATE: both tools read STATE.
wc_is() {
  local h s
  wc_state_to h "$2"; wc_smartctl_to s "$2"
  if [ "$h" = "$3" ] && [ "$s" = "$3" ]; then
    pass "$1: hdparm -W and smartctl -g wcache read '$3'"; return 0
  fi
  fail "$1: hdparm -W reads '$h', smartctl -g wcache '$s' (expected '$3')"; return 1
}

# Feature 4 as nvme-cli reads it: the current value in hexadecimal, or empty when refused.
temp_to() {
  local -n _t=$1
  local out
  _t=
  out=$(timeout -k 5 "$VM_RUN_TIMEOUT" nvme get-feature "$2" -f 4 2>&1) || return 1
  [[ $out =~ Current\ value:(0x[0-9a-fA-F]+) ]] || return 1
  _t=$(( BASH_REMATCH[1] & 0xFFFF ))
}

# ---- write cache --------------------------------------------------------------------------------
check_write_cache() {
  local id=$1 blk serial before
  blk=$(drive_block "$id"); serial=$(ident "$id" serial)
  wc_state_to before "$blk"
  if [ -z "$before" ]; then fail "$id: hdparm -W does not read the write cache state"; return; fi

  quillon_exec "wc-disable-$id.txt" -drive_serial "$serial" -disable_wc
  if printed "Disable Write Cache succeeded." && ends_with "$id: -disable_wc" 0 "Completed successfully."; then
    pass "$id: -disable_wc printed 'Disable Write Cache succeeded.'"
  else
    fail "$id: -disable_wc did not print 'Disable Write Cache succeeded.'"
  fi
  wc_is "$id after -disable_wc" "$blk" off

  quillon_exec "wc-enable-$id.txt" -drive_serial "$serial" -enable_wc
  if printed "Enable Write Cache succeeded." && ends_with "$id: -enable_wc" 0 "Completed successfully."; then
    pass "$id: -enable_wc printed 'Enable Write Cache succeeded.'"
  else
    fail "$id: -enable_wc did not print 'Enable Write Cache succeeded.'"
  fi
  wc_is "$id after -enable_wc" "$blk" on

  # Both options: enabling wins.
  timeout -k 5 "$VM_RUN_TIMEOUT" hdparm -W0 "$blk" > /dev/null 2>&1
  quillon_exec "wc-both-$id.txt" -drive_serial "$serial" -disable_wc -enable_wc
  if printed "Enable Write Cache succeeded." &&
     ends_with "$id: -disable_wc -enable_wc" 0 "Completed successfully."; then
    wc_is "$id after both options" "$blk" on
  else
    fail "$id: -disable_wc -enable_wc did not enable the write cache"
  fi

  [ "$before" = off ] && timeout -k 5 "$VM_RUN_TIMEOUT" hdparm -W0 "$blk" > /dev/null 2>&1
  wc_is "$id: its own state put back" "$blk" "$before"
}

# refused_wc LABEL BLOCK CODE TEXT ARGS...: the run is refused and the SATA drive's write
# cache (when BLOCK is given) reads as before.
refused_wc() {
  local label=$1 blk=$2 code=$3 text=$4 before='' after=
  shift 4
  [ -n "$blk" ] && wc_state_to before "$blk"
  quillon_exec "wc-refused-${label//[^a-zA-Z0-9]/_}.txt" "$@"
  ends_with "$label" "$code" "$text"
  if printed "Enable Write Cache succeeded." || printed "Enable Write Cache failed!" ||
     printed "Disable Write Cache succeeded." || printed "Disable Write Cache failed!"; then
    fail "$label: a result line was printed for a refused run"
  fi
  if [ -n "$blk" ]; then
    wc_state_to after "$blk"
    if [ -n "$before" ] && [ "$before" = "$after" ]; then
      pass "$label: hdparm -W still reads '$after'"
    else
      fail "$label: hdparm -W read '$before' before and '$after' after"
    fi
  fi
}

# ---- DIPM -----------------------------------------------------------------------------------------
check_dipm() {
  local id=$1 blk serial info opt
  blk=$(drive_block "$id"); serial=$(ident "$id" serial)
  info=$(timeout -k 5 "$VM_RUN_TIMEOUT" hdparm -I "$blk" 2>/dev/null)
  if [ -z "$info" ]; then fail "$id: hdparm -I printed nothing"; return; fi
  case "$info" in
    *"Device-initiated interface power management"*)
      # The drive supports it: the change must show in hdparm -I, whose line of an enabled
      # feature has a "*" in front of its name.
      local want line shown
      for opt in -enable_dipm -disable_dipm; do
        quillon_exec "dipm$opt-$id.txt" -drive_serial "$serial" "$opt"
        ends_with "$id: $opt" 0 "Completed successfully."
        info=$(timeout -k 5 "$VM_RUN_TIMEOUT" hdparm -I "$blk" 2>/dev/null)
        want=enabled; [ "$opt" = -disable_dipm ] && want=disabled
        shown=
        while IFS= read -r line; do
          case "$line" in
            *"*"*"Device-initiated interface power management"*) shown=enabled ;;
            *"Device-initiated interface power management"*) shown=disabled ;;
          esac
        done <<< "$info"
        expect "$id: DIPM as hdparm -I shows it after $opt" "$shown" "$want"
      done
      ;;
    *)
      pass "$id: hdparm -I lists no device-initiated interface power management"
      for opt in -enable_dipm -disable_dipm; do
        quillon_exec "dipm$opt-$id.txt" -drive_serial "$serial" "$opt"
        ends_with "$id: $opt on a drive without DIPM" 124 "Error: Drive does not support DIPM."
        if printed "Enable DIPM succeeded." || printed "Enable DIPM failed!" || printed "Disable DIPM succeeded." ||
           printed "Disable DIPM failed!"; then
          fail "$id: $opt printed a result line though nothing was sent"
        fi
      done
      ;;
  esac
}

# ---- temperature threshold ------------------------------------------------------------------------
# threshold_refusals ID: values the option must refuse before anything is sent.
threshold_refusals() {
  local id=$1 serial value ctrl before after
  serial=$(ident "$id" serial); ctrl=$(drive_ctrl "$id")
  temp_to before "$ctrl"
  for value in 76 75.5 100 . .. .5; do
    quillon_exec "temp-refused-$id-$value.txt" -drive_serial "$serial" -set_temp_threshold "$value"
    if printed "$RANGE_LINE"; then
      ends_with "$id: -set_temp_threshold '$value' prints the range line and" 73 "Error: Invalid arguments provided."
    else
      fail "$id: -set_temp_threshold '$value' did not print '$RANGE_LINE' (status $QRC)"
    fi
  done
  # Letters and a missing value never reach the feature: the option parser refuses them.
  for value in abc ""; do
    if [ -n "$value" ]; then
      quillon_exec "temp-refused-$id-letters.txt" -drive_serial "$serial" -set_temp_threshold "$value"
    else
      quillon_exec "temp-refused-$id-none.txt" -drive_serial "$serial" -set_temp_threshold
    fi
    ends_with "$id: -set_temp_threshold ${value:-without a value}" 73 "Error: Invalid arguments provided."
  done
  if [ -n "$before" ]; then
    temp_to after "$ctrl"
    expect "$id: nvme get-feature 4 after the refusals (Kelvin)" "$after" "$before"
  fi
}

# threshold_set ID: the threshold nvme-cli reads back is what was given, in Kelvin; or, where
# the controller refuses feature 4 (nvme-cli's own set-feature is refused as well), 108.
threshold_set() {
  local id=$1 serial ctrl before after out celsius kelvin
  serial=$(ident "$id" serial); ctrl=$(drive_ctrl "$id")
  if ! temp_to before "$ctrl"; then
    if out=$(timeout -k 5 "$VM_RUN_TIMEOUT" nvme set-feature "$ctrl" -f 4 -v 0x152 2>&1); then
      fail "$id: nvme-cli sets feature 4 but does not read it back: $out"; return
    fi
    pass "$id: the controller refuses feature 4 to nvme-cli as well: ${out//$'\n'/ }"
    quillon_exec "temp-set-$id-refused.txt" -drive_serial "$serial" -set_temp_threshold 65
    ends_with "$id: -set_temp_threshold 65 on a controller that refuses feature 4" 108 \
      "Error: Set Feature command failed."
    skip "the kernel's NVMe/TCP target keeps no feature 4 (Temperature Threshold; nvme-cli's set-feature is refused as well)" \
      "$id: -set_temp_threshold read back with nvme get-feature 4"
    return
  fi
  # What a standard controller does with the feature under a namespace's NSID (the threshold is
  # the controller's, so quillon sends NSID 0 as nvme-cli does); for the record only.
  out=$(timeout -k 5 "$VM_RUN_TIMEOUT" nvme set-feature "$ctrl" -f 4 -n 1 -v "$before" 2>&1)
  echo "nvme set-feature -f 4 -n 1 on $id: ${out//$'\n'/ }"
  for celsius in 65:338 0:273 74.99:347 75:348; do
    kelvin=${celsius#*:}; celsius=${celsius%%:*}
    quillon_exec "temp-set-$id-$celsius.txt" -drive_serial "$serial" -set_temp_threshold "$celsius"
    ends_with "$id: -set_temp_threshold $celsius" 0 "Completed successfully."
    temp_to after "$ctrl"
    expect "$id: nvme get-feature 4 after -set_temp_threshold $celsius (Kelvin)" "$after" "$kelvin"
  done
  timeout -k 5 "$VM_RUN_TIMEOUT" nvme set-feature "$ctrl" -f 4 -v "$before" > /dev/null 2>&1
  temp_to after "$ctrl"
  expect "$id: its own threshold put back (Kelvin)" "$after" "$before"
}

# ---- the drives of this scenario -----------------------------------------------------------------
maker_sata=() other_sata=() maker_nvme=() other_nvme=()
for id in "${DRIVE_IDS[@]}"; do
  case "$(drive_kind "$id"):$(drive_get "$id" maker)" in
    sata:yes) maker_sata+=("$id") ;;
    sata:*) other_sata+=("$id") ;;
    nvme:yes|nvmet:yes) maker_nvme+=("$id") ;;
    nvme:*|nvmet:*) other_nvme+=("$id") ;;
  esac
done
if [ ${#maker_sata[@]} -eq 0 ] || [ ${#maker_nvme[@]} -eq 0 ]; then
  fail "the scenario has no maker's SATA drive or no maker's NVMe drive (${#maker_sata[@]}, ${#maker_nvme[@]})"
  exit 0
fi

for id in "${maker_sata[@]}"; do
  check_write_cache "$id"
  check_dipm "$id"
  quillon_exec "temp-ata-$id.txt" -drive_serial "$(ident "$id" serial)" -set_temp_threshold 65
  ends_with "$id: -set_temp_threshold on an ATA drive" 118 "Error: The selected drive does not support this feature."
done
for id in "${other_sata[@]:0:1}"; do
  refused_wc "$id: -enable_wc on another maker's drive" "$(drive_block "$id")" 45 "Error: Drive is not an Vexel SSD." \
    -drive_serial "$(ident "$id" serial)" -enable_wc
  quillon_exec "dipm-other-$id.txt" -drive_serial "$(ident "$id" serial)" -enable_dipm
  ends_with "$id: -enable_dipm on another maker's drive" 45 "Error: Drive is not an Vexel SSD."
done
refused_wc "-enable_wc without a drive" "$(drive_block "${maker_sata[0]}")" 73 "Error: Invalid arguments provided." \
  -enable_wc

for id in "${maker_nvme[@]}"; do
  serial=$(ident "$id" serial)
  refused_wc "$id: -disable_wc on an NVMe drive" "" 118 "Error: The selected drive does not support this feature." \
    -drive_serial "$serial" -disable_wc
  quillon_exec "dipm-nvme-$id.txt" -drive_serial "$serial" -enable_dipm
  ends_with "$id: -enable_dipm on an NVMe drive" 118 "Error: The selected drive does not support this feature."
  threshold_refusals "$id"
  threshold_set "$id"
  # No emulated drive is of the NVMe product lines or of the thermal-throttle OEM (their model
  # rules name models the emulators do not report), so these options refuse every one of them.
  quillon_exec "crc-$id.txt" -drive_serial "$serial" -reset_crc
  ends_with "$id: -reset_crc outside the NVMe product lines" 118 \
    "Error: The selected drive does not support this feature."
  quillon_exec "crc-value-$id.txt" -drive_serial "$serial" -reset_crc now
  ends_with "$id: -reset_crc with a value" 73 "Error: Invalid arguments provided."
  quillon_exec "throttle-$id.txt" -drive_serial "$serial" -thermal_throttle enable
  ends_with "$id: -thermal_throttle enable for another OEM" 314 \
    "Error: This feature is not supported for the given OEM."
  quillon_exec "throttle-case-$id.txt" -drive_serial "$serial" -thermal_throttle Enable
  ends_with "$id: -thermal_throttle Enable (letter case)" 73 "Error: Invalid arguments provided."
  quillon_exec "led-$id.txt" -drive_serial "$serial" -led_activity idle_state on
  ends_with "$id: -led_activity idle_state on outside the NVMe product lines" 118 \
    "Error: The selected drive does not support this feature."
done

for id in "${other_nvme[@]:0:1}"; do
  ctrl=$(drive_ctrl "$id"); before=; after=
  temp_to before "$ctrl"
  quillon_exec "temp-other-$id.txt" -drive_serial "$(ident "$id" serial)" -set_temp_threshold 65
  ends_with "$id: -set_temp_threshold on another maker's controller" 45 "Error: Drive is not an Vexel SSD."
  if [ -n "$before" ]; then
    temp_to after "$ctrl"
    expect "$id: nvme get-feature 4 unchanged (Kelvin)" "$after" "$before"
  fi
done
