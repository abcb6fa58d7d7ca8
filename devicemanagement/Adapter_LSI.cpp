/*
 * Finds the RAID controllers a vendor library reports and lists the disks behind them, tying each
 * logical volume to the generic drive that the operating system shows for it. Discovery picks one
 * library file and makes one adapter per controller, each with its own library handle. A scan then
 * asks for physical drives first, since volume members are resolved through the id map which that
 * step fills. Volumes are joined to generic drives by the number the library gives for the
 * operating system's drive, and matched members move from the drive list to the volume list.
 * Replies are raw little-endian buffers of fixed size, so counts taken from them are cut to the
 * buffer's room before they drive a loop.
 */
#include "devicemanagement/Adapter_LSI.h"

#include <algorithm>
#include <set>

#include "core/Attribute.h"
#include "core/Logger.h"
#include "core/Platform.h"
#include "core/PrintableText.h"
#include "core/Status.h"
#include "devicemanagement/DevAttr.h"
#include "devicemanagement/DeviceOptions.h"
#include "devicemanagement/Drive_LSI.h"
#include "devicemanagement/LsiLibraryBinding.h"
#include "devicemanagement/commands/CommandPath.h"

namespace DeviceManagement
{

namespace
{

constexpr const char* kFile = "Adapter_LSI";

// Physical drive list entries.
constexpr uint32_t kPhysicalCount = 4;
// Entry i starts at 8 + 24 * i and begins with its 16-bit device id. Entry 2 therefore starts at
// byte 56, and its exclusion byte is byte 62.
constexpr uint32_t kPhysicalEntries = 8;
constexpr uint32_t kPhysicalEntrySize = 24;
// Offset inside an entry, not inside the reply; a non-zero byte here makes FindPhysical pass over
// the entry.
constexpr uint32_t kPhysicalExcluded = 6;
// Logical drive list entries.
constexpr uint32_t kLogicalEntries = 8;
// Only the first byte of each entry, the logical drive id, is read, so the ids lie at bytes 8, 24,
// 40 and so on.
constexpr uint32_t kLogicalEntrySize = 16;
// Members record.
constexpr uint32_t kMemberIds = 4;
// Logical drive to OS drive map.
constexpr uint32_t kOsMapEntries = 4;
// Each entry begins with its 32-bit logical id: entry 0 at byte 4, entry 1 at byte 40.
constexpr uint32_t kOsMapEntrySize = 36;
// Controller list.
constexpr uint32_t kControllerIds = 4;

// A reply count cut to the room its buffer has; a larger count is the library's fault and is
// reported, never followed past the buffer.
uint32_t ClampCount(uint32_t count, uint32_t room, const char* function, const char* what)
{
    if (count <= room)
        return count;
    // With room for 64 entries, a count of 70 is logged and 64 comes back; a count of exactly 64
    // passes silently.
    Logger::Log(kFile, __LINE__, function, LogWarning,
                std::string(what) + " count " + std::to_string(count) + " exceeds the reply's room for " +
                    std::to_string(room) + "; reading " + std::to_string(room));
    return room;
}

void CopyText(Device& to, const Device& from, const Attribute& key)
{
    to.GetAttributes()->Add(new Attribute(key, from.GetStringAttribute(key)));
}

void CopyInt32(Device& to, const Device& from, const Attribute& key)
{
    to.GetAttributes()->Add(new Attribute(key, from.GetInt32Attribute(key)));
}

} // namespace

// Loading happens here, and a failure is not reported to the caller: it shows later as a null
// entry_, on which SendRequest answers -1 and EnumerateControllers stops.
Adapter_LSI::Adapter_LSI(const std::string& libraryPath, int32_t controllerIndex)
    : controllerIndex_(controllerIndex), libraryPath_(libraryPath)
{
    Logger::Log(kFile, __LINE__, "Adapter_LSI", LogDebug, "Entering");
    Logger::Log(kFile, __LINE__, "Adapter_LSI", LogInfo, "Library Path = " + PrintableText(libraryPath));
    SetType("lsi");
    libraryHandle_ = LoadDll(libraryPath_);
    entry_ = GetDllEntry(libraryHandle_);
}

Adapter_LSI::~Adapter_LSI()
{
    // The map only borrows its drives, so clearing it deletes nothing.
    physicalMap_.clear();
    if (libraryHandle_ != nullptr)
        UnloadDll(libraryHandle_);
    libraryHandle_ = nullptr;
    entry_ = nullptr;
}

// Carries over just the library path and the controller index. The copy loads the library for
// itself and has no drives until it is scanned, unlike a clone of the generic adapter.
Adapter_LSI* Adapter_LSI::Clone() const
{
    return new Adapter_LSI(libraryPath_, controllerIndex_);
}

std::string Adapter_LSI::GetIdentifier() const
{
    // The index keeps several controllers behind one library apart: "/opt/lib.so" with index 2
    // gives "/opt/lib.so2".
    return libraryPath_ + std::to_string(controllerIndex_);
}

int32_t Adapter_LSI::ResetAdapter()
{
    return Status::Success;
}

// EnumerateControllers makes its adapters through this method, and FindPhysical its drives through
// CreateDrive, so the kind of object made is decided in these two places.
Adapter_LSI* Adapter_LSI::CreateAdapter(const std::string& libraryPath, int32_t controllerIndex) const
{
    return new Adapter_LSI(libraryPath, controllerIndex);
}

Drive_LSI* Adapter_LSI::CreateDrive(const DeviceOptions& options, const std::string& libraryPath,
                                    int32_t controllerIndex, uint32_t physicalDeviceId) const
{
    return new Drive_LSI(options, libraryPath, controllerIndex, physicalDeviceId);
}

std::string Adapter_LSI::GetVendorName() const
{
    return "LSI";
}

std::string Adapter_LSI::GetControllerQueryText() const
{
    return "";
}

// The buffer serves as both input and reply, and its size is what the library is told it may use,
// so callers size it before the call. Callers take 0 as success; -1 is also the answer when no
// library entry is bound.
int32_t Adapter_LSI::SendRequest(uint32_t controller, uint8_t commandClass, uint8_t commandCode,
                                 std::vector<uint8_t>& buffer, uint8_t logicalDrive) const
{
    if (entry_ == nullptr)
        return -1;
    LsiLibraryCommand request;
    request.CommandClass = commandClass;
    request.CommandCode = commandCode;
    request.ControllerIndex = controller;
    request.LogicalDriveId = logicalDrive;
    request.SetBuffer(buffer.empty() ? nullptr : buffer.data(), static_cast<uint32_t>(buffer.size()));
    return CallLsiLibrary(entry_, request);
}

// ---- Discovery ----

void Adapter_LSI::FindAdapters(std::vector<Adapter*>& adapters, const DeviceOptions& options)
{
    // The folder of the running program, found once.
    static const std::string executableDirectory = GetExecutableDirectory();
    FindAdapters(adapters, options, executableDirectory);
}

// The program's own folder is tried before the configured paths, which keep their order. The first
// file accepted by IsTrustedLibraryFile ends the search, even if it later fails to load or reports
// no controllers.
void Adapter_LSI::FindAdapters(std::vector<Adapter*>& adapters, const DeviceOptions& options,
                               const std::string& executableDirectory)
{
    Logger::Log(kFile, __LINE__, "FindAdapters", LogInfo, "Start");
    std::vector<std::string> candidates;
    // Without a known folder the bare file name would be looked up in the working directory.
    if (!executableDirectory.empty())
        candidates.push_back(executableDirectory + LibraryFileName);
    candidates.insert(candidates.end(), options.LsiLibraryPaths.begin(), options.LsiLibraryPaths.end());

    std::string chosen;
    for (const std::string& candidate : candidates)
    {
        // The check has to come before any adapter is built on the path, because the constructor
        // already loads the library.
        if (IsTrustedLibraryFile(candidate))
        {
            chosen = candidate;
            break;
        }
    }
    Logger::Log(kFile, __LINE__, "FindAdapters", LogInfo, "Library Path = " + PrintableText(chosen));
    if (chosen.empty())
        return;

    // The temporary adapter's use keeps the library loaded while the controllers bind theirs.
    Adapter_LSI finder(chosen, 0);
    // The finder goes away on return; the adapters it appended stay usable because each holds its
    // own handle.
    finder.EnumerateControllers(adapters);
}

void Adapter_LSI::EnumerateControllers(std::vector<Adapter*>& adapters)
{
    if (entry_ == nullptr)
        return;
    const std::string query = GetControllerQueryText();
    // The query text goes behind the list area, so the offsets of the count and ids stay the same
    // whatever its length.
    std::vector<uint8_t> buffer(ControllerListSize + query.size(), 0);
    std::copy(query.begin(), query.end(), buffer.begin() + ControllerListSize);
    if (SendRequest(0, LsiLibraryCommand::ClassLibrary, LsiLibraryCommand::CodeControllerList, buffer) != 0)
        return;
    // The controller count is 16 bits wide, unlike the 32-bit counts of the other lists. The ids
    // follow from byte 4, four bytes each, so the third one is at byte 12.
    const uint32_t count =
        ClampCount(ReadUInt16LE(buffer.data(), 0), MaxControllers, "EnumerateControllers", "controller");
    for (uint32_t i = 0; i < count; ++i)
    {
        const auto id = static_cast<int32_t>(ReadUInt32LE(buffer.data(), kControllerIds + 4 * i));
        // Ownership of the new adapter passes to the holder of the list. The id becomes the
        // controller index that the adapter's later requests carry.
        adapters.push_back(CreateAdapter(libraryPath_, id));
    }
}

// ---- Scan ----

void Adapter_LSI::ScanDrives(const DeviceOptions& options, Adapter* genericAdapter, AdapterManager*)
{
    Logger::Log(kFile, __LINE__, "ScanDrives", LogDebug, "Scanning for drives");
    std::vector<Device*> generic;
    // These pointers stay the generic adapter's; FindLogical changes those drives in place.
    // Without a generic adapter the list stays empty.
    if (genericAdapter != nullptr)
        genericAdapter->CollectDrives(generic, false);

    std::vector<Device*> physical;
    std::vector<Device*> members;
    FindPhysical(physical, options);
    // Must run after FindPhysical, whose map resolves member ids, and before AddDrives, because it
    // takes the members out of the physical list. When the option is off, members stays empty and
    // the physical drives all go to drives_.
    if (options.GenericDrivesFirst)
        FindLogical(physical, members, generic);

    AddDrives(physical, drives_, options);
    AddDrives(members, volumes_, options);
    // The merge may have deleted fresh drives in favour of kept ones: point only at what the
    // lists hold now.
    RebuildPhysicalDriveMap();
}

// Covers both lists, because a volume's members sit in volumes_ and would otherwise be lost from
// the map.
void Adapter_LSI::RebuildPhysicalDriveMap()
{
    physicalMap_.clear();
    for (const std::vector<Device*>* list : {&drives_, &volumes_})
    {
        for (Device* device : *list)
        {
            // Ids are reduced to 16 bits to match the width used in the physical and member lists:
            // 0x10005 is filed under 5. Devices of other types are skipped.
            if (auto* drive = dynamic_cast<Drive_LSI*>(device))
                physicalMap_[static_cast<int32_t>(drive->GetPhysicalDeviceId() & 0xFFFF)] = drive;
        }
    }
}

// On success the reply has its full PhysicalListSize bytes, which is what lets FindPhysical read
// by offset once the count is clamped. On failure it is emptied.
bool Adapter_LSI::GetPhysicalList(std::vector<uint8_t>& reply)
{
    reply.assign(PhysicalListSize, 0);
    if (SendRequest(static_cast<uint32_t>(controllerIndex_), LsiLibraryCommand::ClassController,
                    LsiLibraryCommand::CodePhysicalList, reply) != 0)
    {
        Logger::Log(kFile, __LINE__, "GetPhysicalList", LogError, "Failed to get physical drive list");
        reply.clear();
        return false;
    }
    Logger::Log(kFile, __LINE__, "GetPhysicalList", LogDebug, "Retrieved list of physical drives");
    return true;
}

void Adapter_LSI::FindPhysical(std::vector<Device*>& physical, const DeviceOptions& options)
{
    Logger::Log(kFile, __LINE__, "FindPhysical", LogDebug, "Looking for physical drives");
    // The map is for this scan's drives only.
    physicalMap_.clear();
    std::vector<uint8_t> reply;
    // A failed list request ends the step with no drives added and the map empty, so old pointers
    // can't be matched to new volumes.
    if (!GetPhysicalList(reply))
        return;
    const uint32_t count =
        ClampCount(ReadUInt32LE(reply.data(), kPhysicalCount), MaxPhysicalEntries, "FindPhysical", "physical drive");
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint32_t entry = kPhysicalEntries + kPhysicalEntrySize * i;
        if (reply[entry + kPhysicalExcluded] != 0)
            continue;
        const uint16_t id = ReadUInt16LE(reply.data(), entry);
        Drive_LSI* drive = CreateDrive(options, libraryPath_, controllerIndex_, id);
        // A new drive has one of two ends: it joins the physical list and the map, or it is
        // deleted at once. The map never gets a drive that failed to initialize.
        if (drive != nullptr && drive->Initialize())
        {
            Logger::Log(kFile, __LINE__, "FindPhysical", LogInfo,
                        "Setup drive communication. Physical: " + std::to_string(id));
            drive->Identify();
            drive->SetParent(this);
            physical.push_back(drive);
            physicalMap_[id] = drive;
        }
        else
        {
            Logger::Log(kFile, __LINE__, "FindPhysical", LogWarning, "Throwing out drive. Unable to talk to it");
            delete drive;
        }
    }
}

