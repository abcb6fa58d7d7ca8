#include "devicemanagement/tarn/Device_Tarn.h"

#include <list>
#include <memory>
#include <vector>

#include <boost/property_tree/ptree.hpp>

#include "core/StringConversions.h"
#include "core/TextTable.h"
#include "devicemanagement/Adapter.h"
#include "devicemanagement/DevAttr.h"
#include "devicemanagement/DeviceOptions.h"
#include "devicemanagement/Partition.h"
#include "devicemanagement/commands/CommandSet.h"
#include "devicemanagement/tarn/CommandPath_Tarn_Fennik.h"
#include "devicemanagement/tarn/CommandPath_Tarn_Jex.h"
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

Device_Tarn::Device_Tarn()
{
    SetDeviceKind(DeviceKind::Tarn);
}

Device_Tarn::~Device_Tarn() = default;

bool Device_Tarn::Initialize()
{
    const std::string devicePath = GetStringAttribute(DevAttr::DevicePath);

    std::unique_ptr<CommandPath> path(new CommandPath_Tarn_Fennik(devicePath));
    // The simulator is asked only for its own device name.
    if (devicePath != CommandPath_Tarn_Fennik::SimulatorDevicePath || !path->TestDevice())
    {
        path.reset(new CommandPath_Tarn_Jex(devicePath));
        if (!path->TestDevice())
            return false;
    }

    CommandPath* chosen = path.release();
    SetCommandPath(chosen);
    AddCommandSet(CommandSet::Create(GetAttributes(), chosen));
    return true;
}

Device_Tarn* Device_Tarn::Clone() const
{
    auto* clone = new Device_Tarn();
    clone->UpdateFrom(*this);
    return clone;
}

void Device_Tarn::UpdateFrom(const Device& other)
{
    if (&other == this)
        return;
    SetDeviceKind(other.GetDeviceKind());
    CopyFrom(other);
}

TextTable* Device_Tarn::GetInformationTable() const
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
            std::unique_ptr<TextTable> rows(partition->GetInformationTable());
            if (rows)
                table->AddRows(rows->GetDataRows());
        }
    }
    table->AddHeaderRow(std::vector<std::string>{"Index"});
    return table;
}

void Device_Tarn::WriteTo(boost::property_tree::ptree& tree) const
{
    boost::property_tree::ptree& node = tree.add_child("tarn_device", boost::property_tree::ptree());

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
    node.put("index", ToSignedDecimalString(GetInt32Attribute(DevAttr::Index)));
    node.put("raid_member_count", std::string("0"));
    node.put("physical_size", ToSignedDecimalString(static_cast<int64_t>(GetInt64Attribute(DevAttr::PhysicalSize))));
    node.put("maximum_lba", ToSignedDecimalString(static_cast<int64_t>(GetInt64Attribute(DevAttr::MaximumLBA))));
    node.put("port_number", ToSignedDecimalString(GetInt32Attribute(DevAttr::PortNumber)));
    node.put("scsi_port_number", ToSignedDecimalString(GetInt32Attribute(DevAttr::SCSIPortNumber)));
    node.put("lun", ToSignedDecimalString(GetInt32Attribute(DevAttr::Lun)));
    node.put("target_id", ToSignedDecimalString(GetInt32Attribute(DevAttr::TargetID)));
    node.put("path_id", ToSignedDecimalString(GetInt32Attribute(DevAttr::PathID)));
    node.put("vendor", GetStringAttribute(DevAttr::Vendor));
}

} // namespace DeviceManagement
