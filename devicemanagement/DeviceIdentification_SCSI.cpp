#include "devicemanagement/DeviceIdentification_SCSI.h"

#include <algorithm>
#include <array>
#include <string>

#include "core/Attribute.h"
#include "core/Logger.h"
#include "core/StringConversions.h"
#include "devicemanagement/DevAttr.h"
#include "devicemanagement/Device.h"
#include "devicemanagement/commands/CSType.h"
#include "devicemanagement/commands/CommandSet_SCSI.h"

namespace DeviceManagement
{

namespace
{

constexpr const char* kFile = "DeviceIdentification_SCSI";
constexpr uint8_t kUnitSerialNumberPage = 0x80;

struct TextField
{
    const Attribute* key;
    uint8_t offset;
    uint8_t length;
};

// Standard INQUIRY data: vendor 8-15, product 16-31, revision 32-35; bytes 36-43 (vendor
// specific) carry the serial number on many drives. Written in this order.
const TextField kInquiryTexts[] = {
    {&DevAttr::ModelNumber, 16, 16},
    {&DevAttr::Firmware, 32, 4},
    {&DevAttr::SerialNumber, 36, 8},
    {&DevAttr::Vendor, 8, 8},
};

uint64_t BigEndian(const uint8_t* data, unsigned offset, unsigned length)
{
    uint64_t value = 0;
    for (unsigned i = 0; i < length; ++i)
        value = (value << 8) | data[offset + i];
    return value;
}

std::string Text(const uint8_t* data, unsigned offset, unsigned length)
{
    std::string text(reinterpret_cast<const char*>(data + offset), length);
    CleanText(text);
    return text;
}

} // namespace

int32_t DeviceIdentification_SCSI::Identify()
{
    if (device == nullptr)
        return 0;

    Logger::Log(kFile, __LINE__, "Identify", LogDebug, "DeviceIdentification_SCSI::Identify");
    int32_t result = 0;
    {
        std::array<uint8_t, BufferBytes> inquiry{};
        auto* scsi = dynamic_cast<CommandSet_SCSI*>(FindCommandSet(CSType::SCSI));
        if (scsi != nullptr && scsi->scsiInquiry(DataBuffer(inquiry), false, 0, InquiryLength) == 0)
        {
            WriteCapacity(*scsi);
            for (const TextField& field : kInquiryTexts)
            {
                std::string text = Text(inquiry.data(), field.offset, field.length);
                if (field.key == &DevAttr::SerialNumber && text.empty())
                    text = ReadUnitSerialNumber(*scsi);
                Write(*field.key, text);
            }
            result = 1;
        }
    }
    RunProductDetection();
    return result;
}

void DeviceIdentification_SCSI::WriteCapacity(CommandSet_SCSI& scsi)
{
    std::array<uint8_t, BufferBytes> data{};
    if (scsi.scsiReadCapacity10(DataBuffer(data)) != 0)
        return;
    uint64_t lastLba = BigEndian(data.data(), 0, 4);
    uint64_t blockLength = BigEndian(data.data(), 4, 4);

    // FFFFFFFFh: the last LBA does not fit the 10-byte form (2 TiB and more at 512 bytes).
    if (lastLba == 0xFFFFFFFFu)
    {
        std::array<uint8_t, BufferBytes> wide{};
        if (scsi.scsiReadCapacity16(DataBuffer(wide), 0, ReadCapacity16Length, false) == 0 &&
            BigEndian(wide.data(), 8, 4) != 0)
        {
            lastLba = BigEndian(wide.data(), 0, 8);
            blockLength = BigEndian(wide.data(), 8, 4);
        }
        else
        {
            Logger::Log(kFile, __LINE__, "Identify", LogWarning,
                        "READ CAPACITY (16) gave no capacity; the size stops at the 10-byte form's limit");
        }
    }

    // A block length of 0 is no capacity at all (a reply without data); keep what was known.
    if (blockLength == 0)
    {
        Logger::Log(kFile, __LINE__, "Identify", LogWarning, "READ CAPACITY reports a block length of 0");
        return;
    }
    Write(DevAttr::MaximumLBA, static_cast<int64_t>(lastLba));
    Write(DevAttr::SectorSize, static_cast<int64_t>(blockLength));
}

std::string DeviceIdentification_SCSI::ReadUnitSerialNumber(CommandSet_SCSI& scsi)
{
    std::array<uint8_t, BufferBytes> page{};
    if (scsi.scsiInquiry(DataBuffer(page), true, kUnitSerialNumberPage, InquiryLength) != 0)
        return "";
    // Byte 1 names the page, bytes 2-3 give the length of the serial number from byte 4; a
    // length past what was asked for stops at the end of the transfer.
    if (page[1] != kUnitSerialNumberPage)
        return "";
    const unsigned length = std::min<unsigned>(static_cast<unsigned>(BigEndian(page.data(), 2, 2)),
                                               InquiryLength - 4u);
    return Text(page.data(), 4, length);
}

} // namespace DeviceManagement
