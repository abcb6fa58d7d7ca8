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

// The node the device's command path is open on ("/dev/sg0", "/dev/nvme0n1"; "" without a path).
std::string CommandNodeOf(Device* device)
{
    CommandPath* path = device != nullptr ? device->GetCommandPath() : nullptr;
    return path != nullptr ? path->GetDevicePath() : "";
}

// What a check passes down its steps: where it holds the disks, where it names the users it
// finds, and how it treats them.
struct Kept
{
    DiskClaim* claim = nullptr;
    std::vector<std::string>* users = nullptr;
    PartitionCheck::Mode mode = PartitionCheck::Mode::Check;
};

// The user skipped the check: the disks are only held.
bool OnlyHolds(const Kept& hold)
{
    return hold.mode == PartitionCheck::Mode::HoldOnly;
}

// What a check that cannot read the system answers: nothing to tell when it only holds.
int32_t Unknown(const Kept& hold)
{
    return OnlyHolds(hold) ? Status::NoPartitions : Status::PartitionCheckFailed;
}

void Note(const std::string& user, const Kept& hold)
{
    Logger::Log(SourceName, __LINE__, "Users", LogWarning, "In use: " + user + ".");
    if (hold.users != nullptr)
        hold.users->push_back(user);
}

// The partitions that made the answer "in use", by name: those the system shows on the disks
// behind `node`, and those the scan attached to `device`.
void NamePartitions(const std::string& node, Device* device, const Kept& hold)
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

// How a disk was reached when that is not through its own node under /dev, for the log.
std::string Reached(const DiskClaim::Result& result, const std::string& disk)
{
    const std::string node = PrintableText(DiskClaim::DevNodeOf(disk));
    return result.devNode == DiskClaim::DevNode::Missing
               ? node + " does not exist"
               : node + " is not that disk (another device, or no block node)";
}

// Every kernel claimant at once: each disk opened exclusively. With a hold the disks opened stay
// held in it; without one they are closed again. Disks this process holds already are not opened
// again (DiskClaim::Take), so the tool's own hold never reads as a user. A disk whose answer
// cannot be had (its node cannot be opened, or made where /dev has none) cannot tell.
int32_t Claimants(const std::vector<std::string>& disks, const Kept& hold)
{
    DiskClaim probe;
    DiskClaim& claim = hold.claim != nullptr ? *hold.claim : probe;
    const bool checking = !OnlyHolds(hold);
    // A run that only holds goes on without the disks it cannot hold.
    const std::string goesOn = checking ? "." : "; the run goes on without holding it.";
    int32_t answer = Status::NoPartitions;
    for (const std::string& disk : disks)
    {
        const DiskClaim::Result result = claim.Take(disk);
        const std::string name = PrintableText(disk);
        if (result.outcome == DiskClaim::Outcome::Busy && checking)
        {
            Note(name + " is claimed by the kernel", hold);
            if (answer == Status::NoPartitions)
                answer = Status::PartitionsFound;
            continue;
        }
        if (result.outcome == DiskClaim::Outcome::Busy)
            Logger::Log(SourceName, __LINE__, "Claim", LogWarning,
                        name + " is claimed by the kernel" + goesOn);
        else if (result.outcome == DiskClaim::Outcome::Held && result.privateNode)
            Logger::Log(SourceName, __LINE__, "Claim", LogInfo,
                        Reached(result, disk) + "; " + name + " is reached through a node of the tool's own.");
        else if (result.outcome == DiskClaim::Outcome::NoNumber)
            Logger::Log(SourceName, __LINE__, "Claim", LogWarning,
                        "The device number of " + name + " cannot be read from sysfs; it cannot be opened exclusively" +
                            (checking ? "." : ", and the run goes on without holding it."));
        else if (result.outcome == DiskClaim::Outcome::Failed && result.privateNode)
            Logger::Log(SourceName, __LINE__, "Claim", LogWarning,
                        Reached(result, disk) + ", and a node of the tool's own for " + name +
                            " cannot be made or opened: " + std::strerror(result.error) + goesOn);
        else if (result.outcome == DiskClaim::Outcome::Failed)
            Logger::Log(SourceName, __LINE__, "Claim", LogWarning,
                        PrintableText(DiskClaim::DevNodeOf(disk)) + " cannot be opened exclusively: " +
                            std::strerror(result.error) + goesOn);
        if (checking && (result.outcome == DiskClaim::Outcome::NoNumber || result.outcome == DiskClaim::Outcome::Failed))
            answer = Status::PartitionCheckFailed;
    }
    return answer;
}

