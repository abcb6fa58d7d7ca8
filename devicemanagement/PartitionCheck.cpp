#include "devicemanagement/PartitionCheck.h"

#include "core/Attribute.h"
#include "devicemanagement/DevAttr.h"
#include "devicemanagement/Device.h"
#include "devicemanagement/Drive.h"

namespace DeviceManagement
{

int32_t PartitionCheck::ForDrive(Device* device)
{
    if (device == nullptr)
        return Status::CommunicationFailed;
    const int32_t answer = Drive::CheckPartitions(device);
    if (answer == Status::NoPartitions && !device->GetPartitions().empty())
        return Status::PartitionsFound;
    if (answer == Status::PartitionsFound || answer == Status::NoPartitions || answer == Status::CommunicationFailed)
        return answer;
    return Status::PartitionCheckFailed;
}

int32_t PartitionCheck::ForNamespace(Device* device, uint32_t nsid)
{
    if (device == nullptr)
        return Status::CommunicationFailed;
    const Attribute* own = device->FindAttribute(DevAttr::NamespaceId.GetName());
    if (nsid != AllNamespaces && own != nullptr && own->GetSize() > 0 && own->GetUInt32() == nsid)
        return ForDrive(device);

    // The controller's node lists every namespace it holds.
    Device* controller = device->GetParent();
    if (controller == nullptr || controller->GetCommandPath() == nullptr)
        return Status::PartitionCheckFailed;
    const int32_t answer = Drive::CheckPartitions(controller);
    if (answer == Status::NoPartitions && !device->GetPartitions().empty())
        return Status::PartitionsFound;
    if (answer == Status::PartitionsFound || answer == Status::NoPartitions)
        return answer;
    return Status::PartitionCheckFailed;
}

} // namespace DeviceManagement
