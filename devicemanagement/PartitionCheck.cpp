#include "devicemanagement/PartitionCheck.h"

#include <cstring>
#include <string>

#include "core/Attribute.h"
#include "core/Logger.h"
#include "core/PrintableText.h"
#include "devicemanagement/DevAttr.h"
#include "devicemanagement/Device.h"
#include "devicemanagement/Drive.h"
#include "devicemanagement/Partition.h"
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

void Note(const std::string& user, PartitionCheck::Hold* hold)
{
    Logger::Log(SourceName, __LINE__, "Users", LogWarning, "In use: " + user + ".");
    if (hold != nullptr)
        hold->users.push_back(user);
}

// The partitions that made the answer "in use", by name: those the system shows on the disks
// behind `node`, and those the scan attached to `device`.
void NamePartitions(const std::string& node, Device* device, PartitionCheck::Hold* hold)
{
    OsInterface& os = OsInterface::Current();
    std::vector<std::string> disks;
    if (PartitionCheckDisks::BehindNode(os, node, disks))
    {
        for (const std::string& name : PartitionCheckDisks::PartitionNames(os, disks))
            Note(name, hold);
    }
    for (const Partition* partition : device->GetPartitions())
    {
        if (partition != nullptr)
            Note("the scan listed partition " + PrintableText(partition->GetPath()), hold);
    }
}

// Every kernel claimant at once: each disk's node opened exclusively. With a hold the disks
// opened stay held in it; without one they are closed again. Disks this process holds already
// are not opened again (DiskClaim::Take), so the tool's own hold never reads as a user.
int32_t Claimants(const std::vector<std::string>& disks, PartitionCheck::Hold* hold)
{
    DiskClaim probe;
    DiskClaim& claim = hold != nullptr ? hold->claim : probe;
    const bool checking = hold == nullptr || hold->checkUse;
    int32_t answer = Status::NoPartitions;
    for (const std::string& disk : disks)
    {
        int error = 0;
        const DiskClaim::Outcome outcome = claim.Take(disk, &error);
        const std::string node = PrintableText(DiskClaim::NodeOf(disk));
        if (outcome == DiskClaim::Outcome::Busy && checking)
        {
            Note(PrintableText(disk) + " is claimed by the kernel", hold);
            if (answer == Status::NoPartitions)
                answer = Status::PartitionsFound;
        }
        else if (outcome == DiskClaim::Outcome::Busy)
            Logger::Log(SourceName, __LINE__, "Claim", LogWarning,
                        node + " is claimed by the kernel; the run goes on without holding it.");
        else if (outcome == DiskClaim::Outcome::NoNode)
            Logger::Log(SourceName, __LINE__, "Claim", LogInfo, node + " does not exist; it is not held.");
        else if (outcome == DiskClaim::Outcome::Failed)
        {
            Logger::Log(SourceName, __LINE__, "Claim", LogWarning,
                        node + " cannot be opened exclusively: " + std::strerror(error) + ".");
            if (checking)
                answer = Status::PartitionCheckFailed;
        }
    }
    return answer;
}

// Holders, whole-disk mounts, swap and btrfs members on the disks, each user found logged by
// name, then the kernel's own claimants.
int32_t UsersOf(const std::vector<std::string>& disks, const std::string& what, PartitionCheck::Hold* hold)
{
    if (hold != nullptr && !hold->checkUse)
    {
        Claimants(disks, hold);
        return Status::NoPartitions;
    }
    std::vector<std::string> users;
    const int32_t answer = PartitionCheckDisks::Users(OsInterface::Current(), disks, users);
    if (answer == Status::PartitionCheckFailed)
        Logger::Log(SourceName, __LINE__, "Users", LogWarning,
                    "Whether " + what + " is in use cannot be read from the system.");
    for (const std::string& user : users)
        Note(user, hold);
    if (answer != Status::NoPartitions)
        return answer;
    return Claimants(disks, hold);
}

