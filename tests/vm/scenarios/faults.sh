# shellcheck shell=bash
# Drives that fail on purpose, for the failure paths through the real kernel (checks in
# tests/vm/faults.d/, not the general ones: most of those compare healthy drives with the tools).
# The keys are those of basic.sh, plus:
#   inject='IOTYPE@SECTOR ...'  (sata, nvme) the image sits under QEMU's blkdebug driver, which
#                              fails every request of that kind (read, write, write-zeroes,
#                              discard) that covers the 512-byte SECTOR with EIO
#   unplug=yes                 (scsi) the disk has a device id, so a check can pull it out through
#                              the emulator's monitor
#   params='k=v ...'           (scsi_debug) further module parameters
# The checks set the scsi_debug error knobs (opts, every_nth, medium_error_start/count) at run
# time and put them back. What each fault is expected to do is in tests/vm/README.md.
scenario_checks=faults.d
scenario_monitor=yes

# The maker's SATA line (serial-number rule, as sata-maker of basic.sh). Reads of LBA 0 fail:
# the scan's wake-up READ DMA of every ATA drive meets an error, the kernel's partition scan too.
# A discard covering sector 1000448 fails, so a TRIM of a range holding it fails.
drive sata  sata-bad model='QKS0480H1 SATA SSD' serial=BTQJ246813579ABKGN fw=QKF10A3 \
            size=480103981056 pbs=4096 discard=unmap inject='read@0 discard@1000448' \
            maker=yes maker_by=serial maker_product='Olvast SLC' maker_marketing='Vexel SSD Q0'
drive sata  sata-good model='NORTHWIND SSD 240GB' serial=NWXY00000000005678 fw=NW01.2 size=240057409536 maker=no
# The maker's NVMe namespace (serial-number rule, "Plavind" as nvme-vx-serial of many.sh): a
# deallocate covering sector 1000448 fails, and so does the zeroing of sector 9000000 (past the
# first 4 GiB) that a Format NVM makes, so a format fails.
drive nvme  nvme-bad serial=NVJZ00000000000077 size=8589934592 lbs=512 discard=unmap \
            inject='discard@1000448 write-zeroes@9000000' \
            maker=yes maker_by=serial maker_product=Plavind maker_marketing='Vexel SSD Q2 Series'
# Pulled out while the tool scans: an NVMe controller (PCI hot removal) and a virtio-scsi disk.
drive nvme  nvme-gone serial=NVQEMU000000GONE size=1073741824 lbs=512 maker=no
drive scsi  scsi-good vendor=NORTHWND product='NW-SAS 0480' serial=NWS0480000007 fw=N100 size=480103981056 maker=no
drive scsi  scsi-gone vendor=NORTHWND product='NW-SAS 0240' serial=NWS0240000009 fw=N100 size=240057409536 maker=no unplug=yes
# One scsi_debug disk whose error knobs the checks turn: logical block provisioning on, so UNMAP
# is carried out.
drive scsi_debug sdebug count=1 vendor=SDBGFALT product='SDBG FAULT' fw=F001 size_mb=64 lbs=512 maker=no \
            params='lbpu=1 lbprz=1'
