#include "devicemanagement/PartitionCheck.h"

#include <string>

#include "core/Attribute.h"
#include "core/Logger.h"
#include "devicemanagement/DevAttr.h"
#include "devicemanagement/Device.h"
#include "devicemanagement/Drive.h"
#include "devicemanagement/PartitionCheckDisks.h"
#include "devicemanagement/commands/CommandPath.h"
#include "devicemanagement/commands/NodeNames.h"
#include "devicemanagement/commands/OsInterface.h"

namespace DeviceManagement
{

namespace
{
const char* const SourceName = "PartitionCheck";

// The node the device's path is open on ("" without a path).
std::string NodeOf(Device* device)
{
    CommandPath* path = device != nullptr ? device->GetCommandPath() : nullptr;
    return path != nullptr ? path->GetDevicePath() : "";
}

// Holders, whole-disk mounts and swap on the disks; each user found is logged by name.
int32_t UsersOf(const std::vector<std::string>& disks, const std::string& what)
{
    std::vector<std::string> users;
    const int32_t answer = PartitionCheckDisks::Users(OsInterface::Current(), disks, users);
    if (answer == Status::PartitionCheckFailed)
        Logger::Log(SourceName, __LINE__, "Users", LogWarning,
                    "Whether " + what + " is in use cannot be read from the system.");
    for (const std::string& user : users)
        Logger::Log(SourceName, __LINE__, "Users", LogWarning, "In use: " + user + ".");
    return answer;
}

int32_t UsersBehind(Device* device)
{
    std::vector<std::string> disks;
    if (!PartitionCheckDisks::BehindNode(OsInterface::Current(), NodeOf(device), disks))
        return Status::PartitionCheckFailed;
    return UsersOf(disks, "the drive");
}
} // namespace

int32_t PartitionCheck::ForDrive(Device* device)
{
    if (device == nullptr)
        return Status::CommunicationFailed;
    const int32_t answer = Drive::CheckPartitions(device);
    if (answer == Status::NoPartitions && !device->GetPartitions().empty())
        return Status::PartitionsFound;
    if (answer == Status::NoPartitions)
        return UsersBehind(device);
    if (answer == Status::PartitionsFound || answer == Status::CommunicationFailed)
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
    // A namespace belongs to the whole NVM subsystem: another one, or all of them, may be in use
    // through another controller of it that this host sees, and the command removes or erases
    // it there too.
    return ForSubsystem(device);
}

int32_t PartitionCheck::ForController(Device* device)
{
    // The controller's node lists every namespace it holds.
    Device* controller = device->GetParent();
    if (controller == nullptr || controller->GetCommandPath() == nullptr)
        return Status::PartitionCheckFailed;
    const int32_t answer = Drive::CheckPartitions(controller);
    if (answer == Status::NoPartitions && !device->GetPartitions().empty())
        return Status::PartitionsFound;
    if (answer == Status::NoPartitions)
        return UsersBehind(controller);
    if (answer == Status::PartitionsFound)
        return answer;
    return Status::PartitionCheckFailed;
}

int32_t PartitionCheck::ForSubsystem(Device* device, SubsystemView* view)
{
    SubsystemView local;
    SubsystemView& seen = view != nullptr ? *view : local;
    seen = SubsystemView();
    if (device == nullptr)
        return Status::CommunicationFailed;
    // The drive's own controller first, as for every namespace of it.
    const int32_t own = ForController(device);
    if (own != Status::NoPartitions)
        return own;

    OsInterface& os = OsInterface::Current();
    const std::string controller = NodeNames::BaseName(NodeOf(device->GetParent()));
    std::vector<std::string> disks;
    if (!PartitionCheckDisks::OfSubsystem(os, controller, disks, seen.subsystemFound))
    {
        Logger::Log(SourceName, __LINE__, "ForSubsystem", LogWarning,
                    "The namespaces of the drive's subsystem cannot be read from the system.");
        return Status::PartitionCheckFailed;
    }
    seen.seen = PartitionCheckDisks::NamespaceIds(os, disks);
    const int32_t partitions = PartitionCheckDisks::Partitions(os, disks);
    if (partitions != Status::NoPartitions)
        return partitions;
    return UsersOf(disks, "the drive's subsystem");
}

} // namespace DeviceManagement
