#!/bin/bash
# The general tools (smartctl, hdparm, sg3-utils, nvme-cli) see every emulated drive with the
# identity the emulator was given: model, serial number, firmware, capacity and sector sizes.
# This checks the rig itself and keeps each tool's output under inventory/DRIVE/, which is what
# quillon's own listing is compared against.
source "$VM_REPO/tests/vm/lib/checklib.sh"
load_scenario || { fail "scenario does not load"; exit 1; }

# One PASS line per verdict (want and verdict are the library's): the values compared, "as given".
VERDICT_SUMMARY='%L as given'
# idfield TEXT NAME: a "name : value" line of nvme-cli's identify output.
idfield() {
  local line
  while IFS= read -r line; do
    [[ $line =~ ^$2[[:space:]]*:[[:space:]]?(.*)$ ]] && { trim "${BASH_REMATCH[1]}"; return 0; }
  done <<< "$1"
  return 1
}
# sector_line LBS PBS: smartctl's ATA sector-size line.
sector_line() { if [ "$1" = "$2" ]; then echo "$1 bytes logical/physical"; else echo "$1 bytes logical, $2 bytes physical"; fi; }
log2() { local n=$1 e=0; while [ "$n" -gt 1 ]; do n=$((n / 2)); e=$((e + 1)); done; echo $e; }

