/*
 * Discovery runs here as a pipeline. The finder functions produce adapters, Reconcile merges them
 * by identifier into the list kept from earlier scans, and each adapter then scans and hands its
 * devices into one vector. That vector loses its null entries before it is identified, numbered,
 * paired and passed to the collection, and the later steps depend on that order. Rescan wraps the
 * same pipeline: it clones the old device list first, because a scan may free the originals, then
 * compares the clones with the new list. The text and file outputs are all built from one
 * temporary information table.
 */
#include "devicemanagement/AdapterManager.h"

#include <algorithm>
#include <list>

#include <boost/property_tree/ptree.hpp>

#include "core/Logger.h"
#include "core/TaskPool.h"
#include "core/Status.h"
#include "core/StringConversions.h"
#include "core/TextCell.h"
#include "core/TextRow.h"
#include "core/TextTable.h"
#include "devicemanagement/Adapter.h"
#include "devicemanagement/Adapter_Generic_Linux.h"
#include "devicemanagement/Adapter_LSI.h"
#include "devicemanagement/Adapter_NVMe_Linux.h"
#include "devicemanagement/DevAttr.h"
#include "devicemanagement/DeviceChanges.h"
#include "devicemanagement/DeviceCollection.h"
#include "devicemanagement/DeviceOptions.h"
#include "devicemanagement/Drive.h"
#include "devicemanagement/OpalState.h"
#include "devicemanagement/Partition.h"
#include "devicemanagement/commands/CSType.h"
#include "devicemanagement/tarn/Adapter_Tarn.h"
#include "products/Products.h"

