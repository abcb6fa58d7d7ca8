/*
 * Turns a device's attributes into a text table for display and into property-tree fields for
 * export. The table builder picks its layout from the device's own options and, in the partition
 * layout, merges in rows that each partition builds for itself. The two tree writers fill a node
 * supplied by the caller and keep no state, so a caller can put its own fields before, between or
 * after them. Numbers and flags are stored as text.
 */
#include "devicemanagement/DeviceSummary.h"

#include <list>
#include <memory>
#include <vector>

#include <boost/property_tree/ptree.hpp>

#include "core/StringConversions.h"
#include "core/TextTable.h"
#include "devicemanagement/Adapter.h"
#include "devicemanagement/DevAttr.h"
#include "devicemanagement/Device.h"
#include "devicemanagement/DeviceOptions.h"
#include "devicemanagement/Partition.h"
#include "products/Products.h"

namespace DeviceManagement
{

namespace
{

// Flags are exported as these two words, not as the tree's own form of a bool.
std::string YesNo(bool value)
{
    return value ? "yes" : "no";
}

} // namespace

// The table is allocated here and handed over on both return paths, so the caller must delete it
// exactly once.
TextTable* MakeStorageInformationTable(const Device& device)
{
    auto* table = new TextTable();
    const std::string index = ToSignedDecimalString(device.GetInt32Attribute(DevAttr::Index));
    const std::string model = device.GetStringAttribute(DevAttr::ModelNumber);
    const std::string serial = device.GetStringAttribute(DevAttr::SerialNumber);
    const std::string firmware = device.GetStringAttribute(DevAttr::Firmware);
    const std::string devicePath = device.GetStringAttribute(DevAttr::DevicePath);

    // Without partition scanning, one header and one data row hold everything; the device path is
    // the last of five columns.
    if (!device.GetOptions()->ScanPartitions)
    {
        table->AddHeaderRow(
            std::vector<std::string>{"Index", "Model", "Serial", "Firmware", "Device Path"});
        std::list<std::string> row{index, model, serial, firmware, devicePath};
        table->AddDataRow(row);
        return table;
    }

    // The empty first cell keeps the Index column free, so the path and the labels below line up
    // with the data row, whose first cell is the index.
    std::list<std::string> pathRow{"", devicePath};
    table->AddSubheadingRow(pathRow);
    std::list<std::string> labels{"", "Model", "Serial", "Firmware"};
    table->AddSubheadingRow(labels);
    std::list<std::string> data{index, model, serial, firmware};
    table->AddDataRow(data);

    if (!device.GetPartitions().empty())
    {
        // A row with a single empty cell separates the drive's data from its partitions. It is
        // added only when the partition list is not empty.
        std::list<std::string> blank{""};
        table->AddDataRow(blank);
        std::list<std::string> partitionLabels{"", "Partition", "Free / Total", "Type"};
        table->AddSubheadingRow(partitionLabels);
        for (const Partition* partition : device.GetPartitions())
        {
            if (partition == nullptr)
                continue;
            // The partition's own data row, cell by cell: a path is never cut at a separator.
            std::unique_ptr<TextTable> rows(partition->GetInformationTable());
            // Only the data rows are taken over, because the labels for them were added once above
            // the loop. A partition that returns no table adds nothing, and the temporary table is
            // freed at the end of each pass.
            if (rows)
                table->AddRows(rows->GetDataRows());
        }
    }

    // Only the first column gets a header text in this layout; the other columns are titled by the
    // subheading rows.
    table->AddHeaderRow(std::vector<std::string>{"Index"});
    return table;
}

// Each put replaces an existing child of the same name, so writing the same node twice leaves one
// set of fields. Fields that are skipped below keep whatever the node already held.
void WriteStorageIdentityFields(const Device& device, boost::property_tree::ptree& node)
{
    node.put("model", device.GetStringAttribute(DevAttr::ModelNumber));
    node.put("serial", device.GetStringAttribute(DevAttr::SerialNumber));
    node.put("firmware", device.GetStringAttribute(DevAttr::Firmware));
    node.put("series", device.GetStringAttribute(DevAttr::MarketingString));
    node.put("oem", device.GetStringAttribute(DevAttr::OEM));
    node.put("generation", device.GetStringAttribute(DevAttr::Product));
    node.put("command_path", device.GetCommandPathType());
    node.put("device_path", device.GetStringAttribute(DevAttr::DevicePath));
    node.put("pnp_string", device.GetStringAttribute(DevAttr::PNPString));
    node.put("driver_manufacturer", device.GetStringAttribute(DevAttr::DriverManufacturer));
    node.put("driver_description", device.GetStringAttribute(DevAttr::DriverDescription));
    const int32_t major = device.GetInt32Attribute(DevAttr::DriverMajorVersion);
    // A major version of 0 counts as no version known, and the field is left out whatever the
    // minor version is. Major 5 with minor 2 gives "5.2"; major 0 with minor 7 gives no field.
    if (major != 0)
    {
        const int32_t minor = device.GetInt32Attribute(DevAttr::DriverMinorVersion);
        node.put("driver_version",
                 ToSignedDecimalString(major) + "." + ToSignedDecimalString(minor));
    }
    // A device without a parent gets none of the three adapter fields, so a reader of the export
    // must accept their absence.
    if (const Device* parent = device.GetParent())
    {
        // A parent that is not an Adapter still supplies its path and port, but its name is
        // written as an empty text.
        const auto* adapter = dynamic_cast<const Adapter*>(parent);
        node.put("adapter_name", adapter != nullptr ? adapter->GetIdentifier() : std::string());
        node.put("adapter_path", parent->GetStringAttribute(DevAttr::DevicePath));
        node.put("adapter_port",
                 ToSignedDecimalString(parent->GetInt32Attribute(DevAttr::SCSIPortNumber)));
    }
    node.put("vexel", YesNo(device.GetBoolAttribute(DevAttr::Vexel)));
    node.put("vexel_array", YesNo(device.GetBoolAttribute(DevAttr::VexelRAID)));
    node.put("csmi", YesNo(device.GetBoolAttribute(DevAttr::CSMI)));
    node.put("raid_member", YesNo(device.GetBoolAttribute(DevAttr::RAIDMember)));
    node.put("trim_supported", YesNo(device.GetBoolAttribute(DevAttr::TrimSupported)));
    node.put("smart_enabled", YesNo(device.GetBoolAttribute(DevAttr::SMARTEnabled)));
    // The attribute records IDE mode, so the answer is inverted: a device whose attribute reads
    // false is exported as "yes".
    node.put("ahci_mode", YesNo(!device.GetBoolAttribute(DevAttr::ControllerIDEMode)));
    node.put("storage_space_member",
             YesNo(device.GetBoolAttribute(DevAttr::StorageSpaceMember)));
    const std::string product = device.GetStringAttribute(DevAttr::Product);
    // Support is the default: only an exact match with one of these two product names gives "no",
    // so an empty or unfamiliar product gives "yes".
    node.put("life_supported",
             YesNo(product != PRODUCTS::Olvast && product != PRODUCTS::Olvast_SLC));
    node.put("tcg_supported", YesNo(device.GetBoolAttribute(DevAttr::TCGSupported)));
    node.put("df_supported",
             YesNo(device.GetBoolAttribute(DevAttr::DigitalFenceSupported)));
}

void WriteStorageLocationFields(const Device& device, boost::property_tree::ptree& node,
                                const std::string& raidMemberCount)
{
    node.put("index", ToSignedDecimalString(device.GetInt32Attribute(DevAttr::Index)));
    // The count comes from the caller as text because a Device reference alone does not tell how
    // many members a drive holds.
    node.put("raid_member_count", raidMemberCount);
    // Read as signed, so a missing size or LBA shows as -1.
    const auto physicalSize = static_cast<int64_t>(device.GetInt64Attribute(DevAttr::PhysicalSize));
    const auto maximumLba = static_cast<int64_t>(device.GetInt64Attribute(DevAttr::MaximumLBA));
    // A 64-bit value with all bits set, 0xFFFFFFFFFFFFFFFF, prints as -1 here and not as
    // 18446744073709551615.
    node.put("physical_size", ToSignedDecimalString(physicalSize));
    node.put("maximum_lba", ToSignedDecimalString(maximumLba));
    node.put("port_number", ToSignedDecimalString(device.GetInt32Attribute(DevAttr::PortNumber)));
    node.put("scsi_port_number",
             ToSignedDecimalString(device.GetInt32Attribute(DevAttr::SCSIPortNumber)));
    node.put("lun", ToSignedDecimalString(device.GetInt32Attribute(DevAttr::Lun)));
    node.put("target_id", ToSignedDecimalString(device.GetInt32Attribute(DevAttr::TargetID)));
    node.put("path_id", ToSignedDecimalString(device.GetInt32Attribute(DevAttr::PathID)));
}

} // namespace DeviceManagement