check_sata() {
  local id=$1 blk sg o model serial fw bytes lbs pbs
  blk=$(drive_block "$id"); sg=$(drive_sg "$id")
  model=$(ident "$id" model); serial=$(ident "$id" serial); fw=$(ident "$id" fw)
  bytes=$(ident "$id" bytes); lbs=$(ident "$id" lbs); pbs=$(ident "$id" pbs)

  oracle_to o "$id/smartctl-i.txt" smartctl -i "$blk"
  want model "$(field "$o" 'Device Model:')" "$model"
  want serial "$(field "$o" 'Serial Number:')" "$serial"
  want firmware "$(field "$o" 'Firmware Version:')" "$fw"
  want capacity "$(digits "$(field "$o" 'User Capacity:')")" "$bytes"
  local sect; sect=$(field "$o" 'Sector Size'); sect=${sect#s}; sect=$(trim "${sect#:}")
  want "sector sizes" "$sect" "$(sector_line "$lbs" "$pbs")"
  verdict "$id: smartctl -i $blk"

  oracle_to o "$id/hdparm-I.txt" hdparm -I "$blk"
  want model "$(field "$o" 'Model Number:')" "$model"
  want serial "$(field "$o" 'Serial Number:')" "$serial"
  want firmware "$(field "$o" 'Firmware Revision:')" "$fw"
  want "LBA48 sectors" "$(field "$o" 'LBA48  user addressable sectors:')" "$((bytes / 512))"
  want "logical sector" "$(field "$o" 'Logical  Sector size:')" "$lbs bytes"
  want "physical sector" "$(field "$o" 'Physical Sector size:')" "$pbs bytes"
  verdict "$id: hdparm -I $blk"

  oracle_to o "$id/sg_inq.txt" sg_inq "$sg"
  want vendor "$(field "$o" 'Vendor identification:')" ATA
  want "product (first 16 of model)" "$(field "$o" 'Product identification:')" "$(libata_product "$id")"
  want "revision (4 of firmware)" "$(field "$o" 'Product revision level:')" "$(libata_rev "$id")"
  want "unit serial number" "$(field "$o" 'Unit serial number:')" "$serial"
  verdict "$id: sg_inq $sg"

  oracle_to o "$id/sg_readcap.txt" sg_readcap -l "$sg"
  want capacity "$(digits "$(field "$o" 'Device size:')")" "$bytes"
  want "logical block" "$(field "$o" 'Logical block length=')" "$lbs bytes"
  verdict "$id: sg_readcap -l $sg"
}

check_scsi() {
  local id=$1 blk sg o vendor product serial fw bytes lbs pbs
  blk=$(drive_block "$id"); sg=$(drive_sg "$id")
  vendor=$(ident "$id" vendor); product=$(ident "$id" product); serial=$(ident "$id" serial)
  fw=$(ident "$id" fw); bytes=$(ident "$id" bytes); lbs=$(ident "$id" lbs); pbs=$(ident "$id" pbs)

  oracle_to o "$id/smartctl-i.txt" smartctl -i "$blk"
  want vendor "$(field "$o" 'Vendor:')" "$vendor"
  want product "$(field "$o" 'Product:')" "$product"
  want revision "$(field "$o" 'Revision:')" "$fw"
  want serial "$(field "$o" 'Serial number:')" "$serial"
  want capacity "$(digits "$(field "$o" 'User Capacity:')")" "$bytes"
  want "logical block" "$(field "$o" 'Logical block size:')" "$lbs bytes"
  verdict "$id: smartctl -i $blk"

  oracle_to o "$id/sg_inq.txt" sg_inq "$sg"
  want vendor "$(field "$o" 'Vendor identification:')" "$vendor"
  want product "$(field "$o" 'Product identification:')" "$product"
  want revision "$(field "$o" 'Product revision level:')" "$fw"
  want "unit serial number" "$(field "$o" 'Unit serial number:')" "$serial"
  verdict "$id: sg_inq $sg"

  oracle_to o "$id/sg_readcap.txt" sg_readcap -l "$sg"
  want capacity "$(digits "$(field "$o" 'Device size:')")" "$bytes"
  want "logical block" "$(field "$o" 'Logical block length=')" "$lbs bytes"
  want "physical block exponent" "$(field "$o" 'Logical blocks per physical block exponent=' | cut -d' ' -f1)" "$(log2 $((pbs / lbs)))"
  verdict "$id: sg_readcap -l $sg"
}

check_nvme() {
  local id=$1 ctrl ns o model serial fw bytes lbs lbads nsze
  ctrl=$(drive_ctrl "$id"); ns=$(drive_block "$id")
  model=$(ident "$id" model); serial=$(ident "$id" serial); fw=$(ident "$id" fw)
  bytes=$(ident "$id" bytes); lbs=$(ident "$id" lbs)

  oracle_to o "$id/nvme-id-ctrl.txt" nvme id-ctrl "$ctrl"
  want "sn" "$(idfield "$o" sn)" "$serial"
  want "mn" "$(idfield "$o" mn)" "$model"
  want "fr" "$(idfield "$o" fr)" "$fw"
  verdict "$id: nvme id-ctrl $ctrl"

  oracle_to o "$id/nvme-id-ns.txt" nvme id-ns "$ns"
  lbads=$(printf '%s\n' "$o" | sed -n 's/^lbaf *[0-9]* *:.*lbads:\([0-9]*\).*(in use).*/\1/p' | head -1)
  nsze=$(idfield "$o" nsze)
  want "in-use LBA size" "$((1 << ${lbads:-0}))" "$lbs"
  want "nsze x LBA size" "$(( ${nsze:-0} * (1 << ${lbads:-0}) ))" "$bytes"
  verdict "$id: nvme id-ns $ns"

  oracle_to o "$id/smartctl-i.txt" smartctl -i "$ctrl"
  want model "$(field "$o" 'Model Number:')" "$model"
  want serial "$(field "$o" 'Serial Number:')" "$serial"
  want firmware "$(field "$o" 'Firmware Version:')" "$fw"
  verdict "$id: smartctl -i $ctrl"

  # One entry of the namespace list in nvme-cli's JSON form (recorded once, below).
  o=$(jq -r --arg p "$ns" '.Devices[] | select(.DevicePath == $p) |
        [.SerialNumber, .ModelNumber, .Firmware, .PhysicalSize, .SectorSize] | @tsv' \
        "$VM_OUT/inventory/nvme-list.json" 2>/dev/null | sed -n 1p)
  local jsn jmn jfw jsz jss
  IFS=$'\t' read -r jsn jmn jfw jsz jss <<< "$o"
  want SerialNumber "$jsn" "$serial"
  want ModelNumber "$jmn" "$model"
  want Firmware "$jfw" "$fw"
  want PhysicalSize "$jsz" "$bytes"
  want SectorSize "$jss" "$lbs"
  verdict "$id: nvme list -o json ($ns)"
}

check_cdrom() {
  local id=$1 sg o fw
  sg=$(drive_sg "$id"); fw=$(ident "$id" fw)
  # The emulator answers INQUIRY for its CD-ROM with a fixed vendor and product; the model,
  # serial number and firmware it was given appear in IDENTIFY PACKET DEVICE only.
  oracle_to o "$id/sg_inq.txt" sg_inq "$sg"
  want "device type" "$(field "$o" 'Peripheral device type:')" "cd/dvd"
  want vendor "$(field "$o" 'Vendor identification:')" QEMU
  want product "$(field "$o" 'Product identification:')" "QEMU DVD-ROM"
  want revision "$(field "$o" 'Product revision level:')" "$(trim "${fw:0:4}")"
  verdict "$id: sg_inq $sg"

  oracle_to o "$id/smartctl-i-sat.txt" smartctl -i -d sat "$sg"
  want model "$(field "$o" 'Device Model:')" "$(ident "$id" model)"
  want serial "$(field "$o" 'Serial Number:')" "$(ident "$id" serial)"
  want firmware "$(field "$o" 'Firmware Version:')" "$fw"
  verdict "$id: smartctl -i -d sat $sg (IDENTIFY PACKET DEVICE)"
}

check_scsi_debug() {
  local id=$1 blk sg o i=0 serials=() s
  local vendor product fw bytes lbs
  vendor=$(drive_get "$id" vendor Linux); product=$(drive_get "$id" product)
  fw=$(drive_get "$id" fw); bytes=$(ident "$id" bytes); lbs=$(ident "$id" lbs)
  while read -r blk sg; do
    [ -n "$blk" ] || continue
    oracle_to o "$id.$i/sg_inq.txt" sg_inq "$sg"
    want vendor "$(field "$o" 'Vendor identification:')" "$vendor"
    [ -n "$product" ] && want product "$(field "$o" 'Product identification:')" "$product"
    [ -n "$fw" ] && want revision "$(field "$o" 'Product revision level:')" "$fw"
    s=$(field "$o" 'Unit serial number:'); serials+=("$s")
    want "serial present" "$([ -n "$s" ] && echo yes || echo no)" yes
    verdict "$id member $i: sg_inq $sg"
    oracle_to o "$id.$i/sg_readcap.txt" sg_readcap -l "$sg"
    want capacity "$(digits "$(field "$o" 'Device size:')")" "$bytes"
    want "logical block" "$(field "$o" 'Logical block length=')" "$lbs bytes"
    verdict "$id member $i: sg_readcap -l $sg"
    i=$((i + 1))
  done < <(group_members "$id")
  expect "$id: distinct serial numbers" "$(printf '%s\n' "${serials[@]}" | sort -u | wc -l)" "${#serials[@]}"
}

# The namespace list as nvme-cli prints it, plain and as JSON, once for all drives.
if [ -n "$(ls /sys/class/nvme 2>/dev/null)" ]; then
  oracle_run nvme-list.txt nvme list
  oracle nvme-list-json.txt nvme list -o json | sed '/^\[exit status/d' > "$VM_OUT/inventory/nvme-list.json"
  oracle_run nvme-list-v.txt nvme list -v
fi

for id in "${DRIVE_IDS[@]}"; do
  if ! drive_present "$id"; then
    fail "$id: not present, so its identity cannot be read"
    continue
  fi
  case "$(drive_kind "$id")" in
    sata) check_sata "$id" ;;
    scsi) check_scsi "$id" ;;
    nvme|nvmet) check_nvme "$id" ;;
    cdrom) check_cdrom "$id" ;;
    scsi_debug) check_scsi_debug "$id" ;;
  esac
done
