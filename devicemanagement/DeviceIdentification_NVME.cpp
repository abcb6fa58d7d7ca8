#include "devicemanagement/DeviceIdentification_NVME.h"

#include <array>
#include <string>

#include "core/Attribute.h"
#include "core/Logger.h"
#include "core/Platform.h"
#include "core/StringConversions.h"
#include "devicemanagement/DevAttr.h"
#include "devicemanagement/Device.h"
#include "devicemanagement/commands/CSType.h"
#include "devicemanagement/commands/CommandPath.h"
#include "devicemanagement/commands/CommandPath_NVME.h"
#include "devicemanagement/commands/CommandSet_NVME.h"
#include "devicemanagement/commands/NodeNames.h"
#include "devicemanagement/commands/NvmeCompletion.h"
#include "devicemanagement/commands/OsInterface.h"

namespace DeviceManagement
{

namespace
{

constexpr const char* kFile = "DeviceIdentification_NVME";

constexpr uint8_t kCnsNamespace = 0x00;
constexpr uint8_t kCnsController = 0x01;
constexpr uint8_t kCnsActiveNamespaces = 0x02;

// How a row turns Identify data into an attribute.
enum class Take : uint8_t
{
    NamespaceId, // the namespace identified (uint32)
    MaximumLba,  // NSZE - 1 (uint64); 0 (sint32) for NSZE 0
    ByteInt32,   // (byte >> shift) & mask as sint32
    ByteUInt16,  // (byte >> shift) & mask as uint16
    SectorSize,  // 2^LBADS of the format FLBAS selects
    Text,        // `mask` bytes from `offset`, cleaned
    Version,     // the NVME_1_2_Supported / NVME_1_0_Supported pair
    Flag,        // bit `shift` of the 16-bit field
};

struct Row
{
    const Attribute* key;
    Take take;
    uint16_t offset;
    uint8_t mask; // field mask, or the length of a text
    uint8_t shift;
};

// Byte offsets of Identify Namespace: NSZE 0-7, NLBAF 25, FLBAS 26, DPC 28, DPS 29, LBA formats
// from 128.
const Row kNamespaceRows[] = {
    {&DevAttr::NamespaceId, Take::NamespaceId, 0, 0, 0},
    {&DevAttr::MaximumLBA, Take::MaximumLba, 0, 0, 0},
    {&DevAttr::EndToEndDataProtCapabilities, Take::ByteInt32, 28, 0xFF, 0},
    {&DevAttr::NumLBAFormats, Take::ByteInt32, 25, 0xFF, 0},
    {&DevAttr::ProtectionInformation, Take::ByteInt32, 29, 0x07, 0},
    {&DevAttr::ProtectionInformationLocation, Take::ByteInt32, 29, 0x01, 3},
    {&DevAttr::MetadataSetting, Take::ByteInt32, 26, 0x01, 4},
    {&DevAttr::LBAFormat, Take::ByteUInt16, 26, 0x0F, 0},
    {&DevAttr::SectorSize, Take::SectorSize, 26, 0x0F, 0},
};

// Byte offsets of Identify Controller: SN 4, MN 24, FR 64, VER 80, OACS 256, ELPE 262, ONCS 520;
// from 3072 the vendor-specific area.
const Row kControllerRows[] = {
    {&DevAttr::ModelNumber, Take::Text, 24, 40, 0},
    {&DevAttr::Firmware, Take::Text, 64, 8, 0},
    {&DevAttr::SerialNumber, Take::Text, 4, 20, 0},
    {&DevAttr::NVME_1_2_Supported, Take::Version, 80, 0, 0},
    {&DevAttr::ErrorString, Take::Text, 3076, 20, 0},
    {&DevAttr::Bootloader, Take::Text, 3100, 8, 0},
    {&DevAttr::NumErrorLogPageEntries, Take::ByteUInt16, 262, 0xFF, 0},
    {&DevAttr::PCILinkGenSpeed, Take::ByteUInt16, 3096, 0xFF, 0},
    {&DevAttr::PCILinkWidth, Take::ByteUInt16, 3097, 0xFF, 0},
    {&DevAttr::TCGSupported, Take::Flag, 256, 0, 0},
    {&DevAttr::TrimSupported, Take::Flag, 520, 0, 2},
};

std::string Text(const uint8_t* data, unsigned offset, unsigned length)
{
    std::string text(reinterpret_cast<const char*>(data + offset), length);
    CleanText(text);
    return text;
}

using NodeNames::AllDigits;

} // namespace

uint32_t DeviceIdentification_NVME::NamespaceOfNode(const std::string& nodePath)
{
    const size_t slash = nodePath.find_last_of('/');
    const std::string name = slash == std::string::npos ? nodePath : nodePath.substr(slash + 1);
    // nvme<controller>n<namespace>, or nvme<subsystem>c<controller>n<namespace> for the paths of
    // a multipath namespace.
    if (name.compare(0, 4, "nvme") != 0)
        return 0;
    const size_t n = name.find('n', 4);
    if (n == std::string::npos || !AllDigits(name, n + 1, name.size()) || name.size() - (n + 1) > 10)
        return 0;
    const size_t c = name.find('c', 4);
    const bool controllerOk = c == std::string::npos ? AllDigits(name, 4, n)
                                                     : c < n && AllDigits(name, 4, c) && AllDigits(name, c + 1, n);
    if (!controllerOk)
        return 0;
    const uint64_t nsid = std::stoull(name.substr(n + 1));
    // 0 and FFFFFFFFh name no single namespace.
    return nsid == 0 || nsid >= 0xFFFFFFFFull ? 0 : static_cast<uint32_t>(nsid);
}

int32_t DeviceIdentification_NVME::Identify()
{
    if (device == nullptr)
        return 0;

    Logger::Log(kFile, __LINE__, "Identify", LogDebug, "DeviceIdentification_NVME::Identify");
    int32_t result = 0;
    {
        std::array<uint8_t, IdentifyBytes> controller{};
        NvmeCompletion completion;
        auto* nvme = dynamic_cast<CommandSet_NVME*>(FindCommandSet(CSType::NVME));
        if (nvme != nullptr && nvme->nvmeIdentify(kCnsController, 0, 0, &completion, DataBuffer(controller)) == 0)
        {
            std::array<uint8_t, IdentifyBytes> space{};
            const uint32_t nsid = ChooseNamespace(*nvme);
            NvmeCompletion nsCompletion;
            if (nvme->nvmeIdentify(kCnsNamespace, nsid, 0, &nsCompletion, DataBuffer(space)) == 0)
                WriteNamespaceAttributes(space.data(), nsid);
            WriteControllerAttributes(controller.data());
            result = 1;
        }
    }
    RunProductDetection();
    return result;
}

uint32_t DeviceIdentification_NVME::ChooseNamespace(CommandSet_NVME& nvme)
{
    CommandPath* path = device->GetCommandPath();
    int* handle = path != nullptr ? path->GetHandle() : nullptr;
    if (handle != nullptr)
    {
        const int id = OsInterface::Current().Ioctl(*handle, CommandPath_NVME::IoctlId, nullptr);
        if (id > 0)
            return static_cast<uint32_t>(id);
    }

    // Controller nodes answer no NVME_IOCTL_ID. The node's own name still tells a namespace
    // node; a controller gets its first active namespace, never a number made from its own.
    std::string node = path != nullptr ? path->GetDevicePath() : std::string();
    if (node.empty())
        node = device->GetStringAttribute(DevAttr::DevicePath);
    uint32_t nsid = NamespaceOfNode(node);
    if (nsid == 0)
    {
        std::array<uint8_t, IdentifyBytes> list{};
        NvmeCompletion completion;
        if (nvme.nvmeIdentify(kCnsActiveNamespaces, 0, 0, &completion, DataBuffer(list)) == 0)
            nsid = ReadUInt32LE(list.data(), 0);
        if (nsid == 0 || nsid == 0xFFFFFFFFu)
            nsid = 1;
    }
    Logger::Log(kFile, __LINE__, "Identify", LogError,
                "NVME_IOCTL_ID failed on " + node + ", using NSID=" + ToDecimalString(nsid));
    return nsid;
}

void DeviceIdentification_NVME::WriteNamespaceAttributes(const uint8_t* data, uint32_t nsid)
{
    for (const Row& row : kNamespaceRows)
    {
        const Attribute& key = *row.key;
        const uint8_t field = static_cast<uint8_t>((data[row.offset] >> row.shift) & row.mask);
        switch (row.take)
        {
        case Take::NamespaceId:
            Write(key, nsid);
            break;
        case Take::MaximumLba:
        {
            const uint64_t size = ReadUInt64LE(data, 0);
            if (size == 0)
                Write(key, static_cast<int32_t>(0));
            else
                Write(key, size - 1);
            break;
        }
        case Take::ByteInt32:
            Write(key, static_cast<int32_t>(field));
            break;
        case Take::ByteUInt16:
            Write(key, static_cast<uint16_t>(field));
            break;
        case Take::SectorSize:
        {
            // LBADS is the third byte of each 4-byte format. Below 9 (512 bytes) is no size a
            // controller may report; such a value (an all-zero page, garbage) keeps 512.
            const uint8_t lbads = data[130 + 4 * field] % 32;
            if (lbads >= 9 && lbads <= 30)
                Write(key, static_cast<int32_t>(1u << lbads));
            else
                Logger::Log(kFile, __LINE__, "Identify", LogWarning,
                            "LBA format " + ToDecimalString(field) + " reports no usable LBA data size (LBADS " +
                                ToDecimalString(data[130 + 4 * field]) + "), keeping 512");
            break;
        }
        default:
            break;
        }
    }
}

void DeviceIdentification_NVME::WriteControllerAttributes(const uint8_t* data)
{
    for (const Row& row : kControllerRows)
    {
        const Attribute& key = *row.key;
        switch (row.take)
        {
        case Take::Text:
            Write(key, Text(data, row.offset, row.mask));
            break;
        case Take::ByteUInt16:
            Write(key, static_cast<uint16_t>((data[row.offset] >> row.shift) & row.mask));
            break;
        case Take::Version:
        {
            // VER: minor version in byte 81, major version in bytes 82-83.
            const uint16_t major = ReadUInt16LE(data, row.offset + 2);
            const uint8_t minor = data[row.offset + 1];
            const bool atLeast12 = major > 1 || (major == 1 && minor >= 2);
            Write(DevAttr::NVME_1_2_Supported, atLeast12);
            Write(DevAttr::NVME_1_0_Supported, !atLeast12);
            break;
        }
        case Take::Flag:
            Write(key, ((ReadUInt16LE(data, row.offset) >> row.shift) & 1) != 0);
            break;
        default:
            break;
        }
    }
}

} // namespace DeviceManagement
