#!/bin/bash
# "-firmware_update" with stand-in firmware modules beside a copy of the program, sealed with the
# key this build checks: on the maker's SATA disk a module's verdicts give 18, 66 and 67, no
# usable module gives 302 and a tampered module counts as absent; a file update fails there
# (the emulated disk has no DOWNLOAD MICROCODE) while smartctl -i shows the revision unchanged;
# without a drive selector every ready drive is asked for unless "-force"; a file without a
# selector gives 73 before any drive is touched.
source "$VM_REPO/tests/vm/lib/checklib.sh"
load_scenario || { fail "scenario does not load"; exit 1; }

if [ ! -x "$VM_QUILLON" ]; then
  fail "no quillon binary at $VM_QUILLON (build the tree first, or pass --build DIR)"
  exit 0
fi
modules=$VM_BUILD/tests/fw_modules/lib
seal=$VM_BUILD/tests/fw_modules/fw_module_seal
if [ ! -x "$seal" ] || [ ! -f "$modules/libfw_current.so" ]; then
  fail "the stand-in firmware modules or their sealing tool are not built in $VM_BUILD"
  exit 0
fi

maker=
for id in "${DRIVE_IDS[@]}"; do
  if [ "$(drive_kind "$id")" = sata ] && [ "$(drive_get "$id" maker)" = yes ]; then maker=$id; break; fi
done
if [ -z "$maker" ]; then fail "the scenario has no maker's SATA disk"; exit 0; fi
serial=$(ident "$maker" serial); blk=$(drive_block "$maker")

# The program copied into a folder of its own on a tmpfs (the host's tree is read-only here),
# with its module folder beside it: both root's and writable by nobody else (the loader refuses a
# module that another user owns or could replace; /dev/shm above them is root's and sticky).
work=/dev/shm/quillon-fw
rm -rf "$work"; mkdir -p "$work/FirmwareModules"; chmod 755 "$work" "$work/FirmwareModules"
cp "$VM_QUILLON" "$work/quillon"; chmod 755 "$work/quillon"
fw() { VM_QUILLON=$work/quillon quillon_exec "$@"; }
use_modules() {
  rm -f "$work/FirmwareModules/"*
  local v
  for v in "$@"; do
    "$seal" "$modules/lib$v.so" "$work/FirmwareModules/$v.so" || fail "sealing $v failed"
    chmod 644 "$work/FirmwareModules/$v.so"
  done
}
revision() { smartctl -i "$blk" 2>/dev/null | sed -n 's/^Firmware Version: *//p'; }
before=$(revision)
if [ -z "$before" ]; then fail "smartctl -i $blk shows no firmware version"; exit 0; fi

# The exit status carries a status's low byte: 302 exits as 46, told apart by its message.
exit_of() { echo $(($1 % 256)); }
none_text="Error: No firmware file provided or module found."

# ---- one module's verdict on the selected drive ------------------------------------------------
verdict_case() { # LABEL EXPECTED-STATUS EXPECTED-TEXT VARIANT...
  local label=$1 status=$2 text=$3; shift 3
  use_modules "$@"
  fw "fw-$label.txt" -drive_serial "$serial" -firmware_update < /dev/null
  if [ "$QRC" = "$(exit_of "$status")" ] && [[ $QOUT == *"$text"* ]] && [[ $QOUT != *"(Y|N)"* ]]; then
    pass "$label: status $status (exit $QRC), \"$text\", no prompt"
  else
    fail "$label: exit $QRC (expected status $status); output: ${QOUT//$'\n'/ | }"
  fi
}
verdict_case current 18 "contains current firmware as of this tool release" fw_current
verdict_case pre-production 66 "pre-production firmware" fw_preproduction
verdict_case unsupported 67 "unsupported firmware" fw_unsupported
# The audience option is declared by no feature: the parser refuses it (and the front end ends a
# run with an unsupported option with 73), so no audience can be forced on the module search.
use_modules fw_current
fw fw-audience.txt -drive_serial "$serial" -firmware_update -firmware_module_audience Nobody < /dev/null
if [ "$QRC" = 73 ] && [[ $QOUT == *"ERROR: Given parameter not supported: -firmware_module_audience"* ]] &&
   [[ $QOUT != *"current firmware"* ]]; then
  pass "-firmware_module_audience typed: refused by the parser, the run ends with 73 before any module is asked"
else
  fail "-firmware_module_audience typed: exit $QRC; output: ${QOUT//$'\n'/ | }"
fi
verdict_case no-module 302 "$none_text"
verdict_case other-type-only 302 "$none_text" fw_type5