bool Adapter_LSI::ReadLogicalList(std::vector<uint8_t>& reply)
{
    reply.assign(LogicalListSize, 0);
    return SendRequest(static_cast<uint32_t>(controllerIndex_), LsiLibraryCommand::ClassController,
                       LsiLibraryCommand::CodeLogicalList, reply) == 0;
}

// Sends one request per logical drive; records[i] always answers logicalIds[i]. The first failure
// ends the loop with false, and the caller then drops the records already read.
bool Adapter_LSI::ReadLogicalMembers(const std::vector<uint8_t>& logicalIds,
                                     std::vector<std::vector<uint8_t>>& records)
{
    records.assign(logicalIds.size(), {});
    for (size_t i = 0; i < logicalIds.size(); ++i)
    {
        records[i].assign(LogicalMembersSize, 0);
        if (SendRequest(static_cast<uint32_t>(controllerIndex_), LsiLibraryCommand::ClassLogicalDrive,
                        LsiLibraryCommand::CodeLogicalMembers, records[i], logicalIds[i]) != 0)
            return false;
    }
    return true;
}

bool Adapter_LSI::ReadLogicalOSMap(std::vector<uint8_t>& reply)
{
    reply.assign(LogicalOsMapSize, 0);
    return SendRequest(static_cast<uint32_t>(controllerIndex_), LsiLibraryCommand::ClassController,
                       LsiLibraryCommand::CodeLogicalOsMap, reply) == 0;
}

