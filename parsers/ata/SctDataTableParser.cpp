/*
 * Reads one SCT data table into a private copy and turns fixed fields of such bytes into rows.
 * Initialize only asks whether the read could run; Execute does the read and replaces the copy. A
 * subclass then decodes the bytes itself or passes a field list to AddFieldRows.
 */
#include "parsers/ata/SctDataTableParser.h"

#include <algorithm>

#include "core/Platform.h"
#include "core/StringConversions.h"
#include "core/TextTable.h"
#include "features/settings/SCT_Data_Tables.h"

namespace
{
const char* const SourceName = "SctDataTableParser";
} // namespace

SctDataTableParser::SctDataTableParser(DeviceManagement::Device* boundDevice, int32_t tableId)
    : Parser(boundDevice), tableId_(tableId)
{
    SctDataTableParser::Initialize();
}

SctDataTableParser::~SctDataTableParser() = default;

void SctDataTableParser::Initialize()
{
    table->AddHeader("Field Name,Description", ",");
    // Built for its status alone and never executed; Execute makes a fresh object for the real
    // read.
    const SCT_Data_Tables probe(device, static_cast<uint16_t>(tableId_), nullptr);
    SetStatus(probe.GetStatus());
    LogInitialized(SourceName);
}

bool SctDataTableParser::Execute()
{
    Logger::Log(SourceName, __LINE__, "Execute", LogInfo, "Executing...");
    // Emptied first, so a failed read leaves no bytes of an earlier table behind.
    tableBytes_.clear();
    SCT_Data_Tables read(device, static_cast<uint16_t>(tableId_), nullptr);
    bool passed = false;
    if (read.GetStatus() == Status::Ready && read.Execute())
    {
        uint32_t bytesRead = 0;
        const uint8_t* data = read.GetData(bytesRead);
        // Caps the reported count at the buffer size, so the copy below cannot run past the
        // buffer.
        bytesRead = std::min(bytesRead, read.GetDataBufferSize());
        tableBytes_.assign(data, data + bytesRead);
        passed = true;
    }
    // Taken over on either outcome, so a read that could not start still reports why.
    SetStatus(read.GetStatus());
    SetState(read.GetState());
    return passed;
}

void SctDataTableParser::ToPropertyTree(boost::property_tree::ptree&) {}

uint32_t SctDataTableParser::LayoutLength(std::span<const Field> fields)
{
    uint32_t length = 0;
    // Fields may stand in any order: offset 4 with width 4, then offset 0 with width 2, need 8
    // bytes. An empty list needs 0.
    for (const Field& field : fields)
        length = std::max<uint32_t>(length, static_cast<uint32_t>(field.offset) + field.width);
    return length;
}

bool SctDataTableParser::AddFieldRows(std::span<const Field> fields, const std::vector<uint8_t>& bytes)
{
    // Checked once before the loop, so a short table adds no rows instead of some.
    if (bytes.size() < LayoutLength(fields))
    {
        Logger::Log(SourceName, __LINE__, "Execute", LogError,
                    "The table holds " + ToDecimalString(bytes.size()) + " bytes, fewer than its layout needs.");
        SetStatus(Status::ReadSmartLogFailed);
        SetState(FeatureState::Failed);
        return false;
    }
    for (const Field& field : fields)
    {
        const auto value = static_cast<uint32_t>(ReadUIntLE(bytes.data(), field.offset, field.width));
        // With hexWidth 4 the value 31 is shown as 001F, with -1 as 31.
        const std::string text = field.hexWidth < 0 ? ToDecimalString(value) : ToHexString(value, field.hexWidth);
        table->AddRow(std::string(field.label) + text, ",");
    }
    return true;
}

CLIParser* SctDataTableParser::NewOptionParser(const char* option, const char* description)
{
    auto* parser = new CLIParser();
    parser->AddParameter(
        new CLIParameter(option, CLIType::Flag, CLIGroup::Feature, description, std::string("-drive_index 1 ") + option));
    return parser;
}