// Holders, whole-disk mounts, swap and btrfs members on the disks, each user found logged by
// name, then the kernel's own claimants.
int32_t UsersOf(const std::vector<std::string>& disks, const std::string& what, const Kept& hold)
{
    if (OnlyHolds(hold))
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

int32_t UsersBehind(Device* device, const Kept& hold)
{
    std::vector<std::string> disks;
    if (!PartitionCheckDisks::BehindNode(OsInterface::Current(), CommandNodeOf(device), disks))
        return Unknown(hold);
    return UsersOf(disks, "the drive", hold);
}

// What `node` (the drive itself, or its controller for every namespace it holds) shows: the
// system's partitions on its disks and those the scan attached to `device`, then the users of
// its disks. A node that does not answer is Status::CommunicationFailed.
int32_t CheckedOn(Device* node, Device* device, const Kept& hold)
{
    if (OnlyHolds(hold))
        return UsersBehind(node, hold);
    const int32_t answer = Drive::CheckPartitions(node);
    if (answer == Status::NoPartitions && device->GetPartitions().empty())
        return UsersBehind(node, hold);
    if (answer == Status::NoPartitions || answer == Status::PartitionsFound)
    {
        NamePartitions(CommandNodeOf(node), device, hold);
        return Status::PartitionsFound;
    }
    if (answer == Status::CommunicationFailed)
        return answer;
    return Status::PartitionCheckFailed;
}

// Partitions on the disks, each named, then their users.
int32_t DisksInUse(const std::vector<std::string>& disks, const std::string& what, const Kept& hold)
{
    if (!OnlyHolds(hold))
    {
        OsInterface& os = OsInterface::Current();
        const int32_t partitions = PartitionCheckDisks::Partitions(os, disks);
        if (partitions == Status::PartitionsFound)
        {
            for (const std::string& name : PartitionCheckDisks::PartitionNames(os, disks))
                Note(name, hold);
        }
        if (partitions != Status::NoPartitions)
            return partitions;
    }
    return UsersOf(disks, what, hold);
}

// The namespace disks of every controller of the drive's subsystem; false, logged, when the
// system cannot tell.
bool SubsystemDisks(Device* device, std::vector<std::string>& disks, bool& subsystemFound)
{
    const std::string controller = NodeNames::BaseName(CommandNodeOf(device->GetParent()));
    if (PartitionCheckDisks::OfSubsystem(OsInterface::Current(), controller, disks, subsystemFound))
        return true;
    Logger::Log(SourceName, __LINE__, "SubsystemDisks", LogWarning,
                "The namespaces of the drive's subsystem cannot be read from the system.");
    return false;
}

bool IsOwnNamespace(Device* device, uint32_t nsid)
{
    const Attribute* own = device->FindAttribute(DevAttr::NamespaceId.GetName());
    return own != nullptr && own->GetSize() > 0 && own->GetUInt32() == nsid;
}

bool HasController(Device* device)
{
    Device* controller = device->GetParent();
    return controller != nullptr && controller->GetCommandPath() != nullptr;
}

// Every namespace the drive's own controller holds.
int32_t ForController(Device* device, const Kept& hold)
{
    // The controller's node lists every namespace it holds.
    if (!HasController(device))
        return Unknown(hold);
    const int32_t answer = CheckedOn(device->GetParent(), device, hold);
    return answer == Status::CommunicationFailed ? Status::PartitionCheckFailed : answer;
}
} // namespace

int32_t PartitionCheck::ForDrive(Device* device, DiskClaim* claim, std::vector<std::string>* users, Mode mode)
{
    if (device == nullptr)
        return Status::CommunicationFailed;
    const Kept hold{claim, users, mode};
    return CheckedOn(device, device, hold);
}

int32_t PartitionCheck::ForNamespace(Device* device, uint32_t nsid, DiskClaim* claim,
                                     std::vector<std::string>* users, Mode mode)
{
    if (device == nullptr)
        return Status::CommunicationFailed;
    if (nsid != AllNamespaces && IsOwnNamespace(device, nsid))
        return ForDrive(device, claim, users, mode);
    // A namespace belongs to the whole NVM subsystem: another one, or all of them, may be in use
    // through another controller of it that this host sees, and the command removes or erases
    // it there too.
    return ForSubsystem(device, nullptr, claim, users, mode);
}

int32_t PartitionCheck::ForAttachedNamespace(Device* device, uint32_t nsid, DiskClaim* claim,
                                             std::vector<std::string>* users, Mode mode)
{
    if (device == nullptr)
        return Status::CommunicationFailed;
    if (nsid == AllNamespaces || IsOwnNamespace(device, nsid))
        return ForNamespace(device, nsid, claim, users, mode);
    const Kept hold{claim, users, mode};
    std::vector<std::string> disks;
    bool subsystemFound = false;
    if (!HasController(device) || !SubsystemDisks(device, disks, subsystemFound))
        return Unknown(hold);
    OsInterface& os = OsInterface::Current();
    std::vector<std::string> shown;
    for (const std::string& disk : disks)
    {
        // A disk that does not say which namespace it shows may show this one.
        const std::vector<uint32_t> ids = PartitionCheckDisks::NamespaceIds(os, {disk});
        if (ids.empty() || ids.front() == nsid)
            shown.push_back(disk);
    }
    return DisksInUse(shown, "namespace " + std::to_string(nsid), hold);
}

int32_t PartitionCheck::ForSubsystem(Device* device, SubsystemView* view, DiskClaim* claim,
                                     std::vector<std::string>* users, Mode mode)
{
    const Kept hold{claim, users, mode};
    SubsystemView local;
    SubsystemView& seen = view != nullptr ? *view : local;
    seen = SubsystemView();
    if (device == nullptr)
        return Status::CommunicationFailed;
    // The drive's own controller first, as for every namespace of it.
    const int32_t own = ForController(device, hold);
    if (own != Status::NoPartitions)
        return own;

    std::vector<std::string> disks;
    if (!SubsystemDisks(device, disks, seen.subsystemFound))
        return Unknown(hold);
    seen.seen = PartitionCheckDisks::NamespaceIds(OsInterface::Current(), disks);
    return DisksInUse(disks, "the drive's subsystem", hold);
}

} // namespace DeviceManagement
