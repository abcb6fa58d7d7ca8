/*
 * Stores the controller index as an attribute instead of a field, so the getter and the identifier
 * both read back what the constructor put there.
 */
#include "devicemanagement/Adapter_NVMe.h"

#include "core/StringConversions.h"
#include "devicemanagement/DevAttr.h"

namespace DeviceManagement
{

Adapter_NVMe::Adapter_NVMe(int32_t controllerIndex, const std::string& controllerPath)
    : controllerPath_(controllerPath)
{
    SetType("nvme");
    GetAttributes()->Add(new Attribute(DevAttr::SCSIPortNumber, controllerIndex));
    GetAttributes()->Add(new Attribute(DevAttr::SectorSize, static_cast<int32_t>(512)));
}

Adapter_NVMe::~Adapter_NVMe() = default;

std::string Adapter_NVMe::GetIdentifier() const
{
    // Path /dev/nvme0 with index 0 gives "/dev/nvme00".
    return controllerPath_ + ToSignedDecimalString(GetControllerIndex());
}

int32_t Adapter_NVMe::GetControllerIndex() const
{
    return GetInt32Attribute(DevAttr::SCSIPortNumber);
}

} // namespace DeviceManagement
