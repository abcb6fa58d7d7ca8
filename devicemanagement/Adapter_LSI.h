#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "devicemanagement/Adapter.h"
#include "devicemanagement/LsiLibraryCommand.h"

namespace DeviceManagement
{

class Drive_LSI;

// One LSI RAID controller that the LSI adapter library reports. It lists the controller's
// physical drives as Drive_LSI objects, maps the controller's logical volumes onto the
// operating-system drives the generic adapter found, and marks RAID membership. Type "lsi";
// identifier = library path followed by the controller index.
//
// Every reply of the library is read within its buffer: counts larger than the room the buffer
// has are cut to that room. The physical drive map points only at drives this adapter's lists
// hold: it is rebuilt at the end of every scan.
class Adapter_LSI : public Adapter
{
public:
    // The library's file name, tried beside the executable before the configured paths.
    static constexpr const char* LibraryFileName = "libLSI.AdapterAPI.so.4.02";

    // Binds the library (LoadDll); handle and entry point stay null when that fails.
    Adapter_LSI(const std::string& libraryPath, int32_t controllerIndex);
    // Gives the library use back; the Adapter part deletes the drives.
    ~Adapter_LSI() override;

    // ---- Device and Adapter slots ----

    // A new adapter on the same library and controller, without drives.
    Adapter_LSI* Clone() const override;
    std::string GetIdentifier() const override;
    // Physical drives into the drive list; with GenericDrivesFirst, the members of logical
    // volumes matched to the generic adapter's drives into the volume list. `manager` is unused.
    void ScanDrives(const DeviceOptions& options, Adapter* genericAdapter, AdapterManager* manager) override;
    int32_t ResetAdapter() override;

    // ---- LSI slots ----

    virtual Adapter_LSI* CreateAdapter(const std::string& libraryPath, int32_t controllerIndex) const;
    virtual Drive_LSI* CreateDrive(const DeviceOptions& options, const std::string& libraryPath,
                                   int32_t controllerIndex, uint32_t physicalDeviceId) const;
    virtual std::string GetVendorName() const;
    // The text appended to the controller-list request; empty here.
    virtual std::string GetControllerQueryText() const;

    // ---- Discovery ----

    // Appends one adapter per controller of the first trusted library: the file beside the
    // executable, then the options' LsiLibraryPaths, in order. A candidate must be an absolute
    // path to a sealed library that neither group nor others may write (nor its folder). The
    // options are not changed.
    static void FindAdapters(std::vector<Adapter*>& adapters, const DeviceOptions& options);
    // The same with the executable's folder given (ending in "/"; "" for none).
    static void FindAdapters(std::vector<Adapter*>& adapters, const DeviceOptions& options,
                             const std::string& executableDirectory);
    // Asks the library for its controllers and appends CreateAdapter for each, in reply order.
    void EnumerateControllers(std::vector<Adapter*>& adapters);

    // ---- Scan steps ----

    // The physical drives that answer, identified, parented and entered in the map.
    void FindPhysical(std::vector<Device*>& physical, const DeviceOptions& options);
    // Matches logical volumes to the generic drives and moves the volume members from
    // `physical` to `members`. `genericDevices` must not be used afterwards: the generic drives'
    // old member devices are deleted.
    void FindLogical(std::vector<Device*>& physical, std::vector<Device*>& members,
                     const std::vector<Device*>& genericDevices);
    // The 6152-byte physical-drive list reply; false when the request failed.
    bool GetPhysicalList(std::vector<uint8_t>& reply);
    // Logical drive id -> its physical drives found on this controller (marked RAIDMember).
    std::map<int32_t, std::vector<Drive_LSI*>> GetLogicalPhysicalMapping(const std::vector<uint8_t>& logicalIds);
    // Logical drive id -> SCSI generic index of the operating-system disk of that volume.
    std::map<int32_t, int32_t> GetLogicalOSPhysicalMapping();
    // The SCSI generic index of the disk named in one entry of the 9220-byte map reply, or -1.
    // The name must be a plain kernel disk name (sda, sdab, nvme0n1, optionally after "/dev/");
    // it is only used to read /sys/class/block/<name>/device/scsi_generic.
    static int32_t GetOsDriveNumber(const std::vector<uint8_t>& mapReply, int32_t entryIndex);
    // SCSI generic index -> the generic drives on that node; each such drive's member list is
    // emptied (its members deleted).
    static std::map<int32_t, std::vector<Device*>> MapGenericDrivesBySgIndex(const std::vector<Device*>& generic);
    // Whether a disk name reported by the library is one this program uses in a sysfs path.
    static bool IsPlainDiskName(const std::string& name);

    // ---- Accessors ----

    int32_t GetControllerIndex() const { return controllerIndex_; }
    const std::string& GetLibraryPath() const { return libraryPath_; }
    void* GetLibraryHandle() const { return libraryHandle_; }
    LsiEntryPoint GetEntryPoint() const { return entry_; }
    // Physical device id -> drive of this adapter's lists (borrowed).
    const std::map<int32_t, Drive_LSI*>& GetPhysicalDriveMap() const { return physicalMap_; }

    // Reply sizes and the room each has.
    static constexpr uint32_t ControllerListSize = 68;
    static constexpr uint32_t MaxControllers = 16;
    static constexpr uint32_t PhysicalListSize = 6152;
    static constexpr uint32_t MaxPhysicalEntries = 256;
    static constexpr uint32_t LogicalListSize = 1032;
    static constexpr uint32_t MaxLogicalEntries = 64;
    static constexpr uint32_t LogicalMembersSize = 516;
    static constexpr uint32_t MaxMembers = 256;
    static constexpr uint32_t LogicalOsMapSize = 9220;
    static constexpr uint32_t MaxOsMapEntries = 256;

protected:
    // One library request (controller 0 for library-wide ones) on a buffer its caller made
    // zero-filled. Fails (-1) without a call when the adapter is unbound.
    int32_t SendRequest(uint32_t controller, uint8_t commandClass, uint8_t commandCode, std::vector<uint8_t>& buffer,
                        uint8_t logicalDrive = 0) const;

private:
    bool ReadLogicalList(std::vector<uint8_t>& reply);
    bool ReadLogicalMembers(const std::vector<uint8_t>& logicalIds, std::vector<std::vector<uint8_t>>& records);
    bool ReadLogicalOSMap(std::vector<uint8_t>& reply);
    void RebuildPhysicalDriveMap();

    int32_t controllerIndex_ = 0;
    std::string libraryPath_;
    void* libraryHandle_ = nullptr;
    LsiEntryPoint entry_ = nullptr;
    std::map<int32_t, Drive_LSI*> physicalMap_;
};

} // namespace DeviceManagement
