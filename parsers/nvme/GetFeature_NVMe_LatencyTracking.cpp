/*
 * Turns one vendor feature into a true/false attribute, the value text and a table row, overriding
 * SetData because the base class shows fields as numbers.
 */
#include "parsers/nvme/GetFeature_NVMe_LatencyTracking.h"

#include "core/Attribute.h"
#include "core/TextTable.h"
#include "devicemanagement/DevAttr.h"
#include "devicemanagement/commands/NvmeVendorFeature.h"

GetFeature_NVMe_LatencyTracking::GetFeature_NVMe_LatencyTracking(DeviceManagement::Device* device)
    : GetFeature_NVMe(device, DeviceManagement::NvmeVendorFeature::LatencyTracking, 0, 0, "Latency Tracking")
{
}

// Adds neither the header nor the raw value row that ShowFields would add.
void GetFeature_NVMe_LatencyTracking::SetData()
{
    if (table == nullptr)
        return;
    // The whole dword is the switch: 3 or 101h are not "on".
    const bool enabled = CompletionDword0() == 1;
    StoreAttribute(new Attribute(DeviceManagement::DevAttr::LatencyTrackingEnabled, enabled));
    valueText = enabled ? "true" : "false";
    table->AddRow("Latency Tracking Enabled," + valueText, ",");
}
