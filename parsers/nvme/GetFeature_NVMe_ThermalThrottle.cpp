/*
 * Shows whether thermal throttling is on, for drives of one OEM only. Initialize narrows the base
 * check at construction, and SetData prints the result.
 */
#include "parsers/nvme/GetFeature_NVMe_ThermalThrottle.h"

#include "core/TextTable.h"
#include "devicemanagement/DevAttr.h"
#include "devicemanagement/Device.h"
#include "devicemanagement/commands/NvmeVendorFeature.h"
#include "products/Products.h"

GetFeature_NVMe_ThermalThrottle::GetFeature_NVMe_ThermalThrottle(DeviceManagement::Device* device)
    : GetFeature_NVMe(device, DeviceManagement::NvmeVendorFeature::ThermalThrottle, 0, 0, "Thermal Throttle Status")
{
    // The base constructor cannot reach this override through a virtual call, so the OEM check is
    // run here.
    GetFeature_NVMe_ThermalThrottle::Initialize();
}

void GetFeature_NVMe_ThermalThrottle::Initialize()
{
    // A failure found by the base check keeps its own status.
    if (GetStatus() != Status::Ready)
        return;
    const std::string oem = device != nullptr ? device->GetStringAttribute(DeviceManagement::DevAttr::OEM) : "";
    if (oem != OEMS::Vylo)
        SetStatus(Status::FeatureNotSupported);
    LogInitialized("GetFeature_NVMe_ThermalThrottle");
}

void GetFeature_NVMe_ThermalThrottle::SetData()
{
    if (table == nullptr)
        return;
    valueText = CompletionDword0() == 0 ? "disable" : "enable";
    table->AddRow("Thermal Throttle," + valueText, ",");
}
