# shellcheck shell=bash
# Twenty-three drives, for the benchmark and for listing many drives at once: five SATA drives
# (one a spare that checks may destroy), ten SCSI disks, three emulated NVMe controllers, one
# NVMe-over-TCP controller and a group of four scsi_debug disks. The keys are those of basic.sh.
#
# Product identification:
#   sata-vx-model  "VEXEL QDA0480A1": the made-up example row of the model table (family
#                  "Hoskar") where the table ships it, else the maker-name fallback; maker either
#                  way. Its serial number is 14 characters, so the serial-number rule stays out.
#                  Its marketing text is that row's "Vexel SSD Alder Series" or the fallback's
#                  "Vexel SSD": either is accepted ("|" separates alternatives).
#   sata-vx-serial serial number with family code "KQ" at characters 2-3 (18 characters): the
#                  serial-number rule makes it the maker's "Kastrin", "Vexel SSD R2 Series".
#   sata-short     family code "QJ" but 17 characters: not recognised.
#   sata-lower     family code "qj" in lower case, 18 characters: not recognised (the code is
#                  compared case-sensitively).
#   sata-spare     another maker's 16-character serial number: not recognised.
#   nvme-tcp       maker name in the model, no rule: fallback, "Vexel SSD".
#   nvme-vx-serial an emulated NVMe controller with family code "JZ" at characters 2-3 of an
#                  18-character serial number: the serial-number rule makes it the maker's
#                  "Plavind", "Vexel SSD Q2 Series". It is the maker's NVMe drive that keeps the
#                  Temperature Threshold feature (the kernel's NVMe/TCP target refuses feature 4),
#                  so "-set_temp_threshold" can be read back with nvme-cli. It is also the
#                  drive the destructive options are carried out on (check 96, which runs
#                  last): in a subsystem of its own, "vxsub", with a second namespace of 1 GiB
#                  allocated but detached, so namespace 2 can be attached and detached.
#   all others     not recognised.
# discard=unmap on sata-vx-model: the maintenance check trims it and reads the range back as zeros.
drive sata sata-vx-model  model='VEXEL QDA0480A1' serial=QDA48000000101 fw=QDV10100 size=480103981056 discard=unmap maker=yes \
           maker_marketing='Vexel SSD Alder Series|Vexel SSD'
drive sata sata-vx-serial model='QKS0960H1 SATA SSD' serial=BTKQ9876543210XYZA fw=QKF10B1 size=960197124096 pbs=4096 \
           maker=yes maker_by=serial maker_product=Kastrin maker_marketing='Vexel SSD R2 Series'
drive sata sata-short     model='NORTHWIND SSD 480GB' serial=BTQJ12345678ABKGN fw=NW02.0 size=480103981056 maker=no
drive sata sata-lower     model='NORTHWIND SSD 960GB' serial=btqj123456789abkgn fw=NW02.1 size=960197124096 maker=no
# A disk no check reads or keeps data on (spare=yes: checks may destroy it): with the maker's
# SATA drive it makes the two-device btrfs of 94b-btrfs-member. It takes the next AHCI port, so
# every other drive keeps its port.
drive sata sata-spare     model='NORTHWIND SSD 480GB' serial=NWSPARE000000002 fw=NW01.2 size=480103981056 maker=no spare=yes
# The last SCSI disk carries a partition table (ext4, then vfat) for the partition check.
for i in 0 1 2 3 4 5 6 7 8 9; do
  parts=(); [ "$i" = 9 ] && parts=("parts=ext4:48M vfat:40M")
  drive scsi "scsi-$i" vendor=NORTHWND product="NW-SAS 0${i}40" serial="NWS0${i}400000${i}$i" fw="N10$i" \
        size=$(( (i + 1) * 68719476736 )) lbs="$([ $((i % 3)) -eq 2 ] && echo 4096 || echo 512)" maker=no "${parts[@]}"
done
unset parts
drive nvme nvme-a serial=NVQEMU0000000A size=800166076416 lbs=512 maker=no
drive nvme nvme-b serial=NVQEMU0000000B size=1600321314816 lbs=4096 maker=no
drive nvme nvme-vx-serial serial=NVJZ00000000000042 size=400088457216 lbs=512 subsys=vxsub namespaces=2:1073741824:detached \
           maker=yes maker_by=serial maker_product=Plavind maker_marketing='Vexel SSD Q2 Series'
drive nvmet nvme-tcp model='VEXEL QNV7680T1 NVMe SSD' serial=VXT7680000000002 size=7681501126656 lbs=4096 \
           maker=yes maker_by=model-fallback maker_marketing='Vexel SSD'
drive scsi_debug sdebug count=4 vendor=SDBGVEND product='SDBG DISK' fw=R123 size_mb=64 lbs=512 maker=no
