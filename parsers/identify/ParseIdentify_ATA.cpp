/*
 * Fetches the 512-byte ATA IDENTIFY DEVICE block, turns it into row text and exports finished
 * table rows as a property tree. FormatText walks the row list of AtaIdentifyRows in order and
 * remembers the word of the last label row, because the bit rows below it carry only bit numbers.
 * ToPropertyTreeStatus works from the table rows instead of the buffer, so it has data to export
 * only once rows were added and the status is success.
 */
#include "parsers/identify/ParseIdentify_ATA.h"

#include <vector>

#include <boost/property_tree/ptree.hpp>

#include "core/Logger.h"
#include "core/Platform.h"
#include "core/StringConversions.h"
#include "core/TextCell.h"
#include "core/TextRow.h"
#include "devicemanagement/DevAttr.h"
#include "devicemanagement/Device.h"
#include "devicemanagement/commands/CommandSet_ATA.h"
#include "devicemanagement/commands/DataBuffer.h"
#include "parsers/identify/AtaIdentifyRows.h"

namespace
{

const char* const SourceName = "ParseIdentify_ATA";
// The READ DMA before IDENTIFY DEVICE only reads one sector and throws it away; a sector size
// beyond any real drive's comes from damaged identify data and is not worth a buffer.
constexpr uint32_t MaximumScratchSector = 64 * 1024;

// A null buffer or a word above 255 reads as 0, so a row can't reach past the 512 bytes; word 255
// is bytes 510 and 511.
uint16_t WordAt(const uint8_t* data, unsigned word)
{
    if (data == nullptr || word >= ParseIdentify_ATA::IdentifySize / 2)
        return 0;
    return ReadUInt16LE(data, 2 * word);
}

std::string WordText(const uint8_t* data, unsigned word)
{
    return ToHexString(WordAt(data, word), 4);
}

// A missing cell counts as empty text, so a short row can still be exported.
std::string CellText(const TextRow* row, int index)
{
    const TextCell* cell = row->GetCell(index);
    return cell != nullptr ? cell->GetText() : std::string();
}

} // namespace

ParseIdentify_ATA::ParseIdentify_ATA(DeviceManagement::Device* device) : ParseIdentify(device)
{
    ParseIdentify_ATA::Initialize();
}

ParseIdentify_ATA::~ParseIdentify_ATA() = default;

void ParseIdentify_ATA::Initialize()
{
    if (ataCommandSet == nullptr && smartCommandSet == nullptr)
        SetStatus(Status::FeatureNotSupported);
    LogInitialized(SourceName);
}

bool ParseIdentify_ATA::ReadData(uint8_t* buffer)
{
    auto* ata = dynamic_cast<DeviceManagement::CommandSet_ATA*>(ataCommandSet);
    if (ata == nullptr || buffer == nullptr)
        return false;

    const uint32_t sectorSize = device != nullptr ? device->GetUInt32Attribute(DeviceManagement::DevAttr::SectorSize) : 0;
    // A sector size of 0, which also stands for a missing device, skips the read and goes straight
    // to IDENTIFY DEVICE.
    if (sectorSize != 0 && sectorSize <= MaximumScratchSector)
    {
        std::vector<uint8_t> scratch(sectorSize);
        ata->ataReadDma(DeviceManagement::DataBuffer(scratch), 0, 1);
    }
    // IDENTIFY DEVICE always moves one 512-byte block, whatever the logical sector size.
    return ata->ataIdentifyDevice(DeviceManagement::DataBuffer(buffer, IdentifySize)) == Status::Success;
}

std::string ParseIdentify_ATA::FormatText(const uint8_t* buffer)
{
    using AtaIdentifyRows::Row;
    const std::span<const Row> rows = AtaIdentifyRows::All();
    std::string text;
    uint16_t word = 0; // the word of the nearest label row, which the bit rows below it read
    for (size_t i = 0; i < rows.size(); ++i)
    {
        const Row& row = rows[i];
        std::string value;
        switch (row.kind)
        {
        case Row::Word:
            word = WordAt(buffer, row.first);
            value = ToHexString(word, 4);
            break;
        case Row::Bit:
            // The row's first member is the bit number here: bit 6 of word 0x0040 gives 1.
            value = ToDecimalString((word >> row.first) & 1u);
            break;
        case Row::Bits:
        {
            // For a bit range, first is the high bit and last the low one. Bits 10 to 8 of 0x0500
            // have width 3 and mask 7, so the value is 5.
            const unsigned width = row.first - row.last + 1u;
            value = ToHexString((word >> row.last) & ((1u << width) - 1u), row.digits);
            break;
        }
        case Row::Words:
            for (unsigned w = row.first, written = 0; w <= row.last; ++w)
            {
                value += WordText(buffer, w);
                ++written;
                // Puts a blank after each full group but not after the last word: words 10 to 13
                // in groups of 2 come out as 8 digits, a blank and 8 digits.
                if (row.group != 0 && written % row.group == 0 && w < row.last)
                    value += " ";
            }
            break;
        case Row::WordsDescending:
            // Highest word first, so a number stored low word first reads as one hex number. The
            // test runs before the decrement, so the loop includes the last word and also ends
            // correctly when that is word 0.
            for (unsigned w = row.first + 1u; w-- > row.last;)
                value += WordText(buffer, w);
            break;
        case Row::SerialNumber:
            value = device != nullptr ? device->GetStringAttribute(DeviceManagement::DevAttr::SerialNumber) : "";
            break;
        case Row::Firmware:
            value = device != nullptr ? device->GetStringAttribute(DeviceManagement::DevAttr::Firmware) : "";
            break;
        case Row::ModelNumber:
            value = device != nullptr ? device->GetStringAttribute(DeviceManagement::DevAttr::ModelNumber) : "";
            break;
        }
        // The integrity word ends the text without a line end.
        text += row.text + value + (i + 1 < rows.size() ? "\n" : "");
    }
    return text;
}

int ParseIdentify_ATA::ToPropertyTreeStatus(boost::property_tree::ptree& tree)
{
    using boost::property_tree::ptree;
    // Added before the status check, so a caller finds a "data" node even when there is nothing to
    // export.
    ptree& data = tree.add_child("data", ptree(""));
    const int status = GetStatus();
    if (status != Status::Success)
        return status;
    if (device != nullptr)
        device->WriteTo(data);
    ptree& identifyData = data.add_child("identify_data", ptree(""));

    // These point into the tree at the current word and its breakdown. They stay valid while
    // siblings are added, because a ptree doesn't move its existing children.
    ptree* word = nullptr;
    ptree* breakdown = nullptr;
    for (const TextRow* row : GetDataRows())
    {
        const std::string first = CellText(row, 0);
        if (!first.empty())
        {
            // add_child appends another "word" each time, where put would overwrite the one
            // before.
            word = &identifyData.add_child("word", ptree(""));
            word->put("words", first);
            word->put("description", CellText(row, 1));
            word->put("value", CellText(row, 2));
            // The next bit row must open a breakdown under this word, not add to the previous
            // one's; a word without bit rows gets none.
            breakdown = nullptr;
        }
        else if (word != nullptr)
        {
            // A bit row before any label row has no word to belong to and is left out.
            if (breakdown == nullptr)
                breakdown = &word->add_child("breakdown", ptree(""));
            ptree& field = breakdown->add_child("field", ptree(""));
            field.put("description", CellText(row, 1));
            field.put("value", CellText(row, 2));
        }
    }
    return status;
}

void ParseIdentify_ATA::ToPropertyTree(boost::property_tree::ptree& tree)
{
    ToPropertyTreeStatus(tree);
}
