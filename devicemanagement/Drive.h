#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "devicemanagement/Device.h"

namespace DeviceManagement
{

// An optional record a drive may carry; nothing creates one, a refresh copies it.
struct DriveExtraRecord
{
    int32_t Values[5] = {0, 0, 0, 0, 0};
    std::string Text;
    int32_t Last = 0;
};

// The device class of every storage drive the scan finds (SCSI generic nodes, NVMe namespaces,
// and through Drive_LSI the physical drives behind LSI controllers). Adds the member drives (the
// physical drives of a RAID volume or the partner units of a paired product, owned clones), the
// refresh that lets an adapter keep a drive across scans, the drive-list table and the "drive"
// property-tree node.
class Drive : public Device
{
public:
    // Default options, kind Drive, no members, no extra record.
    Drive();
    // The same with a copy of the given options (discovery passes the scan's options).
    explicit Drive(const DeviceOptions& options);
    // Deletes the extra record and every member, then the Device part.
    ~Drive() override;

    // ---- Device slots ----

    // A RAID member is tested with IDENTIFY DEVICE through its "ATA" set (false without one);
    // any other drive with its command path's own test.
    bool TestDevice() override;
    // A new drive with a copy of this drive's options, refreshed from this drive (UpdateFrom).
    Drive* Clone() const override;
    // The rows of the drive list; the layout follows this drive's ScanPartitions option.
    TextTable* GetInformationTable() const override;
    // Adds a "drive" child to the tree.
    void WriteTo(boost::property_tree::ptree& tree) const override;

    // ---- Drive slots ----

    // Replaces the members by clones of the other's, copies its extra record (when it has one)
    // and kind, then CopyFrom (attributes, parent, options, path clone, command-set clones,
    // partition copies).
    virtual void UpdateFrom(const Drive& other);
    virtual Drive* AsDrive();
    // Does nothing.
    virtual void ReservedOperation();

    // ---- Members and extra record ----

    // The drive keeps ownership of the members.
    std::vector<Device*>* GetMemberDrives() { return &members_; }
    const std::vector<Device*>* GetMemberDrives() const { return &members_; }
    const DriveExtraRecord* GetExtraRecord() const { return extra_; }
    // Deletes the current record and stores a copy of the given one (null leaves none).
    void SetExtraRecord(const DriveExtraRecord* record);

    // ---- Checks features make ----

    // Bit 5 (DF) of the ATA status of the last command on the device's path; false without a
    // device or a path. Works on any device.
    static bool GetDeviceFault(const Device* device);
    bool GetDeviceFault() const { return GetDeviceFault(this); }

    // Before a destructive operation. Works on any device:
    //   4   the device does not answer its test (also for a null device);
    //   13  the operating system shows partitions on the drive;
    //   14  it shows none;
    //   128 it cannot tell (unknown node, unreadable sysfs).
    // Only 14 means "no partitions": callers refuse on every other result.
    static int32_t CheckPartitions(Device* device);
    int32_t CheckPartitions() { return CheckPartitions(this); }

private:
    void DeleteMembers();

    DriveExtraRecord* extra_ = nullptr;
    std::vector<Device*> members_;
};

} // namespace DeviceManagement
