# shellcheck shell=bash
# The first scenario: one drive of each kind the rig can emulate.
#
#   drive KIND ID key=value ...
#
# KIND: sata (AHCI port), cdrom (AHCI port, no medium), scsi (virtio-scsi disk), nvme (emulated
# PCIe controller), nvmet (the guest kernel's NVMe target over TCP on loopback), scsi_debug (a
# group of the kernel's simulated SCSI disks). Identity keys: model, serial, fw, vendor and
# product (SCSI INQUIRY), size (bytes), lbs and pbs (logical and physical sector size); parts
# (sata and scsi): an MBR partition table with one partition per "fs:sizeM" (vfat or ext4),
# made on the host (check 85-partitions probes them); subsys (nvme): the controller's own NVMe
# subsystem, where the emulator attaches and detaches namespaces, and namespaces (with subsys):
# more namespaces as "nsid:size[:detached]", a detached one allocated but not attached.
# spare=yes: a disk no check keeps data on, which checks may destroy (94b-btrfs-member).
# Limits the emulator sets: ATA model 40 characters, serial 20, firmware 8; SCSI vendor 8,
# product 16, revision 4. The emulated NVMe controller's model ("QEMU NVMe Ctrl") and firmware
# (the emulator's version) are fixed; the kernel target's firmware is the kernel release.
#
# Product identification, what each drive is chosen to exercise (key maker: recognised as the
# maker's or not; maker_by: which rule does it):
#   sata-maker  model without the maker's name, 18-character serial number whose characters 2-3
#               are "QJ" and character 15 is "K": the serial-number rule makes it the maker's
#               "Olvast SLC", marketing text "Vexel SSD Q0".
#   sata-other  18-character serial number too, but its family code "XY" is in no rule and the
#               model holds no maker name: not recognised.
#   nvme-tcp    model holding the maker's name "VEXEL" but listed in no model rule: the fallback
#               marks it the maker's with the marketing text "Vexel SSD" and no product family.
#   sata-galdrin family code "QZ" in an 18-character serial number: the maker's "Galdrin" (the
#               family rule gives no marketing text, so the list shows "Vexel SSD"), with
#               firmware revision "02L0" (characters 5 on of its firmware), older than the 02M0
#               the timed-workload measurement needs: the endurance analyzer refuses it with 114
#               before it sends anything.
#   scsi-disk, nvme-pcie, cd: other makers' identities, not recognised.
# discard=unmap on sata-maker: its TRIM punches holes in the sparse image, so the maintenance
# check can read a trimmed range back as zeros (the drive is above 128 GiB, so quillon sends the
# 48-bit DATA SET MANAGEMENT the emulator implements).
drive sata  sata-maker model='QKS0480H1 SATA SSD' serial=BTQJ123456789ABKGN fw=QKF10A3 \
            size=480103981056 pbs=4096 discard=unmap maker=yes maker_by=serial maker_product='Olvast SLC' maker_marketing='Vexel SSD Q0'
drive sata  sata-galdrin model='QZS0240H1 SATA SSD' serial=BTQZ987654321ABKGN fw=QZF002L0 size=240057409536 \
            maker=yes maker_by=serial maker_product=Galdrin maker_marketing='Vexel SSD'
drive sata  sata-other model='NORTHWIND SSD 240GB' serial=NWXY00000000001234 fw=NW01.2 size=240057409536 maker=no
# The SCSI disk carries a vfat and an ext4 partition: vfat is a module this kernel loads only
# when something mounts that type, so only a probe that reads the type from the partition finds it.
drive scsi  scsi-disk vendor=NORTHWND product='NW-SAS 0960' serial=NWS0960000042 fw=N100 size=960197124096 maker=no \
            parts='vfat:32M ext4:64M'

drive nvme  nvme-pcie serial=NVQEMU00000001 size=1600321314816 lbs=4096 maker=no
# A file-backed namespace of the kernel target takes its file's block size: 4096 on tmpfs.
drive nvmet nvme-tcp model='VEXEL QNV3840T1 NVMe SSD' serial=VXT3840000000001 size=3840755982336 lbs=4096 \
            maker=yes maker_by=model-fallback maker_marketing='Vexel SSD'
# A disk no check reads or keeps data on (spare=yes: checks may destroy it): with the maker's
# SATA drive it makes the two-device btrfs of 94b-btrfs-member. Another maker's identity with a
# 16-character serial number, so no rule recognises it. It comes just before the CD-ROM, which
# stays the last drive (one AHCI port further on); every other drive keeps its port.
drive sata  sata-spare model='NORTHWIND SSD 480GB' serial=NWSPARE000000001 fw=NW01.2 size=480103981056 maker=no spare=yes
drive cdrom cd model='NORTHWIND DVD-ROM DV8' serial=NWCD0001 fw=D1.0 maker=no