namespace DeviceManagement
{

namespace
{

constexpr const char* kFile = "AdapterManager";

// Copies one row into the table, cell by cell and keeping its kind, so a cell holding a
// separator stays one cell.
void CopyRow(TextTable& table, const TextRow& row)
{
    std::list<std::string> texts;
    for (auto cell = row.CellsBegin(); cell != row.CellsEnd(); ++cell)
        texts.push_back((*cell)->GetText());
    table.AddRowCells(texts, row.IsHeader(), row.IsSubheading());
}

// The comparison is exact and passes over null entries. Rescan relies on it to tell which
// partitions two states of the same drive share, so a partition whose path changed counts as one
// removed and one added.
bool HasPartitionPath(const Device& device, const std::string& path)
{
    for (const Partition* partition : device.GetPartitions())
    {
        if (partition != nullptr && partition->GetPath() == path)
            return true;
    }
    return false;
}

// An empty value counts as a missing one, so the fallback key is read in both cases. A dot in a
// property tree key steps into a child: "drive.serial" reads "serial" below "drive". The result is
// empty when neither key gives text.
std::string TreeText(const boost::property_tree::ptree& tree, const std::string& key, const std::string& fallbackKey)
{
    std::string text = tree.get<std::string>(key, "");
    if (text.empty())
        text = tree.get<std::string>(fallbackKey, "");
    return text;
}

} // namespace

AdapterManager::AdapterManager()
{
    Construct(DeviceOptions());
}

AdapterManager::AdapterManager(const DeviceOptions& options)
{
    Construct(options);
}

AdapterManager::AdapterManager(const DeviceOptions& options, const DiscoveryFileSystem& fileSystem)
    : fileSystem_(fileSystem)
{
    // The file system is already set by the initializer list. Construct needs that, since it
    // copies it into the generic adapter and into the default finders.
    Construct(options);
}

void AdapterManager::Construct(const DeviceOptions& options)
{
    // The collection must exist before SetOptions runs, because SetOptions passes the options on
    // to it. At this point options_ is still null from its member initializer, so the delete in
    // there does nothing.
    collection_ = new DeviceCollection(options);
    SetOptions(options);
    generic_ = new Adapter_Generic_Linux(fileSystem_);
    finders_ = DefaultAdapterFinders();
}

AdapterManager::~AdapterManager()
{
    delete options_;
    delete collection_;
    delete generic_;
    // The generic adapter is kept outside this list, which is why it has its own delete above.
    for (Adapter* adapter : adapters_)
        delete adapter;
}

AdapterManager::AdapterFinders AdapterManager::DefaultAdapterFinders() const
{
    AdapterFinders finders;
    // The lambda captures this local copy and not the member, which would capture the manager
    // itself. A finder copied out of the manager therefore does not depend on the manager's
    // lifetime.
    const DiscoveryFileSystem fileSystem = fileSystem_;
    finders.nvme = [fileSystem](std::vector<Adapter*>& list) { Adapter_NVMe_Linux::FindAdapters(list, fileSystem); };
    finders.lsi = [](std::vector<Adapter*>& list, DeviceOptions& options) {
        Adapter_LSI::FindAdapters(list, options);
    };
    finders.tarn = [](std::vector<Adapter*>& list) { Adapter_Tarn::FindAdapters(list); };
    return finders;
}

void AdapterManager::SetOptions(const DeviceOptions& options)
{
    // Cloning comes before the delete so that a caller may pass the held options themselves, as in
    // SetOptions(*GetOptions()). After the delete the parameter may refer to freed memory, so the
    // collection is given *options_ instead.
    DeviceOptions* copy = options.Clone();
    delete options_;
    options_ = copy;
    collection_->SetOptions(*options_);
}

int32_t AdapterManager::RescanSystemDevices()
{
    return 0;
}

void AdapterManager::Scan(const DeviceOptions& options)
{
    SetOptions(options);
    Scan();
}

// Takes over the adapters in `fresh` and leaves that vector empty. With A and B held and B and C
// found, A is deleted, the held B stays and the new B is deleted, and C is appended, giving B, C.
// Keeping the old object means pointers to a surviving adapter stay valid across scans. Entries
// must not be null.
void AdapterManager::Reconcile(std::vector<Adapter*>& fresh)
{
    auto reported = [&fresh](const std::string& identifier) {
        return std::any_of(fresh.begin(), fresh.end(),
                           [&identifier](const Adapter* adapter) { return adapter->GetIdentifier() == identifier; });
    };
    for (auto it = adapters_.begin(); it != adapters_.end();)
    {
        if (!reported((*it)->GetIdentifier()))
        {
            delete *it;
            // Erasing returns the next position, so the iterator advances only in the other
            // branch.
            it = adapters_.erase(it);
        }
        else
        {
            ++it;
        }
    }
    for (Adapter* adapter : fresh)
    {
        const std::string identifier = adapter->GetIdentifier();
        // The search covers the list as it grows, so of two new adapters with the same identifier
        // the first is kept and the second deleted.
        const bool known = std::any_of(adapters_.begin(), adapters_.end(), [&identifier](const Adapter* kept) {
            return kept->GetIdentifier() == identifier;
        });
        if (known)
            delete adapter;
        else
            adapters_.push_back(adapter);
    }
    fresh.clear();
}

// Expects a list without null entries. The vector itself keeps its size and order; only the
// devices in it gain attributes.
void AdapterManager::IdentifyAndCheck(std::vector<Device*>& devices) const
{
    // Each drive answers its identification on its own, so the drives are identified side by
    // side; what follows runs in scan order, each drive's identification records first, so the
    // collection and the log are those of a sequential scan.
    std::vector<std::vector<LogRecord>> identificationLogs;
    // With identification switched off the log list stays empty, which is why the loop below
    // compares the position with its size before releasing anything.
    if (options_->IdentifyDevices)
    {
        TaskPool::RunHoldingLogs(
            devices.size(),
            [&devices](size_t i) {
                // Each task works on its own device only, so the tasks need no lock among
                // themselves.
                devices[i]->Identify();
                devices[i]->GetAttributes()->Add(new Attribute(DevAttr::OpalState, OpalState::NoOpal));
            },
            identificationLogs);
    }
    for (size_t i = 0; i < devices.size(); ++i)
    {
        Device* device = devices[i];
        if (i < identificationLogs.size())
            Logger::Release(identificationLogs[i]);

        // A device that names a protocol but has no command set to speak it is marked with a
        // communication error. ATA is also satisfied by the SMARTPT command set. For example, a
        // device reporting ATA with only a SCSI command set gets NoAtaDriver, while a protocol
        // outside these three adds no error.
        const std::string protocol = device->GetStringAttribute(DevAttr::ProductProtocol);
        if (protocol == PROTOCOLS::ATA)
        {
            if (!device->HasCommandSet(CSType::ATA) && !device->HasCommandSet(CSType::SMARTPT))
                device->GetAttributes()->Add(new Attribute(DevAttr::DriverCommunicationError, Status::NoAtaDriver));
        }
        else if (protocol == PROTOCOLS::SCSI)
        {
            if (!device->HasCommandSet(CSType::SCSI))
                device->GetAttributes()->Add(new Attribute(DevAttr::DriverCommunicationError, Status::NoScsiDriver));
        }
        else if (protocol == PROTOCOLS::NVME)
        {
            if (!device->HasCommandSet(CSType::NVME))
                device->GetAttributes()->Add(new Attribute(DevAttr::DriverCommunicationError, Status::NoNvmeDriver));
        }

        // The position counts from zero. It is capped before the cast, so the conversion to 32
        // bits cannot overflow.
        const int32_t index = static_cast<int32_t>(std::min<size_t>(i, INT32_MAX));
        device->GetAttributes()->Add(new Attribute(DevAttr::Index, index));

        // A device's attribute records, a few dozen lines and no command among them, reach the
        // log as one block: one write instead of one a line.
        std::vector<LogRecord> records;
        {
            // The records must be taken while the hold still exists. The inner block then ends the
            // hold, so the release below happens outside it.
            Logger::LogHold hold;
            Logger::Log(kFile, __LINE__, "Scan", LogInfo, "Device " + ToDecimalString(i));
            for (const Attribute* attribute : *device->GetAttributes())
            {
                // Deferred attributes are left out before their text is asked for.
                if (attribute != nullptr && !attribute->IsDeferred())
                    Logger::Log(kFile, __LINE__, "Scan", LogInfo,
                                attribute->GetDisplayName() + " = " + attribute->ToText());
            }
            for (const Partition* partition : device->GetPartitions())
            {
                if (partition != nullptr)
                    Logger::Log(kFile, __LINE__, "Scan", LogInfo, "Partition: " + partition->GetPath());
            }
            records = hold.Take();
        }
        Logger::Release(records);
    }
}

// Links the units of a product whose serial numbers share the part before the first dash. A unit
// with serial "AB12-1" gives the prefix "AB12", so a device with serial "AB12-2" becomes one of
// its member drives. If both are this product, each lists the other. It reads the product and
// serial attributes, so it has to follow identification.
void AdapterManager::PairUnits(std::vector<Device*>& devices)
{
    for (size_t d = 0; d < devices.size(); ++d)
    {
        Device* device = devices[d];
        if (!EqualsNoCase(device->GetStringAttribute(DevAttr::Product), PRODUCTS::Merrowick_X8))
            continue;
        const std::string serial = device->GetStringAttribute(DevAttr::SerialNumber);
        const size_t dash = serial.find('-');
        if (dash == std::string::npos)
            continue;
        const std::string prefix = serial.substr(0, dash);
        // An empty prefix names no product: it would pair the unit with every device.
        if (prefix.empty())
            continue;
        auto* drive = dynamic_cast<Drive*>(device);
        if (drive == nullptr || device->GetDeviceKind() != DeviceKind::Drive)
            continue;
        for (size_t e = 0; e < devices.size(); ++e)
        {
            // The unit's own serial starts with its own prefix, so without this test it would
            // become its own member.
            if (e == d)
                continue;
            // The member list receives clones, so the devices in the scan list are not shared
            // between two places.
            if (StartsWith(devices[e]->GetStringAttribute(DevAttr::SerialNumber), prefix))
                drive->GetMemberDrives()->push_back(devices[e]->Clone());
        }
    }
}

void AdapterManager::Scan()
{
    const DeviceOptions& options = *options_;

    std::vector<Adapter*> fresh;
    // The second test covers a finder that was left unset: calling an empty std::function throws.
    if (options.ScanNVMeAdapters && finders_.nvme)
        finders_.nvme(fresh);
    if (options.ScanLsiAdapters && finders_.lsi)
    {
        // Discovery works on a copy: whatever it does to the library candidates, the held
        // options stay as the caller set them, scan after scan.
        DeviceOptions lsiOptions(options);
        finders_.lsi(fresh, lsiOptions);
    }
    if (options.ScanTarnAdapters && finders_.tarn)
        finders_.tarn(fresh);
    // Reconcile dereferences each entry, so nulls have to go first.
    fresh.erase(std::remove(fresh.begin(), fresh.end(), nullptr), fresh.end());
    Reconcile(fresh);

    const bool takeVolumes = !options.ListMemberDrives;
    std::vector<Device*> devices;
    // The generic adapter scans before the others because it is handed to them below, with its own
    // drives already found. It gets null in that place itself.
    generic_->ScanDrives(options, nullptr, this);
    for (Adapter* adapter : adapters_)
    {
        adapter->ScanDrives(options, generic_, this);
        adapter->CollectDrives(devices, takeVolumes);
    }
    // The generic adapter has scanned in either case; without this option its drives just stay out
    // of the list. Inserting at the front also decides the numbering: with two generic drives, the
    // first drive of the other adapters gets index 2.
    if (options.GenericDrivesFirst)
    {
        std::vector<Device*> generic;
        generic_->CollectDrives(generic, takeVolumes);
        devices.insert(devices.begin(), generic.begin(), generic.end());
    }
    // The steps below dereference each device without a check.
    devices.erase(std::remove(devices.begin(), devices.end(), nullptr), devices.end());

    IdentifyAndCheck(devices);
    PairUnits(devices);
    collection_->SetDevices(devices);
}

// ---- Not used by the command line ----

std::vector<Adapter*> AdapterManager::AllAdapters() const
{
    std::vector<Adapter*> all;
    all.push_back(generic_);
    all.insert(all.end(), adapters_.begin(), adapters_.end());
    return all;
}

TextTable* AdapterManager::GetInformationTable() const
{
    auto* table = new TextTable();
    table->AddHeaderRow(std::vector<std::string>{"Adapter", "Model", "Serial", "Firmware"});
    const std::vector<Adapter*> all = AllAdapters();
    for (size_t i = 0; i < all.size(); ++i)
    {
        TextTable* own = all[i]->GetInformationTable();
        if (own != nullptr)
        {
            // The rows are copied because the adapter's own table is deleted right after.
            for (const TextRow* row : own->GetRows(true))
                CopyRow(*table, *row);
            delete own;
        }
        // The separator depends on the position alone, so an adapter without a table still gets
        // one. Three adapters give two empty rows.
        if (i + 1 < all.size())
            table->AddRow("");
    }
    return table;
}

// This and the three output methods below build a new table on each call and delete it before
// returning, so they show the adapters as they are at that moment.
std::string AdapterManager::ToText(bool indent, bool boxed) const
{
    TextTable* table = GetInformationTable();
    const std::string text = table->ToText(indent, boxed);
    delete table;
    return text;
}

bool AdapterManager::WriteText(const std::string& path, bool indent, bool append, bool boxed) const
{
    TextTable* table = GetInformationTable();
    const bool written = table->WriteText(path, indent, append, boxed);
    delete table;
    return written;
}

std::string AdapterManager::ToDelimitedText(const std::string& separator, bool includeHeaders) const
{
    TextTable* table = GetInformationTable();
    const std::string text = table->ToDelimitedText(separator, includeHeaders);
    delete table;
    return text;
}

bool AdapterManager::WriteDelimited(const std::string& path, const std::string& separator, bool append,
                                   bool includeHeaders) const
{
    TextTable* table = GetInformationTable();
    const bool written = table->WriteDelimited(path, separator, append, includeHeaders);
    delete table;
    return written;
}

void AdapterManager::WriteTo(boost::property_tree::ptree& tree) const
{
    // add_child appends without looking for an existing node, so a second call on the same tree
    // adds a second "adapters" node.
    boost::property_tree::ptree& node = tree.add_child("adapters", boost::property_tree::ptree());
    for (const Adapter* adapter : AllAdapters())
        adapter->WriteTo(node);
}

// The identifier takes precedence: if one is given and matches nothing, the serial number is not
// tried. The search goes through the adapters and not the collection, so it also reaches generic
// drives that the scan left out of the list. The returned pointer still belongs to the manager.
Device* AdapterManager::FindDevice(const boost::property_tree::ptree& tree) const
{
    const std::string serial = TreeText(tree, "serial", "drive.serial");
    const std::string identifier = TreeText(tree, "identifier", "adapter.identifier");
    const std::vector<Adapter*> all = AllAdapters();
    if (!identifier.empty())
    {
        for (Adapter* adapter : all)
        {
            if (adapter->GetIdentifier() == identifier)
                return adapter;
        }
        return nullptr;
    }
    // Without this test an empty serial would match the first drive that has none.
    if (serial.empty())
        return nullptr;
    for (const Adapter* adapter : all)
    {
        std::vector<Device*> devices;
        adapter->CollectDrives(devices, false);
        for (Device* device : devices)
        {
            if (device != nullptr && device->GetStringAttribute(DevAttr::SerialNumber) == serial)
                return device;
        }
    }
    return nullptr;
}

void AdapterManager::Rescan(const DeviceOptions& options, DeviceChanges& changes)
{
    // These clones are the state before the scan. They belong to this method and are deleted at
    // its end.
    std::vector<Device*> previous;
    for (const Device* device : collection_->GetDeviceList())
        previous.push_back(device->Clone());

    Scan(options);
    const std::vector<Device*>& current = collection_->GetDeviceList();

    // Identity rests on the serial number, not on the path or index, which may change between
    // scans. A pair in which either side is not a plain drive is never the same.
    auto sameDrive = [](const Device* a, const Device* b) {
        return a->GetDeviceKind() == DeviceKind::Drive && b->GetDeviceKind() == DeviceKind::Drive &&
               a->GetStringAttribute(DevAttr::SerialNumber) == b->GetStringAttribute(DevAttr::SerialNumber);
    };
    // Returns clones of the partitions that `source` has and `other` lacks, judged by path. With
    // sda1 and sda2 in the source and sda1 in the other, it returns sda2. The two loops below call
    // it with the sides swapped, once for additions and once for removals.
    auto partitionsMissingFrom = [](const Device& source, const Device& other) {
        std::vector<Partition*> missing;
        for (const Partition* partition : source.GetPartitions())
        {
            if (partition != nullptr && !HasPartitionPath(other, partition->GetPath()))
                missing.push_back(partition->Clone());
        }
        return missing;
    };

    for (const Device* now : current)
    {
        const Device* before = nullptr;
        for (const Device* candidate : previous)
        {
            if (sameDrive(now, candidate))
            {
                before = candidate;
                break;
            }
        }
        if (before == nullptr)
        {
            // A new device is reported as a whole, so its partitions are not listed as added too.
            // The change record gets a clone because the collection's devices last only until the
            // next scan.
            changes.AddedDevices.push_back(now->Clone());
            continue;
        }
        std::vector<Partition*> added = partitionsMissingFrom(*now, *before);
        // The key is a fresh clone, so an entry has to be found by comparing devices, not by
        // looking up a pointer from the collection.
        if (!added.empty())
            changes.AddedPartitions[now->Clone()] = std::move(added);
    }

    // Missing drives are reported only if the current list holds nothing but drives. An empty list
    // passes this test too, so when the last drive disappears it is still reported as removed.
    const bool allDrives = std::all_of(current.begin(), current.end(), [](const Device* device) {
        return device->GetDeviceKind() == DeviceKind::Drive;
    });
    for (const Device* before : previous)
    {
        if (before->GetDeviceKind() != DeviceKind::Drive)
            continue;
        const Device* now = nullptr;
        for (const Device* candidate : current)
        {
            if (sameDrive(candidate, before))
            {
                now = candidate;
                break;
            }
        }
        if (now == nullptr)
        {
            if (allDrives)
                changes.RemovedDevices.push_back(before->Clone());
            continue;
        }
        std::vector<Partition*> removed = partitionsMissingFrom(*before, *now);
        if (!removed.empty())
            changes.RemovedPartitions[now->Clone()] = std::move(removed);
    }

    // The change record holds clones of its own, so it does not refer to these.
    for (Device* device : previous)
        delete device;
}

} // namespace DeviceManagement
