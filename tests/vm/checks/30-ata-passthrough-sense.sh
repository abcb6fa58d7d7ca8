#!/bin/bash
# A record, for the command layer, of what this kernel hands back through SG_IO for ATA
# PASS-THROUGH(16): the sense bytes of a command the drive aborts (SET FEATURES with an
# undefined subcommand), with and without CK_COND, and of a successful non-data command with
# CK_COND set (CHECK POWER MODE, whose result is only in the returned registers). The raw
# output is kept in inventory/ata-passthrough-sense.txt.
source "$VM_REPO/tests/vm/lib/checklib.sh"
load_scenario || { fail "scenario does not load"; exit 1; }

sata=
for id in "${DRIVE_IDS[@]}"; do [ "$(drive_kind "$id")" = sata ] && { sata=$id; break; }; done
[ -n "$sata" ] || { fail "scenario $VM_SCENARIO has no SATA drive for this record"; exit 0; }
sg=$(drive_sg "$sata")
[ -n "$sg" ] || { fail "$sata has no SCSI generic node"; exit 0; }

rec=$VM_OUT/inventory/ata-passthrough-sense.txt
mkdir -p "${rec%/*}"; : > "$rec"
# sense_of LABEL CDB...: sends the CDB, records sg_raw's report, prints the raw sense bytes.
sense_of() {
  local label=$1 out; shift
  out=$(timeout -k 5 "$VM_RUN_TIMEOUT" sg_raw -vvv "$sg" "$@" 2>&1); local rc=$?
  { echo "== $label (sg_raw exit status $rc)"; echo "\$ sg_raw -vvv $sg $*"; echo "$out"; echo; } >> "$rec"
  printf '%s\n' "$out" | sed -n '/Raw sense data/,/^$/p' | sed '1d' | grep -E '^\s+[0-9a-f]{2}( |$)' | tr -s ' \n' ' ' | sed 's/^ //; s/ $//'
}

# ATA PASS-THROUGH(16), non-data (protocol 3), device 0x40; byte 2 0x20 sets CK_COND.
s1=$(sense_of "SET FEATURES 0xFE (undefined), CK_COND=1" 85 06 20 00 fe 00 00 00 00 00 00 00 00 40 ef 00)
s0=$(sense_of "SET FEATURES 0xFE (undefined), CK_COND=0" 85 06 00 00 fe 00 00 00 00 00 00 00 00 40 ef 00)
sp=$(sense_of "CHECK POWER MODE, CK_COND=1" 85 06 20 00 00 00 00 00 00 00 00 00 00 40 e5 00)
echo "aborted, CK_COND=1: $s1"
echo "aborted, CK_COND=0: $s0"
echo "check power mode, CK_COND=1: $sp"

# sense key: fixed format (0x70/0x71) byte 2, descriptor format (0x72/0x73) byte 1.
key_of() {
  set -- $1
  case "${1:-}" in 70|71) echo "${3:-}" | sed 's/^0//; s/^\(.\)$/0\1/' | cut -c2 ;; 72|73) echo "${2:-}" | cut -c2 ;; *) echo none ;; esac
}
for pair in "CK_COND=1:$s1" "CK_COND=0:$s0"; do
  label=${pair%%:*}; bytes=${pair#*:}
  if [ "$(key_of "$bytes")" = b ]; then
    pass "an aborted ATA PASS-THROUGH ($label) on $sata ends in ABORTED COMMAND sense: $bytes"
  else
    fail "an aborted ATA PASS-THROUGH ($label) on $sata did not return ABORTED COMMAND sense: '${bytes:-no sense}'"
  fi
done
if [ -n "$sp" ]; then
  pass "CHECK POWER MODE with CK_COND=1 on $sata returns the registers in sense: $sp"
else
  fail "CHECK POWER MODE with CK_COND=1 on $sata returned no sense data"
fi