// Returns, for each logical id, the known drives it is built on, each listed once. A logical drive
// with no known member gets no key, so an empty map means there is nothing to join.
std::map<int32_t, std::vector<Drive_LSI*>> Adapter_LSI::GetLogicalPhysicalMapping(const std::vector<uint8_t>& logicalIds)
{
    std::map<int32_t, std::vector<Drive_LSI*>> mapping;
    std::vector<std::vector<uint8_t>> records;
    if (!ReadLogicalMembers(logicalIds, records))
    {
        Logger::Log(kFile, __LINE__, "GetLogicalPhysicalMapping", LogWarning,
                    "Failed to get physical to logical distribution");
        return mapping;
    }
    Logger::Log(kFile, __LINE__, "GetLogicalPhysicalMapping", LogDebug, "Retrieved physical to logical distribution");
    for (size_t i = 0; i < logicalIds.size(); ++i)
    {
        const std::vector<uint8_t>& record = records[i];
        // The count fills the first four bytes and the 16-bit ids follow, so member 3 is read at 4
        // + 2 * 3 = byte 10.
        const uint32_t count =
            ClampCount(ReadUInt32LE(record.data(), 0), MaxMembers, "GetLogicalPhysicalMapping", "member");
        for (uint32_t j = 0; j < count; ++j)
        {
            const uint16_t member = ReadUInt16LE(record.data(), kMemberIds + 2 * j);
            auto found = physicalMap_.find(member);
            // An id can be absent because its entry was excluded or its drive could not be
            // initialized; the volume is then described by its remaining members.
            if (found == physicalMap_.end())
                continue;
            // Indexing creates the key, so it must stay below the lookup: done earlier, it would
            // leave an empty member list for volumes with no known drive.
            std::vector<Drive_LSI*>& drives = mapping[logicalIds[i]];
            if (std::find(drives.begin(), drives.end(), found->second) != drives.end())
                continue;
            drives.push_back(found->second);
            // Set as soon as membership is known, so the drive keeps the mark even if no generic
            // drive is later found for its volume.
            found->second->GetAttributes()->Add(new Attribute(DevAttr::RAIDMember, true));
            Logger::Log(kFile, __LINE__, "GetLogicalPhysicalMapping", LogInfo,
                        "Logical index: " + std::to_string(logicalIds[i]) + ". Physical: " + std::to_string(member));
        }
    }
    return mapping;
}

