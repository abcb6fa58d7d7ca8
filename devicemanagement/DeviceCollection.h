#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <boost/property_tree/ptree_fwd.hpp>

class Attribute;
class TextTable;

namespace XmlMessaging
{
class Message;
}

namespace DeviceManagement
{

class Device;
class DeviceOptions;
class DeviceSelection;

// How the front end names a drive: the selector options and what they look up.
enum class DriveSelector
{
    Index,     // "-drive_index": the Index attribute
    Serial,    // "-drive_serial": SerialNumber, letter case ignored
    Path,      // "-drive_path": DevicePath, letter case ignored
    Partition, // "-drive_letter": a partition path, exact
    PnpString, // "-drive_id": a drive's PNPString after normalisation
};

// The numbered list of the devices the last scan found. The adapter manager owns it and refills
// it once per scan; it filters the scanned devices by its options, numbers them with the Index
// attribute (0, 1, ... in scan order) and keeps borrowed pointers: the devices stay owned by
// their adapters and are valid until the next scan.
//
// A lookup returns null when nothing matches; the front end turns that into the status of the
// selector (Status::DriveIndexNotFound and its siblings), and Lookup does both at once.
class DeviceCollection
{
public:
    // An empty collection with a copy of the options.
    explicit DeviceCollection(const DeviceOptions& options);
    // Deletes the options copy; the devices are not touched.
    ~DeviceCollection();
    DeviceCollection(const DeviceCollection&) = delete;
    DeviceCollection& operator=(const DeviceCollection&) = delete;

    // Replaces the options copy.
    void SetOptions(const DeviceOptions& options);
    const DeviceOptions& GetOptions() const { return *options_; }

    // Rebuilds the collection from the scan's list: the devices that pass the product filter, in
    // list order, each given Index = its position.
    void SetDevices(const std::vector<Device*>& devices);
    // Appends every device, in index order, to `out`.
    void GetDevices(std::vector<Device*>& out) const;
    const std::vector<Device*>& GetDeviceList() const { return devices_; }
    size_t GetCount() const { return devices_.size(); }

    // ---- Lookups (borrowed pointer or null) ----

    // The first device whose Index equals the number.
    Device* FindByIndex(int32_t index) const;
    // The index as the user typed it: an optional sign and decimal digits only, within the
    // 32-bit range. Anything else ("", "abc", "1x", "4294967296") selects nothing, so a typing
    // error never falls back to device 0.
    Device* FindByIndexText(const std::string& text) const;
    static bool ParseIndex(const std::string& text, int32_t& index);
    // The one device with a partition of exactly this path; null when none or several have it.
    Device* FindByPartition(const std::string& path) const;
    // The first device whose SerialNumber equals the text, letter case ignored. An empty text
    // selects nothing (it would pick a device that reported no serial number).
    Device* FindBySerialNumber(const std::string& serial) const;
    // The first device whose DevicePath equals the text, letter case ignored; "" selects nothing.
    Device* FindByDevicePath(const std::string& path) const;
    // The first drive whose PNPString equals the normalised text (a device-interface path:
    // "\\?\" dropped, "#" turned into "\", cut before the "{", upper case).
    Device* FindByPnpString(const std::string& text) const;
    static std::string NormalisePnpString(const std::string& text, bool& usable);
    // Never: no CSMI on this platform.
    Device* FindByCsmiAddress(int32_t port, int32_t target) const;
    Device* FindDriveByIndex(int32_t index) const;
    bool HasDriveWithIndex(int32_t index) const;
    // The first device with that serial number (letter case ignored) when it has a partition of
    // exactly that path; later devices with the same serial number are not looked at.
    Device* FindBySerialAndPartition(const std::string& partition, const std::string& serial) const;

    // The lookup of the selector; 0 and the device, or the selector's status and null.
    int32_t Lookup(DriveSelector selector, const std::string& value, Device*& device) const;
    static int32_t NotFoundStatus(DriveSelector selector);

    // ---- Device table and drive list ----

    // The rows of every device's information table, in index order, under the header "Index",
    // "Model", "Serial", "Firmware", "Device Path" (with ScanPartitions: "Index" and three empty
    // cells, and two blank rows between devices). The caller owns it.
    TextTable* BuildDeviceTable() const;
    // Writes the table with its header rows, cells joined with the separator (a cell holding it
    // is quoted), replacing or appending to the file. False when the file cannot be opened or
    // written.
    bool WriteDeviceTable(const std::string& path, const std::string& separator, bool append) const;
    bool WriteDeviceTable(const std::string& path, const std::string& separator) const;
    bool WriteDelimited(const std::string& path, const std::string& separator, bool append,
                        bool includeHeaders) const;
    std::string ToDelimitedText(const std::string& separator, bool includeHeaders) const;
    std::string ToDelimitedText(const std::string& separator) const;
    std::string ToDelimitedText(bool includeHeaders) const;
    std::string ToDelimitedText() const;
    std::string ToText(bool indent, bool boxed) const;
    std::string ToText(bool indent) const;
    std::string ToText() const;
    bool WriteText(const std::string& path, bool indent, bool append, bool boxed) const;
    bool WriteText(const std::string& path, bool indent, bool append) const;
    bool WriteText(const std::string& path, bool indent) const;

    // ---- Export and selection (message front ends) ----

    // Adds "drives" holding the node of every drive and Tarn device.
    void WriteTo(boost::property_tree::ptree& tree) const;
    // Fills the selection from the request's subjects (device subjects by serial number or index,
    // partition subjects by identifier); without any device subject every device is selected.
    void SelectDevices(DeviceSelection& selection, const XmlMessaging::Message* request) const;

private:
    bool Passes(const Device& device, const DeviceOptions& options) const;
    // The first device whose text attribute `key` equals `text` but for case; null for "".
    Device* FindByTextNoCase(const Attribute& key, const std::string& text) const;

    std::vector<Device*> devices_;
    DeviceOptions* options_ = nullptr;
};

} // namespace DeviceManagement

// Callers outside the device layer name the collection without its namespace.
using DeviceManagement::DeviceCollection;
using DeviceManagement::DriveSelector;
