/*
 * Implements a drive that owns its member drives and an optional extra record, and frees both with
 * itself. Cloning goes through UpdateFrom, which copies the members deeply before the base-class
 * part. The static checks accept any Device and reach the hardware through its command path, and
 * the output methods add drive-only fields around the shared summary fields.
 */
#include "devicemanagement/Drive.h"

#include <boost/property_tree/ptree.hpp>

#include "core/Status.h"
#include "core/StringConversions.h"
#include "devicemanagement/DevAttr.h"
#include "devicemanagement/DeviceOptions.h"
#include "devicemanagement/DeviceSummary.h"
#include "devicemanagement/commands/CSType.h"
#include "devicemanagement/commands/CommandPath.h"
#include "devicemanagement/commands/CommandSet_ATA.h"

namespace DeviceManagement
{

Drive::Drive()
{
    SetDeviceKind(DeviceKind::Drive);
}

Drive::Drive(const DeviceOptions& options) : Device(options)
{
    SetDeviceKind(DeviceKind::Drive);
}

Drive::~Drive()
{
    delete extra_;
    extra_ = nullptr;
    DeleteMembers();
}

// Clearing the list after the deletes leaves no dangling pointers, which matters because
// UpdateFrom refills the same list.
void Drive::DeleteMembers()
{
    for (Device* member : members_)
        delete member;
    members_.clear();
}

bool Drive::TestDevice()
{
    if (GetBoolAttribute(DevAttr::RAIDMember))
    {
        // A RAID member's own node does not answer for it; the controller passes ATA through.
        auto* ata = dynamic_cast<CommandSet_ATA*>(GetCommandSet(CSType::ATA));
        // The cast gives null both when there is no ATA command set and when the object is of
        // another class; either way the test fails.
        if (ata == nullptr)
            return false;
        uint8_t buffer[512] = {};
        // Only the zero return code counts as an answer; the identify data in the buffer is
        // discarded.
        return ata->ataIdentifyDevice(DataBuffer(buffer)) == 0;
    }
    CommandPath* path = GetCommandPath();
    return path != nullptr && path->CheckDevice();
}

Drive* Drive::Clone() const
{
    auto* clone = new Drive(*GetOptions());
    clone->UpdateFrom(*this);
    return clone;
}

void Drive::UpdateFrom(const Drive& other)
{
    // Without this check, a self-update would delete the very members it is about to clone.
    if (&other == this)
        return;
    DeleteMembers();
    for (const Device* member : other.members_)
    {
        // Null members are dropped, so the copy can hold fewer entries than the source.
        if (member != nullptr)
            members_.push_back(member->Clone());
    }
    if (other.extra_ != nullptr)
        SetExtraRecord(other.extra_);
    SetDeviceKind(other.GetDeviceKind());
    Device::CopyFrom(other);
}

Drive* Drive::AsDrive()
{
    return this;
}

void Drive::ReservedOperation()
{
}

void Drive::SetExtraRecord(const DriveExtraRecord* record)
{
    // Passing the record already held must stop here, because the delete below would free it
    // before it is copied. The drive keeps its own copy of any other record, and null removes the
    // current one.
    if (record == extra_)
        return;
    delete extra_;
    extra_ = record != nullptr ? new DriveExtraRecord(*record) : nullptr;
}

bool Drive::GetDeviceFault(const Device* device)
{
    // A device that cannot be asked reports no fault, so false does not prove that the device
    // answered.
    if (device == nullptr || device->GetCommandPath() == nullptr)
        return false;
    return device->GetCommandPath()->GetDeviceFault();
}

int32_t Drive::CheckPartitions(Device* device)
{
    if (device == nullptr || !device->TestDevice())
        return Status::CommunicationFailed;
    CommandPath* path = device->GetCommandPath();
    // A passing TestDevice does not guarantee a path: a RAID member is tested through its ATA
    // command set without looking at the path.
    if (path == nullptr)
        return Status::CommunicationFailed;
    return path->CheckPartitions();
}

TextTable* Drive::GetInformationTable() const
{
    return MakeStorageInformationTable(*this);
}

void Drive::WriteTo(boost::property_tree::ptree& tree) const
{
    // add_child appends a new node even when a "drive" child exists, so several drives can be
    // written to one tree. The returned reference is to the node inside the tree.
    boost::property_tree::ptree& node = tree.add_child("drive", boost::property_tree::ptree());
    WriteStorageIdentityFields(*this, node);
    node.put("rse_supported",
             std::string(GetBoolAttribute(DevAttr::RemoteSecureEraseSupported) ? "yes" : "no"));
    // The count covers the direct members only and is "0" for a drive without any.
    WriteStorageLocationFields(*this, node, ToDecimalString(members_.size()));
    node.put("namespace_id", ToSignedDecimalString(GetInt32Attribute(DevAttr::NamespaceId)));
}

} // namespace DeviceManagement