# A tampered module counts as absent. The bytes flipped are ones the loader does not read (the
# last payload byte, in the section headers, and one of the trailer's vector), so only the
# authentication can tell: without it the module would load and answer 18.
tamper_case() { # LABEL OFFSET-FROM-END
  use_modules fw_current
  local file=$work/FirmwareModules/fw_current.so size at old new
  size=$(stat -c %s "$file"); at=$((size - $2))
  old=$(od -An -tu1 -j "$at" -N1 "$file" | tr -d ' ')
  printf "\\$(printf '%03o' $(( (old ^ 1) & 255 )))" | dd of="$file" bs=1 seek="$at" conv=notrunc status=none
  new=$(od -An -tu1 -j "$at" -N1 "$file" | tr -d ' ')
  fw "fw-tampered-$1.txt" -drive_serial "$serial" -firmware_update < /dev/null
  if [ "$new" != "$old" ] && [ "$QRC" = "$(exit_of 302)" ] && [[ $QOUT == *"$none_text"* ]]; then
    pass "module with its $1 changed (byte $at: $old -> $new): treated as absent (302)"
  else
    fail "module with its $1 changed (byte $at: $old -> $new): exit $QRC (expected 302)"
  fi
}
tamper_case "last payload byte" 81
tamper_case "vector" 75
# A module folder others may write to is not searched.
use_modules fw_current; chmod 757 "$work/FirmwareModules"
fw fw-open-folder.txt -drive_serial "$serial" -firmware_update < /dev/null
chmod 755 "$work/FirmwareModules"
if [ "$QRC" = "$(exit_of 302)" ] && [[ $QOUT == *"$none_text"* ]]; then
  pass "module folder writable by others: its modules are refused (302)"
else
  fail "module folder writable by others: exit $QRC (expected 302)"
fi

# ---- a file update on the selected drive -------------------------------------------------------
use_modules
head -c 5000 /dev/urandom > "$work/fw.bin"
fw fw-file-declined.txt -drive_serial "$serial" -firmware_update "$work/fw.bin" <<< "n"
if [ "$QRC" = 81 ] && [[ $QOUT == *"Proceed with the update? (Y|N): "* ]] && [[ $QOUT != *"Updating the drive"* ]]; then
  pass "file update declined at the prompt: 81, nothing sent"
else
  fail "file update declined: status $QRC; output: ${QOUT//$'\n'/ | }"
fi
fw fw-file.txt -log "$work/file.log" -drive_serial "$serial" -firmware_update "$work/fw.bin" -force < /dev/null
after=$(revision)
if [ "$QRC" = 19 ] && [[ $QOUT == *"Given firmware binary: $work/fw.bin"* ]] &&
   [[ $QOUT == *"Updating the drive's firmware..."* ]] && [[ $QOUT != *"(Y|N)"* ]] &&
   [[ $QOUT == *"Error: Firmware update failed."* ]] && [ "$after" = "$before" ]; then
  pass "file update with -force: no prompt, 19 (DOWNLOAD MICROCODE refused), smartctl -i still shows $after"
else
  fail "file update: status $QRC, revision '$before' -> '$after'; output: ${QOUT//$'\n'/ | }"
fi
if grep -q "Failed to update the firmware." "$work/file.log" && grep -q "Preparing drive for update." "$work/file.log"; then
  pass "file update: the log records the download and its failure"
else
  fail "file update: the log lacks the download records"
fi

# ---- no drive selector -------------------------------------------------------------------------
use_modules fw_update20
fw fw-all-declined.txt -firmware_update <<< $'n\nn\nn\nn\nn\nn\nn\nn'
prompts=$(grep -o "Proceed with the update? (Y|N): " <<< "$QOUT" | wc -l)
if [ "$QRC" = 81 ] && [ "$prompts" -ge 1 ] && [[ $QOUT != *"Updating the drive"* ]] &&
   [[ $QOUT == *"$serial"* ]] && [ "$(revision)" = "$before" ]; then
  pass "no selector, no -force: each ready drive is asked for ($prompts asked), all declined: 81, nothing sent"
else
  fail "no selector, no -force: status $QRC, $prompts prompts; output: ${QOUT//$'\n'/ | }"
fi
fw fw-all-forced.txt -firmware_update -force < /dev/null
if [ "$QRC" != 0 ] && [[ $QOUT != *"(Y|N)"* ]] && [[ $QOUT == *"Updating the drive's firmware..."* ]] &&
   [[ $QOUT == *"$(printf '=%.0s' {1..75})"* ]] && [ "$(revision)" = "$before" ]; then
  pass "no selector with -force: no prompt, drives separated, the failed updates give $QRC (never 0)"
else
  fail "no selector with -force: status $QRC; output: ${QOUT//$'\n'/ | }"
fi

# ---- a file without a selector ------------------------------------------------------------------
rm -f "$work/nosel.log"
fw fw-file-no-selector.txt -log "$work/nosel.log" -firmware_update "$work/fw.bin" -force < /dev/null
if [ "$QRC" = 73 ] && [[ $QOUT == *"Error: Invalid arguments provided."* ]] &&
   [[ $QOUT != *"Updating the drive"* ]] && grep -q "A firmware file needs a selected drive." "$work/nosel.log" &&
   ! grep -q "Initialized with status" "$work/nosel.log"; then
  pass "a file without a drive selector: 73, no drive checked or sent to"
else
  fail "a file without a selector: status $QRC; output: ${QOUT//$'\n'/ | }"
fi
rm -rf "$work"