std::map<int32_t, int32_t> Adapter_LSI::GetLogicalOSPhysicalMapping()
{
    std::map<int32_t, int32_t> mapping;
    std::vector<uint8_t> reply;
    if (!ReadLogicalOSMap(reply))
    {
        Logger::Log(kFile, __LINE__, "GetLogicalOSPhysicalMapping", LogWarning,
                    "Unable to get logical to OS physical distribution");
        return mapping;
    }
    Logger::Log(kFile, __LINE__, "GetLogicalOSPhysicalMapping", LogDebug,
                "Retrieved logical to OS physical distribution");
    const auto count = static_cast<int32_t>(ReadUInt32LE(reply.data(), 0));
    // The count is judged as a signed number first: 0xFFFFFFFF reads as -1 and means no entries,
    // where the clamp alone would turn it into a full table.
    if (count <= 0)
        return mapping;
    const uint32_t entries =
        ClampCount(static_cast<uint32_t>(count), MaxOsMapEntries, "GetLogicalOSPhysicalMapping", "map entry");
    for (uint32_t i = 0; i < entries; ++i)
    {
        const int32_t number = GetOsDriveNumber(reply, static_cast<int32_t>(i));
        // A negative number means the entry names no usable operating system drive; leaving it out
        // makes FindLogical skip that volume.
        if (number < 0)
            continue;
        const auto logical = static_cast<int32_t>(ReadUInt32LE(reply.data(), kOsMapEntries + kOsMapEntrySize * i));
        mapping[logical] = number;
        Logger::Log(kFile, __LINE__, "GetLogicalOSPhysicalMapping", LogInfo,
                    "Logical index: " + std::to_string(logical) + ". OS physical drive #: " + std::to_string(number));
    }
    return mapping;
}

