/*
 * Translates the governor value in completion dword 0 into a wattage text that depends on the
 * product, and prints number and text together in one row.
 */
#include "parsers/nvme/GetFeature_NVMe_PowerGovernor.h"

#include "core/StringConversions.h"
#include "core/TextTable.h"
#include "devicemanagement/DevAttr.h"
#include "devicemanagement/Device.h"
#include "devicemanagement/commands/NvmeVendorFeature.h"
#include "products/Products.h"

namespace
{
// The setting names by value: the eight-lane product first, every other product second.
struct GovernorSetting
{
    uint32_t value;
    const char* eightLane;
    const char* other;
};
const GovernorSetting Settings[] = {
    {0, "40W for 8 Lane Slot power", "25W"},
    {1, "35W for 8 Lane Slot power", "20W"},
    {2, "25W for 8 Lane Slot power", "10W"},
};
} // namespace

GetFeature_NVMe_PowerGovernor::GetFeature_NVMe_PowerGovernor(DeviceManagement::Device* device)
    : GetFeature_NVMe(device, DeviceManagement::NvmeVendorFeature::PowerGovernor, 0, 0, "Power Governor")
{
}

void GetFeature_NVMe_PowerGovernor::SetData()
{
    if (table == nullptr)
        return;
    // The whole dword is compared with the table, so a set bit above the low ones makes the
    // setting Unknown.
    const uint32_t dword0 = CompletionDword0();
    const std::string product = device != nullptr ? device->GetStringAttribute(DeviceManagement::DevAttr::Product) : "";
    const bool eightLane = product == PRODUCTS::Merrowick_X8;
    std::string setting = "Unknown";
    for (const GovernorSetting& entry : Settings)
    {
        if (entry.value == dword0)
            setting = eightLane ? entry.eightLane : entry.other;
    }
    // The number stays visible even when its name is Unknown. Value 1 gives "1 (35W for 8 Lane
    // Slot power)" on the eight-lane product and "1 (20W)" on the others.
    valueText = ToDecimalString(dword0) + " (" + setting + ")";
    table->AddRow("Power Governor Setting," + valueText, ",");
}
