#include "devicemanagement/DeviceIdentification_ATA.h"

#include <array>
#include <cstring>
#include <limits>
#include <string>

#include "core/Attribute.h"
#include "core/AttributeCollection.h"
#include "core/Logger.h"
#include "core/Platform.h"
#include "core/StringConversions.h"
#include "devicemanagement/DevAttr.h"
#include "devicemanagement/Device.h"
#include "devicemanagement/commands/CSType.h"
#include "devicemanagement/commands/CommandSet_ATA.h"

namespace DeviceManagement
{

namespace
{

constexpr const char* kFile = "DeviceIdentification_ATA";
constexpr const char* kBootloaderModel = "VexelBootloader";

// How a row of the identify table turns words into an attribute.
enum class Take : uint8_t
{
    Text,         // byte-swapped, filtered and trimmed text of `count` words
    ModelText,    // the same, with the bootloader rule
    ErrorText,    // the vendor text, else the serial number when that starts with "*"
    MaximumLba,   // words 60-61, or 100-103 when 60-61 hold 0FFFFFFFh; minus one
    Flag,         // bit `bit` of the word, true or false
    FlagWhenSet,  // true, written only when the bit is set
    Rotating,     // false for the non-rotating medium value 1, true otherwise
    SectorSize,   // 512, replaced by the logical sector size when words 117-118 are valid
    Wwid,         // words 108-111, most significant first
    Word,         // the word as it is
    LinkSpeed,    // word 77 bits 3:1 as a speed text; nothing for unknown values
};

struct Row
{
    const Attribute* key;
    Take take;
    uint8_t word;
    uint8_t bit;   // for Flag and FlagWhenSet
    uint8_t count; // words of a text field
};

// Word and bit numbers as ATA/ACS IDENTIFY DEVICE numbers them; words 129, 138, 140-149 and 157
// are vendor specific. The rows are written in this order.
const Row kRows[] = {
    {&DevAttr::SerialNumber, Take::Text, 10, 0, 10},
    {&DevAttr::Firmware, Take::Text, 23, 0, 4},
    {&DevAttr::ModelNumber, Take::ModelText, 27, 0, 20},
    {&DevAttr::ErrorString, Take::ErrorText, 140, 0, 10},
    {&DevAttr::MaximumLBA, Take::MaximumLba, 60, 0, 0},
    {&DevAttr::TrimSupported, Take::Flag, 169, 0, 0},
    {&DevAttr::HDD, Take::Rotating, 217, 0, 0},
    {&DevAttr::SectorSize, Take::SectorSize, 106, 0, 0},
    {&DevAttr::WWID, Take::Wwid, 108, 0, 0},
    {&DevAttr::SecurityFrozen, Take::Flag, 128, 3, 0},
    {&DevAttr::SecurityLocked, Take::Flag, 128, 2, 0},
    {&DevAttr::SecurityEnabled, Take::Flag, 128, 1, 0},
    {&DevAttr::SecuritySupported, Take::Flag, 128, 0, 0},
    {&DevAttr::SMARTEnabled, Take::Flag, 85, 0, 0},
    {&DevAttr::DIPMSupported, Take::Flag, 78, 3, 0},
    {&DevAttr::DIPMEnabled, Take::Flag, 79, 3, 0},
    {&DevAttr::WriteCacheSupported, Take::Flag, 82, 5, 0},
    {&DevAttr::AccessibleMaxAddressConfigurationSupported, Take::Flag, 119, 8, 0},
    {&DevAttr::WriteCacheEnabled, Take::Flag, 85, 5, 0},
    {&DevAttr::SSCEnabled, Take::Flag, 129, 1, 0},
    {&DevAttr::TCGSupported, Take::Flag, 48, 0, 0},
    {&DevAttr::DigitalFenceSupported, Take::Flag, 157, 0, 0},
    {&DevAttr::RemoteSecureEraseSupported, Take::Flag, 157, 1, 0},
    {&DevAttr::SataGen1, Take::FlagWhenSet, 76, 1, 0},
    {&DevAttr::SataGen2, Take::FlagWhenSet, 76, 2, 0},
    {&DevAttr::SataGen3, Take::FlagWhenSet, 76, 3, 0},
    {&DevAttr::IEEE1667Supported, Take::Flag, 69, 7, 0},
    {&DevAttr::SanitizeSupported, Take::Flag, 59, 12, 0},
    {&DevAttr::SanitizeCryptoScrambleSupported, Take::Flag, 59, 13, 0},
    {&DevAttr::SanitizeBlockEraseSupported, Take::Flag, 59, 15, 0},
    {&DevAttr::SMARTSelfTestSupported, Take::Flag, 84, 1, 0},
    {&DevAttr::TrimSize, Take::Word, 105, 0, 0},
    {&DevAttr::PhyConfig, Take::Word, 138, 0, 0},
    {&DevAttr::SataNegotiatedSpeed, Take::LinkSpeed, 77, 0, 0},
};

// Identify words are little-endian; `index` counts words.
uint16_t Word(const uint8_t* page, unsigned index)
{
    return ReadUInt16LE(page, 2 * index);
}

uint32_t Dword(const uint8_t* page, unsigned index)
{
    return ReadUInt32LE(page, 2 * index);
}

uint64_t Qword(const uint8_t* page, unsigned index)
{
    return ReadUInt64LE(page, 2 * index);
}

// A text field swapped from ATA word order into a text of exactly the field's length; bytes
// outside '!'..'z' become blanks. Not yet trimmed.
std::string SwappedText(const uint8_t* page, unsigned firstWord, unsigned wordCount)
{
    std::array<uint8_t, 64> field{};
    const uint32_t length = 2 * wordCount;
    std::memcpy(field.data(), page + 2 * firstWord, length);
    SwapStringBytes(field.data(), length);
    return std::string(reinterpret_cast<const char*>(field.data()), length);
}

std::string Text(const uint8_t* page, unsigned firstWord, unsigned wordCount)
{
    std::string text = SwappedText(page, firstWord, wordCount);
    CleanText(text);
    return text;
}

// The logical sector size in bytes, or 0 when words 106 and 117-118 do not give a valid one.
// A logical sector holds at least 256 words; a smaller count is not a size the drive can have.
uint32_t LogicalSectorBytes(const uint8_t* page)
{
    const uint16_t w106 = Word(page, 106);
    if ((w106 & 0xC000) != 0x4000 || (w106 & 0x1000) == 0)
        return 0;
    const uint32_t words = Dword(page, 117);
    if (words < 256 || words > static_cast<uint32_t>(std::numeric_limits<int32_t>::max()) / 2)
        return 0;
    return words * 2;
}

} // namespace

int32_t DeviceIdentification_ATA::Identify()
{
    if (device == nullptr)
        return 0;

    Logger::Log(kFile, __LINE__, "Identify", LogDebug, "DeviceIdentification_ATA::Identify");
    int32_t result = 0;
    {
        std::array<uint8_t, IdentifyBytes> page{};
        auto* ata = dynamic_cast<CommandSet_ATA*>(FindCommandSet(CSType::ATA));
        if (ata != nullptr)
        {
            // A read of LBA 0 wakes a drive that sleeps; a drive that refuses it is asked its power
            // mode instead. Neither answer matters here.
            if (!device->GetBoolAttribute(DevAttr::CSMI) && ata->ataReadDma(DataBuffer(page), 0, 1) != 0)
                ata->ataCheckPowerMode(DataBuffer(page));

            // The READ DMA may have left sector data in the buffer.
            page.fill(0);
            if (ata->ataIdentifyDevice(DataBuffer(page)) == 0)
            {
                WriteIdentifyAttributes(page.data());
                result = 1;
            }
        }
    }

    RunProductDetection();

    // The vendor-specific capability words mean what they say only on the maker's drives.
    if (!device->GetBoolAttribute(DevAttr::Vexel))
    {
        Write(DevAttr::DigitalFenceSupported, false);
        Write(DevAttr::RemoteSecureEraseSupported, false);
    }
    if (!device->GetBoolAttribute(DevAttr::ControllerIDEMode))
        Write(DevAttr::DownloadMicrocodePossible, true);
    return result;
}

void DeviceIdentification_ATA::WriteIdentifyAttributes(const uint8_t* page)
{
    for (const Row& row : kRows)
    {
        const Attribute& key = *row.key;
        const uint16_t word = Word(page, row.word);
        const bool bit = ((word >> row.bit) & 1) != 0;
        switch (row.take)
        {
        case Take::Text:
            Write(key, Text(page, row.word, row.count));
            break;
        case Take::ModelText:
        {
            std::string text = SwappedText(page, row.word, row.count);
            if (ContainsNoCase(text, kBootloaderModel))
                text = kBootloaderModel;
            CleanText(text);
            Write(key, text);
            break;
        }
        case Take::ErrorText:
        {
            std::string text = Text(page, row.word, row.count);
            const std::string serial = Text(page, 10, 10);
            if (text.empty() && StartsWith(serial, "*"))
                text = serial;
            Write(key, text);
            break;
        }
        case Take::MaximumLba:
        {
            uint64_t count = Dword(page, 60);
            if (count == 0x0FFFFFFF)
                count = Qword(page, 100);
            // A count of 0 gives -1: no addressable block.
            Write(key, static_cast<int64_t>(count - 1));
            break;
        }
        case Take::Flag:
            Write(key, bit);
            break;
        case Take::FlagWhenSet:
            if (bit)
                Write(key, true);
            break;
        case Take::Rotating:
            Write(key, word != 1);
            break;
        case Take::SectorSize:
        {
            Write(key, static_cast<int32_t>(512));
            const uint32_t bytes = LogicalSectorBytes(page);
            if (bytes != 0)
                Write(key, static_cast<int32_t>(bytes));
            break;
        }
        case Take::Wwid:
            Write(key, (static_cast<uint64_t>(Word(page, 108)) << 48) | (static_cast<uint64_t>(Word(page, 109)) << 32) |
                           (static_cast<uint64_t>(Word(page, 110)) << 16) | static_cast<uint64_t>(Word(page, 111)));
            break;
        case Take::Word:
            Write(key, word);
            break;
        case Take::LinkSpeed:
        {
            static const char* const kSpeeds[] = {nullptr, "1.5 Gbs", "3.0 Gbs", "6.0 Gbs"};
            const unsigned speed = (word >> 1) & 0x7;
            if (speed < 4 && kSpeeds[speed] != nullptr)
                Write(key, kSpeeds[speed]);
            break;
        }
        }
    }
}

} // namespace DeviceManagement