// Joins two maps on the logical id: logical to members, and logical to OS drive number, which then
// selects the generic drives. If logical 1 has members 8 and 9 and OS number 2, the generic drives
// filed under 2 receive clones of 8 and 9. An early return leaves physical untouched and members
// empty.
void Adapter_LSI::FindLogical(std::vector<Device*>& physical, std::vector<Device*>& members,
                              const std::vector<Device*>& genericDevices)
{
    Logger::Log(kFile, __LINE__, "FindLogical", LogDebug, "Looking for logical drives");
    std::vector<uint8_t> logicalIds;
    std::vector<uint8_t> list;
    if (ReadLogicalList(list))
    {
        const uint32_t reported = ReadUInt32LE(list.data(), 0);
        Logger::Log(kFile, __LINE__, "FindLogical", LogInfo,
                    "Retrieved list of logical drives: " + std::to_string(reported));
        const uint32_t count = ClampCount(reported, MaxLogicalEntries, "FindLogical", "logical drive");
        for (uint32_t i = 0; i < count; ++i)
        {
            // A logical drive listed twice is still one volume.
            const uint8_t id = list[kLogicalEntries + kLogicalEntrySize * i];
            // Reported ids 0, 1, 0 become 0, 1, which also saves a second members request for the
            // same volume.
            if (std::find(logicalIds.begin(), logicalIds.end(), id) == logicalIds.end())
                logicalIds.push_back(id);
        }
    }
    else
    {
        Logger::Log(kFile, __LINE__, "FindLogical", LogWarning, "Failed to get logical drive list");
    }
    // A failed request and an empty list end alike here: the physical drives stay listed as
    // ordinary drives.
    if (logicalIds.empty())
    {
        Logger::Log(kFile, __LINE__, "FindLogical", LogInfo, "No logical drives found. Stopping logical scan");
        return;
    }

    const auto logicalToPhysical = GetLogicalPhysicalMapping(logicalIds);
    if (logicalToPhysical.empty())
    {
        Logger::Log(kFile, __LINE__, "FindLogical", LogInfo,
                    "No logical drives matched to operating system physical drives");
        return;
    }
    const auto logicalToSg = GetLogicalOSPhysicalMapping();
    const auto sgToGeneric = MapGenericDrivesBySgIndex(genericDevices);
    if (sgToGeneric.empty())
    {
        Logger::Log(kFile, __LINE__, "FindLogical", LogInfo,
                    "No generic drives were found related to LSI virtual volumes");
        return;
    }

    std::set<const Device*> volumeMembers;
    for (const auto& [logical, drives] : logicalToPhysical)
    {
        auto sg = logicalToSg.find(logical);
        // Members are recorded only further down, so the drives of a volume without an OS number,
        // or without a generic drive, remain in the physical list.
        if (sg == logicalToSg.end())
            continue;
        auto generics = sgToGeneric.find(sg->second);
        if (generics == sgToGeneric.end())
            continue;
        for (Device* device : generics->second)
        {
            auto* volume = dynamic_cast<Drive*>(device);
            if (volume == nullptr || volume->GetDeviceKind() != DeviceKind::Drive)
                continue;
            // Holds only if every member carries the Vexel attribute; one without it is enough to
            // leave the volume's own command path in place. The member list can't be empty here,
            // since the mapping creates no empty entries.
            bool makerMembers = true;
            for (Drive_LSI* member : drives)
            {
                volumeMembers.insert(member);
                // The copy runs from volume to member: the member is reached through the library,
                // and takes its controller and driver details from the node the system shows.
                CopyText(*member, *volume, DevAttr::ControllerCompatibleIDs);
                CopyText(*member, *volume, DevAttr::ControllerDescription);
                CopyText(*member, *volume, DevAttr::ControllerID);
                CopyText(*member, *volume, DevAttr::ControllerManufacturer);
                CopyText(*member, *volume, DevAttr::ControllerService);
                CopyText(*member, *volume, DevAttr::DriverDescription);
                CopyText(*member, *volume, DevAttr::DriverManufacturer);
                member->GetAttributes()->Add(
                    new Attribute(DevAttr::ControllerIDEMode, volume->GetBoolAttribute(DevAttr::ControllerIDEMode)));
                CopyInt32(*member, *volume, DevAttr::DriverMajorVersion);
                CopyInt32(*member, *volume, DevAttr::DriverMinorVersion);
                if (!member->GetBoolAttribute(DevAttr::Vexel))
                    makerMembers = false;
                // The volume gets a clone, not the member itself, because AddDrives may later
                // delete the original in favour of a kept drive. Cloning comes last, after the
                // member's attributes are set.
                volume->GetMemberDrives()->push_back(member->Clone());
            }
            if (volume->GetMemberDrives()->empty())
                continue;
            volume->GetAttributes()->Add(new Attribute(DevAttr::RAID, true));
            if (makerMembers)
            {
                // The maker's volume is reached through its members; its own node sends nothing.
                volume->GetAttributes()->Add(new Attribute(DevAttr::HDD, false));
                // The old command sets go before the path is replaced, and HDD is already false by
                // the time Create is handed the attributes.
                volume->RemoveAllCommandSets();
                volume->SetCommandPath(CommandPath::Create(volume->GetAttributes(), true));
            }
        }
    }

    // Splits the drives in their original order, each pointer going to exactly one list, so
    // ScanDrives hands each drive to AddDrives once. With drives 8, 9, 10 and a volume on 8 and 9,
    // members gets 8 and 9, and physical keeps 10.
    std::vector<Device*> remaining;
    for (Device* device : physical)
    {
        if (volumeMembers.count(device) != 0)
            members.push_back(device);
        else
            remaining.push_back(device);
    }
    physical.swap(remaining);
}

} // namespace DeviceManagement
