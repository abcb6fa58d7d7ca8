// The Linux side of the LSI adapter: from the operating system's disk name of a logical volume
// to its SCSI generic node, and from the generic adapter's drives to their node numbers.
#include "devicemanagement/Adapter_LSI.h"

#include <set>

#include "core/Logger.h"
#include "core/StringConversions.h"
#include "devicemanagement/DevAttr.h"
#include "devicemanagement/Drive.h"
#include "devicemanagement/commands/OsInterface.h"

namespace DeviceManagement
{

namespace
{

constexpr const char* kFile = "Adapter_LSI.linux";

constexpr uint32_t kOsMapEntries = 4;
constexpr uint32_t kOsMapEntrySize = 36;
constexpr uint32_t kOsMapName = 16;
constexpr uint32_t kOsMapNameLength = 16;

bool IsLower(char c)
{
    return c >= 'a' && c <= 'z';
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Whether text[from, to) is not empty and every character passes the test.
template <typename Test>
bool AllOf(const std::string& text, size_t from, size_t to, Test test)
{
    if (from >= to || to > text.size())
        return false;
    for (size_t i = from; i < to; ++i)
        if (!test(text[i]))
            return false;
    return true;
}

// Upper-cases ASCII letters only, so the search does not depend on the locale.
std::string UpperAscii(std::string text)
{
    for (char& c : text)
        if (IsLower(c))
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

} // namespace

bool Adapter_LSI::IsPlainDiskName(const std::string& name)
{
    // SCSI disks: sd followed by letters (sda .. sdzzz).
    if (name.size() >= 3 && name.size() <= 6 && name.compare(0, 2, "sd") == 0)
        return AllOf(name, 2, name.size(), IsLower);
    // NVMe namespaces: nvme<controller>n<namespace>.
    if (name.compare(0, 4, "nvme") == 0)
    {
        const size_t n = name.find('n', 4);
        return n != std::string::npos && AllOf(name, 4, n, IsDigit) && AllOf(name, n + 1, name.size(), IsDigit);
    }
    return false;
}

int32_t Adapter_LSI::GetOsDriveNumber(const std::vector<uint8_t>& mapReply, int32_t entryIndex)
{
    Logger::Log(kFile, __LINE__, "GetOsDriveNumber", LogInfo, "Getting OS disk number");
    if (entryIndex < 0)
        return -1;
    const uint64_t offset = kOsMapEntries + uint64_t{kOsMapEntrySize} * static_cast<uint32_t>(entryIndex) + kOsMapName;
    if (offset + kOsMapNameLength > mapReply.size())
        return -1;
    std::string name(reinterpret_cast<const char*>(mapReply.data() + offset), kOsMapNameLength);
    CleanText(name);
    Logger::Log(kFile, __LINE__, "GetOsDriveNumber", LogInfo, "Disk Name = " + name);
    if (name.size() < 3)
        return -1;

    // The kernel's name of the disk, such as sdb of /dev/sdb. It becomes part of a sysfs path,
    // so only a plain disk name is taken.
    const size_t slash = name.find_last_of('/');
    const std::string disk = slash == std::string::npos ? name : name.substr(slash + 1);
    if (!IsPlainDiskName(disk))
    {
        Logger::Log(kFile, __LINE__, "GetOsDriveNumber", LogWarning, "Not a disk name: " + name);
        return -1;
    }

    std::vector<std::string> entries;
    OsInterface::Current().ListDirectory("/sys/class/block/" + disk + "/device/scsi_generic", entries);
    Logger::Log(kFile, __LINE__, "GetOsDriveNumber", LogInfo, "Number of lines = " + std::to_string(entries.size()));
    if (entries.size() != 1)
        return -1;
    const std::string& node = entries.front();
    if (node.size() < 3 || node.size() > 12 || node.compare(0, 2, "sg") != 0 || !IsDigits(node.substr(2)))
        return -1;
    return static_cast<int32_t>(ToInteger(node.substr(2)));
}

std::map<int32_t, std::vector<Device*>> Adapter_LSI::MapGenericDrivesBySgIndex(const std::vector<Device*>& generic)
{
    // The list holds each drive followed by its member devices. Members are not the operating
    // system's view of a volume, and emptying a drive's member list below deletes them, so they
    // are left out of the map before anything is deleted.
    std::set<const Device*> memberDevices;
    for (const Device* device : generic)
    {
        if (auto* drive = dynamic_cast<const Drive*>(device))
            for (const Device* member : *drive->GetMemberDrives())
                memberDevices.insert(member);
    }

    std::map<int32_t, std::vector<Device*>> bySg;
    std::vector<Drive*> mapped;
    for (Device* device : generic)
    {
        if (device == nullptr || memberDevices.count(device) != 0 || device->GetDeviceKind() != DeviceKind::Drive)
            continue;
        const std::string path = device->GetStringAttribute(DevAttr::DevicePath);
        const std::string upper = UpperAscii(path);
        if (upper.find("/DEV/SG") == std::string::npos)
            continue;
        // The path without every "/dev/sg" is the node number.
        std::string number;
        for (size_t i = 0; i < path.size();)
        {
            if (upper.compare(i, 7, "/DEV/SG") == 0)
            {
                i += 7;
                continue;
            }
            number += path[i++];
        }
        if (number.empty() || number.size() > 9 || !IsDigits(number))
            continue;
        bySg[static_cast<int32_t>(ToInteger(number))].push_back(device);
        if (auto* drive = dynamic_cast<Drive*>(device))
            mapped.push_back(drive);
    }

    for (Drive* drive : mapped)
    {
        std::vector<Device*>* members = drive->GetMemberDrives();
        for (Device* member : *members)
            delete member;
        members->clear();
    }
    return bySg;
}

} // namespace DeviceManagement
