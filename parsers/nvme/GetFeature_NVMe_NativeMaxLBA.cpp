/*
 * Reads the native maximum LBA as a 64-bit result, converts it to the drive's own sector size
 * where the product calls for it, and prints it in hexadecimal.
 */
#include "parsers/nvme/GetFeature_NVMe_NativeMaxLBA.h"

#include "core/StringConversions.h"
#include "core/TextTable.h"
#include "devicemanagement/DevAttr.h"
#include "devicemanagement/Device.h"
#include "devicemanagement/commands/NvmeVendorFeature.h"
#include "products/Products.h"

GetFeature_NVMe_NativeMaxLBA::GetFeature_NVMe_NativeMaxLBA(DeviceManagement::Device* device)
    : GetFeature_NVMe(device, DeviceManagement::NvmeVendorFeature::NativeMaxLba, 0, 0, "Native Max LBA")
{
}

void GetFeature_NVMe_NativeMaxLBA::SetData()
{
    if (table == nullptr)
        return;
    // All 64 bits: drives above 2 TiB of 512-byte blocks need dword 1.
    uint64_t maxLba = CompletionResult();
    // Without a device the size is 0, so the result is shown undivided. With 4096-byte sectors the
    // divisor is 4096 / 512 = 8, and 8000h prints as 0x1000.
    const uint64_t sectorSize =
        device != nullptr ? device->GetUInt64Attribute(DeviceManagement::DevAttr::SectorSize) : 0;
    const std::string product = device != nullptr ? device->GetStringAttribute(DeviceManagement::DevAttr::Product) : "";
    // The maker's NVMe families count the native maximum in 512-byte units.
    if (IsNVMeProductLine(product) && sectorSize == 4096)
        maxLba /= sectorSize / 512;
    table->AddHeader("Field,Value", ",");
    table->AddRow("Native Max LBA,0x" + ToHexString(maxLba, 0), ",");
}
