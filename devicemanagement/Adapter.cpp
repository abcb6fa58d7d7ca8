/*
 * Owns the devices an adapter finds, merges each new scan into those already held, and reports the
 * drives as a table or a property tree. The merge in AddDrives sorts the newcomers with DriveOrder
 * and pairs them with old entries through IsSameDrive. Refreshing a matched entry in place keeps
 * its address valid for code that borrowed it, whereas replacing, removing or clearing deletes
 * devices and ends such borrowing. Lists may contain null entries, which the methods here skip or
 * pass along.
 */
#include "devicemanagement/Adapter.h"

#include <algorithm>
#include <list>

#include <boost/property_tree/ptree.hpp>

#include "core/TextTable.h"
#include "devicemanagement/DevAttr.h"
#include "devicemanagement/DeviceOptions.h"
#include "devicemanagement/Drive.h"

namespace DeviceManagement
{

Adapter::Adapter() : type_("unknown")
{
    SetDeviceKind(DeviceKind::Adapter);
    GetAttributes()->Add(new Attribute(DevAttr::SCSIPortNumber, static_cast<int32_t>(-1)));
}

Adapter::~Adapter()
{
    ClearDevices(drives_);
    ClearDevices(volumes_);
}

void Adapter::ClearDevices(std::vector<Device*>& list)
{
    // The list is emptied before the first delete, so it never shows pointers to devices that are
    // already gone.
    std::vector<Device*> doomed;
    doomed.swap(list);
    for (Device* device : doomed)
        delete device;
}

bool Adapter::IsSameDrive(const Device* a, const Device* b)
{
    if (a == nullptr || b == nullptr)
        return false;
    if (a->GetDeviceKind() != DeviceKind::Drive || b->GetDeviceKind() != DeviceKind::Drive)
        return false;
    return a->GetStringAttribute(DevAttr::ModelNumber) == b->GetStringAttribute(DevAttr::ModelNumber) &&
           a->GetStringAttribute(DevAttr::SerialNumber) == b->GetStringAttribute(DevAttr::SerialNumber);
}

bool Adapter::DriveOrder(const Device* a, const Device* b)
{
    // Nulls sort last and two nulls count as equal, which keeps this the strict ordering that
    // stable_sort requires.
    if (a == nullptr || b == nullptr)
        return a != nullptr && b == nullptr;
    const bool memberA = a->GetBoolAttribute(DevAttr::RAIDMember);
    const bool memberB = b->GetBoolAttribute(DevAttr::RAIDMember);
    // A non-member at "/dev/sdb" thus comes before a member at "/dev/sda". Within one group,
    // "/dev/sda10" precedes "/dev/sda2", since the text is compared and not the number.
    if (memberA != memberB)
        return !memberA;
    // std::string compares its bytes as unsigned characters, a proper prefix first.
    return a->GetStringAttribute(DevAttr::DevicePath) < b->GetStringAttribute(DevAttr::DevicePath);
}

void Adapter::AddDrives(std::vector<Device*>& newDevices, std::vector<Device*>& target, const DeviceOptions& options)
{
    std::stable_sort(newDevices.begin(), newDevices.end(), DriveOrder);
    // When one list is passed as both arguments, sorting is all that is done; the steps below need
    // two separate lists.
    if (&newDevices == &target)
        return;

    if (options.ReplaceDriveLists)
    {
        std::vector<Device*> old;
        old.swap(target);
        for (Device* device : old)
        {
            // A device handed in again must survive its own replacement.
            if (std::find(newDevices.begin(), newDevices.end(), device) == newDevices.end())
                delete device;
        }
        target = std::move(newDevices);
        // A moved-from vector has no guaranteed content, so it is cleared explicitly to hand the
        // caller an empty one.
        newDevices.clear();
        return;
    }

    // Keep every old drive that a new one matches, refreshed from each match in turn.
    std::vector<Device*> kept;
    for (Device* entry : target)
    {
        bool matched = false;
        auto* drive = dynamic_cast<Drive*>(entry);
        for (Device* candidate : newDevices)
        {
            // A scan may hand back a device that the target already holds. It is not refreshed
            // from itself, and the membership test after this loop keeps it.
            if (drive == nullptr || candidate == entry || !IsSameDrive(entry, candidate))
                continue;
            if (const auto* fresh = dynamic_cast<const Drive*>(candidate))
            {
                drive->UpdateFrom(*fresh);
                matched = true;
            }
        }
        if (matched || std::find(newDevices.begin(), newDevices.end(), entry) != newDevices.end())
            kept.push_back(entry);
        else
            delete entry;
    }
    target = std::move(kept);

    std::vector<Device*> fresh;
    fresh.swap(newDevices);
    for (Device* device : fresh)
    {
        if (device == nullptr)
            continue;
        // This must come before the comparison below: a drive matches itself there and would be
        // deleted while the target still points to it.
        if (std::find(target.begin(), target.end(), device) != target.end())
            continue;
        // The target grows as this loop runs, so duplicates within one scan are caught too: of two
        // new drives with the same model and serial, the second is deleted once the first has been
        // appended.
        const bool known = std::any_of(target.begin(), target.end(),
                                       [device](const Device* entry) { return IsSameDrive(entry, device); });
        if (known)
        {
            delete device;
            continue;
        }
        // Only unknown devices of kind Drive are tested. Refreshed drives, other kinds and the
        // replacement path above do not go through TestDevice.
        if (device->GetDeviceKind() == DeviceKind::Drive && !device->TestDevice())
        {
            delete device;
            continue;
        }
        target.push_back(device);
    }
}

void Adapter::CollectDrives(std::vector<Device*>& out, bool takeVolumes) const
{
    // With drives A (members x and y) and B, the result is A, x, y, B; with takeVolumes it is A, B
    // and then the volume list.
    for (Device* device : drives_)
    {
        out.push_back(device);
        if (takeVolumes || device == nullptr || device->GetDeviceKind() != DeviceKind::Drive)
            continue;
        if (const auto* drive = dynamic_cast<const Drive*>(device))
        {
            const std::vector<Device*>* members = drive->GetMemberDrives();
            out.insert(out.end(), members->begin(), members->end());
        }
    }
    if (takeVolumes)
        out.insert(out.end(), volumes_.begin(), volumes_.end());
}

void Adapter::RemoveDevice(Device* device)
{
    auto found = std::find(drives_.begin(), drives_.end(), device);
    // A null argument is refused even if the list holds a null entry, which then stays in place.
    if (found == drives_.end() || device == nullptr)
        return;
    drives_.erase(found);
    delete device;
}

TextTable* Adapter::GetInformationTable() const
{
    auto* table = new TextTable();
    table->AddHeaderRow(std::vector<std::string>{"", "Drive"});
    table->AddHeaderRow(std::vector<std::string>{"Type", "Model", "Serial", "Firmware"});
    bool first = true;
    for (const Device* device : drives_)
    {
        if (device == nullptr || device->GetDeviceKind() != DeviceKind::Drive)
            continue;
        std::list<std::string> row{first ? type_ : std::string(), device->GetStringAttribute(DevAttr::ModelNumber),
                                   device->GetStringAttribute(DevAttr::SerialNumber),
                                   device->GetStringAttribute(DevAttr::Firmware)};
        table->AddDataRow(row);
        // Cleared only after a row is added, so the type appears on the first drive shown even
        // when skipped entries come before it.
        first = false;
    }
    if (drives_.empty())
    {
        std::list<std::string> row{type_};
        table->AddDataRow(row);
    }
    return table;
}

void Adapter::WriteTo(boost::property_tree::ptree& tree) const
{
    boost::property_tree::ptree& node = tree.add_child("adapter", boost::property_tree::ptree());
    node.put("type", type_);
    node.put("identifier", GetIdentifier());
    // Created before the loop, so the "drives" node is present even when there is nothing to put
    // in it.
    boost::property_tree::ptree& drives = node.add_child("drives", boost::property_tree::ptree());
    for (const Device* device : drives_)
    {
        if (device != nullptr)
            device->WriteTo(drives);
    }
}

} // namespace DeviceManagement
