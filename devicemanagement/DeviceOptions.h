#pragma once

#include <string>
#include <vector>

namespace DeviceManagement
{

// The switches that decide what a device scan looks for and how scanned devices are listed.
// A plain value: every owner (front end, adapter manager, device collection, each device) keeps
// its own copy, and the fields are read directly.
class DeviceOptions
{
public:
    // Every field at its default below.
    DeviceOptions();
    DeviceOptions(const DeviceOptions& other) = default;
    DeviceOptions& operator=(const DeviceOptions& other) = default;
    ~DeviceOptions();

    // A new heap copy of every field; the caller owns it.
    DeviceOptions* Clone() const;

    // Identify every gathered device during the scan (and record its Opal state).
    bool IdentifyDevices = false;
    // Gather each drive's member drives after it and leave the volume lists out; clear lists the
    // volume lists after the drive lists instead.
    bool ListMemberDrives = false;
    // A rescan replaces an adapter's device list; clear merges the new result into the kept list.
    bool ReplaceDriveLists = true;
    bool SpareFlag1 = false;
    // The device collection keeps only the maker's devices.
    bool MakerDrivesOnly = false;
    std::string FirstText;
    // Look for logical drives and the operating-system partition; partition rows in the tables.
    bool ScanPartitions = false;
    // Keep SCSI generic devices attached through USB.
    bool ScanUsbDrives = false;
    bool SpareFlag2 = true;
    // Create the NVMe controller adapters.
    bool ScanNVMeAdapters = true;
    // Gather the generic adapter's devices before every other adapter's (not at all when clear).
    bool GenericDrivesFirst = true;
    // Create the LSI adapters.
    bool ScanLsiAdapters = false;
    bool SpareFlag3 = false;
    bool SpareFlag4 = false;
    // Create the Tarn adapter.
    bool ScanTarnAdapters = false;
    bool SpareFlag5 = true;
    // When not empty, only devices whose Product equals an entry (or that failed with a driver
    // communication error) are listed.
    std::vector<std::string> IncludedProducts;
    // When not empty (and IncludedProducts is), devices whose Product contains an entry are left out.
    std::vector<std::string> ExcludedProducts;
    // Candidate paths of the LSI adapter library, tried in order.
    std::vector<std::string> LsiLibraryPaths;
    std::string LastText;
};

} // namespace DeviceManagement

// Callers outside the device layer name the record without its namespace.
using DeviceManagement::DeviceOptions;
