/*
 * Sizes a zeroed buffer to the drive's sector.
 */
#include "features/maintenance/MaintenanceSector.h"

#include <algorithm>

#include "devicemanagement/DevAttr.h"
#include "devicemanagement/Device.h"

MaintenanceSector::MaintenanceSector(const DeviceManagement::Device* device) : bytes_(SectorBytes(device), 0) {}

void MaintenanceSector::Clear()
{
    std::fill(bytes_.begin(), bytes_.end(), 0);
}

uint32_t MaintenanceSector::SectorBytes(const DeviceManagement::Device* device)
{
    const uint32_t size = device != nullptr ? device->GetUInt32Attribute(DeviceManagement::DevAttr::SectorSize) : 0;
    // A null device or a reported 0 gives 512, 4096 stays as it is, and 100000 comes down to
    // 65536.
    return std::clamp<uint32_t>(size, 512, 65536);
}
