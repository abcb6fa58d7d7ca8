/*
 * Reads the SM Bus address and prints it in decimal as a single row.
 */
#include "parsers/nvme/GetFeature_NVMe_SMBus.h"

#include "core/StringConversions.h"
#include "core/TextTable.h"
#include "devicemanagement/commands/NvmeVendorFeature.h"

GetFeature_NVMe_SMBus::GetFeature_NVMe_SMBus(DeviceManagement::Device* device)
    : GetFeature_NVMe(device, DeviceManagement::NvmeVendorFeature::SmBusAddress, 0, 0, "SM Bus Address")
{
}

void GetFeature_NVMe_SMBus::SetData()
{
    if (table == nullptr)
        return;
    // Bits 31:8 are dropped, so 0000016Ah gives 6Ah, printed as 106.
    valueText = ToDecimalString(Bits(CompletionDword0(), 0, 8), 2);
    table->AddRow("SM Bus Address," + valueText, ",");
}
