#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "devicemanagement/Device.h"

namespace DeviceManagement
{

class AdapterManager;

// The abstract base of every adapter: the device that finds drives and owns them. It keeps a
// type text ("unknown" until a subclass sets "generic", "nvme", "lsi" or "Tarn") and two owned
// device lists: the drives it found and the devices that belong to a RAID volume. The device
// collection, the front end and the features only borrow these devices, until the next scan of
// this adapter.
class Adapter : public Device
{
public:
    // Default options, type "unknown", kind Adapter, both lists empty, SCSIPortNumber = -1.
    Adapter();
    // Deletes every device of the drive list, then of the volume list.
    ~Adapter() override;

    // ---- Device slots shared by every adapter ----

    // Header rows ("", "Drive") and ("Type", "Model", "Serial", "Firmware"), one data row per
    // drive (the type on the first only), or one row holding the type when the list is empty.
    TextTable* GetInformationTable() const override;
    // Adds an "adapter" child with "type", "identifier" and the drive nodes under "drives".
    void WriteTo(boost::property_tree::ptree& tree) const override;

    // ---- Adapter slots ----

    // Unique to one adapter instance: the key a later scan recognises it by.
    virtual std::string GetIdentifier() const = 0;
    // Finds this adapter's drives and stores them with AddDrives.
    virtual void ScanDrives(const DeviceOptions& options, Adapter* genericAdapter, AdapterManager* manager) = 0;
    // Every adapter of this system does nothing and returns 0 (Status::Success).
    virtual int32_t ResetAdapter() = 0;

    // ---- Shared operations ----

    std::string GetType() const { return type_; }

    // Merges a fresh scan result into `target` (one of this adapter's lists). The new devices
    // are sorted by DriveOrder. With ReplaceDriveLists the target's devices are deleted and the
    // new ones take their place; otherwise every kept entry matched by a new drive (IsSameDrive)
    // is refreshed from it, unmatched entries are deleted, and unmatched new drives that pass
    // TestDevice are appended (the rest deleted). `newDevices` is emptied: every device in it
    // ends owned by the target or deleted.
    void AddDrives(std::vector<Device*>& newDevices, std::vector<Device*>& target, const DeviceOptions& options);
    // Appends borrowed pointers: each drive followed by its members (takeVolumes false), or the
    // drive list followed by the volume list (takeVolumes true).
    void CollectDrives(std::vector<Device*>& out, bool takeVolumes = false) const;
    // Deletes one device of the drive list and removes it; a pointer not in the list does nothing.
    void RemoveDevice(Device* device);
    // Deletes every device of the list and empties it.
    static void ClearDevices(std::vector<Device*>& list);
    // Both drives (kind Drive) with equal ModelNumber and SerialNumber texts.
    static bool IsSameDrive(const Device* a, const Device* b);
    // Non-RAID members first, then DevicePath in byte order.
    static bool DriveOrder(const Device* a, const Device* b);

    std::vector<Device*>& GetDriveList() { return drives_; }
    const std::vector<Device*>& GetDriveList() const { return drives_; }
    std::vector<Device*>& GetVolumeList() { return volumes_; }
    const std::vector<Device*>& GetVolumeList() const { return volumes_; }

protected:
    void SetType(const std::string& type) { type_ = type; }

    std::string type_;
    std::vector<Device*> drives_;
    std::vector<Device*> volumes_;
};

} // namespace DeviceManagement