int32_t UsersBehind(Device* device, PartitionCheck::Hold* hold)
{
    std::vector<std::string> disks;
    if (!PartitionCheckDisks::BehindNode(OsInterface::Current(), NodeOf(device), disks))
        return hold != nullptr && !hold->checkUse ? Status::NoPartitions : Status::PartitionCheckFailed;
    return UsersOf(disks, "the drive", hold);
}

bool OnlyHolds(const PartitionCheck::Hold* hold)
{
    return hold != nullptr && !hold->checkUse;
}
} // namespace

int32_t PartitionCheck::ForDrive(Device* device, Hold* hold)
{
    if (device == nullptr)
        return Status::CommunicationFailed;
    if (OnlyHolds(hold))
        return UsersBehind(device, hold);
    const int32_t answer = Drive::CheckPartitions(device);
    if (answer == Status::NoPartitions && device->GetPartitions().empty())
        return UsersBehind(device, hold);
    if (answer == Status::NoPartitions || answer == Status::PartitionsFound)
    {
        NamePartitions(NodeOf(device), device, hold);
        return Status::PartitionsFound;
    }
    if (answer == Status::CommunicationFailed)
        return answer;
    return Status::PartitionCheckFailed;
}

int32_t PartitionCheck::ForNamespace(Device* device, uint32_t nsid, Hold* hold)
{
    if (device == nullptr)
        return Status::CommunicationFailed;
    const Attribute* own = device->FindAttribute(DevAttr::NamespaceId.GetName());
    if (nsid != AllNamespaces && own != nullptr && own->GetSize() > 0 && own->GetUInt32() == nsid)
        return ForDrive(device, hold);
    // A namespace belongs to the whole NVM subsystem: another one, or all of them, may be in use
    // through another controller of it that this host sees, and the command removes or erases
    // it there too.
    return ForSubsystem(device, nullptr, hold);
}

int32_t PartitionCheck::ForController(Device* device, Hold* hold)
{
    // The controller's node lists every namespace it holds.
    Device* controller = device->GetParent();
    if (controller == nullptr || controller->GetCommandPath() == nullptr)
        return OnlyHolds(hold) ? Status::NoPartitions : Status::PartitionCheckFailed;
    if (OnlyHolds(hold))
        return UsersBehind(controller, hold);
    const int32_t answer = Drive::CheckPartitions(controller);
    if (answer == Status::NoPartitions && device->GetPartitions().empty())
        return UsersBehind(controller, hold);
    if (answer == Status::NoPartitions || answer == Status::PartitionsFound)
    {
        NamePartitions(NodeOf(controller), device, hold);
        return Status::PartitionsFound;
    }
    return Status::PartitionCheckFailed;
}

int32_t PartitionCheck::ForSubsystem(Device* device, SubsystemView* view, Hold* hold)
{
    SubsystemView local;
    SubsystemView& seen = view != nullptr ? *view : local;
    seen = SubsystemView();
    if (device == nullptr)
        return Status::CommunicationFailed;
    // The drive's own controller first, as for every namespace of it.
    const int32_t own = ForController(device, hold);
    if (own != Status::NoPartitions)
        return own;

    OsInterface& os = OsInterface::Current();
    const std::string controller = NodeNames::BaseName(NodeOf(device->GetParent()));
    std::vector<std::string> disks;
    if (!PartitionCheckDisks::OfSubsystem(os, controller, disks, seen.subsystemFound))
    {
        Logger::Log(SourceName, __LINE__, "ForSubsystem", LogWarning,
                    "The namespaces of the drive's subsystem cannot be read from the system.");
        return OnlyHolds(hold) ? Status::NoPartitions : Status::PartitionCheckFailed;
    }
    seen.seen = PartitionCheckDisks::NamespaceIds(os, disks);
    if (!OnlyHolds(hold))
    {
        const int32_t partitions = PartitionCheckDisks::Partitions(os, disks);
        if (partitions == Status::PartitionsFound)
        {
            for (const std::string& name : PartitionCheckDisks::PartitionNames(os, disks))
                Note(name, hold);
        }
        if (partitions != Status::NoPartitions)
            return partitions;
    }
    return UsersOf(disks, "the drive's subsystem", hold);
}

} // namespace DeviceManagement
