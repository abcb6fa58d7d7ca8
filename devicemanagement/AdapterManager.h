#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <boost/property_tree/ptree_fwd.hpp>

#include "devicemanagement/DiscoveryFileSystem.h"

class TextTable;

namespace DeviceManagement
{

class Adapter;
class Adapter_Generic_Linux;
class Device;
class DeviceChanges;
class DeviceCollection;
class DeviceOptions;

// The root of device discovery. It owns every adapter (the generic Linux adapter apart from the
// others), its own copy of the scan options and the device collection. Scan turns the machine's
// hardware into the numbered list of identified devices every later step works on; the front end
// reads it through GetDeviceCollection. Device pointers in the collection stay valid until the
// next scan or the manager's destruction.
class AdapterManager
{
public:
    // Each adds the adapters of one class to the list, which owns them. The scan calls them in
    // the order NVMe, LSI, Tarn, each only when its option flag is set.
    struct AdapterFinders
    {
        std::function<void(std::vector<Adapter*>&)> nvme;
        // Receives a copy of the held options, made for this one call.
        std::function<void(std::vector<Adapter*>&, DeviceOptions&)> lsi;
        std::function<void(std::vector<Adapter*>&)> tarn;
    };

    // Default options, an empty collection and the generic adapter; scans nothing yet.
    AdapterManager();
    explicit AdapterManager(const DeviceOptions& options);
    // The same, reading the machine through `fileSystem` (a prepared tree on test rigs).
    AdapterManager(const DeviceOptions& options, const DiscoveryFileSystem& fileSystem);
    // Deletes the options, the collection, the generic adapter and every other adapter, each
    // with its devices.
    ~AdapterManager();
    AdapterManager(const AdapterManager&) = delete;
    AdapterManager& operator=(const AdapterManager&) = delete;

    // Keeps a copy of the options, then scans with them: the front end's entry to discovery.
    void Scan(const DeviceOptions& options);
    // Scans with the options held: makes the enabled adapters and reconciles them with those of
    // an earlier scan (by identifier), lets every adapter scan (the generic one first), gathers,
    // identifies and checks the devices, pairs the units of a two-unit product and hands the list
    // to the collection, which numbers it. Reports nothing; a machine without drives gives an
    // empty collection.
    void Scan();

    // Replaces the held options by a copy and gives the collection its own copy.
    void SetOptions(const DeviceOptions& options);
    DeviceOptions* GetOptions() const { return options_; }
    DeviceCollection* GetDeviceCollection() const { return collection_; }
    Adapter_Generic_Linux* GetGenericAdapter() const { return generic_; }
    // Every adapter but the generic one, in scan order; the manager keeps ownership.
    const std::vector<Adapter*>& GetAdapters() const { return adapters_; }
    const DiscoveryFileSystem& GetFileSystem() const { return fileSystem_; }

    // The adapter classes' discovery functions; tests and rigs put their own in.
    const AdapterFinders& GetAdapterFinders() const { return finders_; }
    void SetAdapterFinders(const AdapterFinders& finders) { finders_ = finders; }
    // The discovery this build uses for each class on this manager's tree.
    AdapterFinders DefaultAdapterFinders() const;

    // Asks the operating system to rescan after an adapter reset; nothing to do here: 0.
    static int32_t RescanSystemDevices();

    // ---- Not used by the command line ----

    // Header "Adapter", "Model", "Serial", "Firmware", then the rows of the generic adapter's
    // table and of each adapter's, an empty row between two adapters. The caller owns it.
    TextTable* GetInformationTable() const;
    std::string ToText(bool indent = false, bool boxed = true) const;
    bool WriteText(const std::string& path, bool indent, bool append = false, bool boxed = true) const;
    std::string ToDelimitedText(const std::string& separator = ",", bool includeHeaders = true) const;
    bool WriteDelimited(const std::string& path, const std::string& separator = ",", bool append = false,
                        bool includeHeaders = true) const;
    // Adds "adapters" with every adapter's "adapter" node (the generic one first).
    void WriteTo(boost::property_tree::ptree& tree) const;
    // The adapter named by "identifier" (or "adapter.identifier"), else the first device whose
    // serial number is "serial" (or "drive.serial"); null when neither is given or nothing
    // matches.
    Device* FindDevice(const boost::property_tree::ptree& tree) const;
    // Scans again and records which devices and partitions came and went since the last scan.
    void Rescan(const DeviceOptions& options, DeviceChanges& changes);

private:
    void Construct(const DeviceOptions& options);
    void Reconcile(std::vector<Adapter*>& fresh);
    void IdentifyAndCheck(std::vector<Device*>& devices) const;
    static void PairUnits(std::vector<Device*>& devices);
    // The generic adapter, then the others.
    std::vector<Adapter*> AllAdapters() const;

    std::vector<Adapter*> adapters_;
    DeviceOptions* options_ = nullptr;
    DeviceCollection* collection_ = nullptr;
    Adapter_Generic_Linux* generic_ = nullptr;
    DiscoveryFileSystem fileSystem_;
    AdapterFinders finders_;
};

} // namespace DeviceManagement

// Callers outside the device layer name the manager without its namespace.
using DeviceManagement::AdapterManager;
