#include "devicemanagement/Drive.h"

#include <list>
#include <memory>

#include <boost/property_tree/ptree.hpp>

#include "core/StringConversions.h"
#include "core/TextTable.h"
#include "devicemanagement/Adapter.h"
#include "devicemanagement/DevAttr.h"
#include "devicemanagement/DeviceOptions.h"
#include "devicemanagement/Partition.h"
#include "devicemanagement/commands/CSType.h"
#include "devicemanagement/commands/CommandPath.h"
#include "devicemanagement/commands/CommandSet_ATA.h"
#include "devicemanagement/commands/CommandStatus.h"
#include "products/Products.h"

namespace DeviceManagement
{

namespace
{

std::string YesNo(bool value)
{
    return value ? "yes" : "no";
}

} // namespace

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
        if (ata == nullptr)
            return false;
        uint8_t buffer[512] = {};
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
    if (&other == this)
        return;
    DeleteMembers();
    for (const Device* member : other.members_)
    {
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
    if (record == extra_)
        return;
    delete extra_;
    extra_ = record != nullptr ? new DriveExtraRecord(*record) : nullptr;
}

bool Drive::GetDeviceFault(const Device* device)
{
    if (device == nullptr || device->GetCommandPath() == nullptr)
        return false;
    return device->GetCommandPath()->GetDeviceFault();
}

int32_t Drive::CheckPartitions(Device* device)
{
    if (device == nullptr || !device->TestDevice())
        return CommandStatus::CommunicationFailed;
    CommandPath* path = device->GetCommandPath();
    if (path == nullptr)
        return CommandStatus::CommunicationFailed;
    return path->CheckPartitions();
}

TextTable* Drive::GetInformationTable() const
{
    auto* table = new TextTable();
    const std::string index = ToSignedDecimalString(GetInt32Attribute(DevAttr::Index));
    const std::string model = GetStringAttribute(DevAttr::ModelNumber);
    const std::string serial = GetStringAttribute(DevAttr::SerialNumber);
    const std::string firmware = GetStringAttribute(DevAttr::Firmware);
    const std::string devicePath = GetStringAttribute(DevAttr::DevicePath);

    if (!GetOptions()->ScanPartitions)
    {
        table->AddHeaderRow(std::vector<std::string>{"Index", "Model", "Serial", "Firmware", "Device Path"});
        std::list<std::string> row{index, model, serial, firmware, devicePath};
        table->AddDataRow(row);
        return table;
    }

    std::list<std::string> pathRow{"", devicePath};
    table->AddSubheadingRow(pathRow);
    std::list<std::string> labels{"", "Model", "Serial", "Firmware"};
    table->AddSubheadingRow(labels);
    std::list<std::string> data{index, model, serial, firmware};
    table->AddDataRow(data);

    if (!GetPartitions().empty())
    {
        std::list<std::string> blank{""};
        table->AddDataRow(blank);
        std::list<std::string> partitionLabels{"", "Partition", "Free / Total", "Type"};
        table->AddSubheadingRow(partitionLabels);
        for (const Partition* partition : GetPartitions())
        {
            if (partition == nullptr)
                continue;
            // The partition's own data row, cell by cell: a path is never cut at a separator.
            std::unique_ptr<TextTable> rows(partition->GetInformationTable());
            if (rows)
                table->AddRows(rows->GetDataRows());
        }
    }

    table->AddHeaderRow(std::vector<std::string>{"Index"});
    return table;
}

void Drive::WriteTo(boost::property_tree::ptree& tree) const
{
    boost::property_tree::ptree& node = tree.add_child("drive", boost::property_tree::ptree());

    node.put("model", GetStringAttribute(DevAttr::ModelNumber));
    node.put("serial", GetStringAttribute(DevAttr::SerialNumber));
    node.put("firmware", GetStringAttribute(DevAttr::Firmware));
    node.put("series", GetStringAttribute(DevAttr::MarketingString));
    node.put("oem", GetStringAttribute(DevAttr::OEM));
    node.put("generation", GetStringAttribute(DevAttr::Product));
    node.put("command_path", GetCommandPathType());
    node.put("device_path", GetStringAttribute(DevAttr::DevicePath));
    node.put("pnp_string", GetStringAttribute(DevAttr::PNPString));
    node.put("driver_manufacturer", GetStringAttribute(DevAttr::DriverManufacturer));
    node.put("driver_description", GetStringAttribute(DevAttr::DriverDescription));
    const int32_t major = GetInt32Attribute(DevAttr::DriverMajorVersion);
    if (major != 0)
    {
        node.put("driver_version", ToSignedDecimalString(major) + "." +
                                       ToSignedDecimalString(GetInt32Attribute(DevAttr::DriverMinorVersion)));
    }
    if (const Device* parent = GetParent())
    {
        const auto* adapter = dynamic_cast<const Adapter*>(parent);
        node.put("adapter_name", adapter != nullptr ? adapter->GetIdentifier() : std::string());
        node.put("adapter_path", parent->GetStringAttribute(DevAttr::DevicePath));
        node.put("adapter_port", ToSignedDecimalString(parent->GetInt32Attribute(DevAttr::SCSIPortNumber)));
    }
    node.put("vexel", YesNo(GetBoolAttribute(DevAttr::Vexel)));
    node.put("vexel_array", YesNo(GetBoolAttribute(DevAttr::VexelRAID)));
    node.put("csmi", YesNo(GetBoolAttribute(DevAttr::CSMI)));
    node.put("raid_member", YesNo(GetBoolAttribute(DevAttr::RAIDMember)));
    node.put("trim_supported", YesNo(GetBoolAttribute(DevAttr::TrimSupported)));
    node.put("smart_enabled", YesNo(GetBoolAttribute(DevAttr::SMARTEnabled)));
    node.put("ahci_mode", YesNo(!GetBoolAttribute(DevAttr::ControllerIDEMode)));
    node.put("storage_space_member", YesNo(GetBoolAttribute(DevAttr::StorageSpaceMember)));
    const std::string product = GetStringAttribute(DevAttr::Product);
    node.put("life_supported", YesNo(product != PRODUCTS::Olvast && product != PRODUCTS::Olvast_SLC));
    node.put("tcg_supported", YesNo(GetBoolAttribute(DevAttr::TCGSupported)));
    node.put("df_supported", YesNo(GetBoolAttribute(DevAttr::DigitalFenceSupported)));
    node.put("rse_supported", YesNo(GetBoolAttribute(DevAttr::RemoteSecureEraseSupported)));
    node.put("index", ToSignedDecimalString(GetInt32Attribute(DevAttr::Index)));
    node.put("raid_member_count", ToDecimalString(members_.size()));
    node.put("physical_size", ToSignedDecimalString(static_cast<int64_t>(GetInt64Attribute(DevAttr::PhysicalSize))));
    node.put("maximum_lba", ToSignedDecimalString(static_cast<int64_t>(GetInt64Attribute(DevAttr::MaximumLBA))));
    node.put("port_number", ToSignedDecimalString(GetInt32Attribute(DevAttr::PortNumber)));
    node.put("scsi_port_number", ToSignedDecimalString(GetInt32Attribute(DevAttr::SCSIPortNumber)));
    node.put("lun", ToSignedDecimalString(GetInt32Attribute(DevAttr::Lun)));
    node.put("target_id", ToSignedDecimalString(GetInt32Attribute(DevAttr::TargetID)));
    node.put("path_id", ToSignedDecimalString(GetInt32Attribute(DevAttr::PathID)));
    node.put("namespace_id", ToSignedDecimalString(GetInt32Attribute(DevAttr::NamespaceId)));
}

} // namespace DeviceManagement
