/*
 * Combines the partition probe of a drive with the partition list attached to the device, so that
 * either one can report partitions. The namespace form picks which device node to probe and
 * narrows the answer in much the same way. The last method turns the resulting code into the
 * status a feature's eligibility uses.
 */
#include "features/maintenance/PartitionCheck.h"

#include "core/Attribute.h"
#include "devicemanagement/DevAttr.h"
#include "devicemanagement/Device.h"
#include "devicemanagement/Drive.h"

using DeviceManagement::Device;
using DeviceManagement::Drive;

int32_t PartitionCheck::ForDrive(Device* device)
{
    if (device == nullptr)
        return Status::CommunicationFailed;
    const int32_t answer = Drive::CheckPartitions(device);
    // An answer of 14 becomes 13 when the device's own list is not empty, so a disagreement counts
    // as partitions.
    if (answer == None && !device->GetPartitions().empty())
        return Partitions;
    if (answer == Partitions || answer == None || answer == Status::CommunicationFailed)
        return answer;
    return CannotTell;
}

int32_t PartitionCheck::ForNamespace(Device* device, uint32_t nsid)
{
    if (device == nullptr)
        return Status::CommunicationFailed;
    const Attribute* own = device->FindAttribute(DeviceManagement::DevAttr::NamespaceId.GetName());
    if (nsid != AllNamespaces && own != nullptr && own->GetSize() > 0 && own->GetUInt32() == nsid)
        return ForDrive(device);

    // The controller's node lists every namespace it holds.
    Device* controller = device->GetParent();
    if (controller == nullptr || controller->GetCommandPath() == nullptr)
        return CannotTell;
    const int32_t answer = Drive::CheckPartitions(controller);
    if (answer == None && !device->GetPartitions().empty())
        return Partitions;
    if (answer == Partitions || answer == None)
        return answer;
    // Unlike in ForDrive, a communication failure reported for the controller also ends here as
    // 128, which GateStatus maps to FileReadFailed.
    return CannotTell;
}

FeatureStatus PartitionCheck::GateStatus(int32_t answer)
{
    switch (answer)
    {
    case None:
        return Status::Ready;
    case Partitions:
        return Status::PartitionsFound;
    case Status::CommunicationFailed:
        return Status::CommunicationFailed;
    default:
        return Status::FileReadFailed;
    }
}
