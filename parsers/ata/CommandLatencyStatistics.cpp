/*
 * Reads a latency table through the SCT base class and turns its little-endian bytes into table
 * rows. Execute clears the previous result, lets the base read, checks the length, and only then
 * keeps a copy and decodes it. The Groups array drives the decoding, so its offsets and counts
 * must agree with LayoutBytes.
 */
#include "parsers/ata/CommandLatencyStatistics.h"

#include <string>

#include "core/Logger.h"
#include "core/Platform.h"
#include "core/StringConversions.h"
#include "core/TextTable.h"

namespace
{
const char* const SourceName = "CommandLatencyStatistics";

// The four bucket groups: where each starts and how many 32-bit buckets it holds.
struct BucketGroup
{
    uint32_t offset;
    uint32_t buckets;
    const char* details;
};

// The groups follow the two 16-bit version words without gaps: 4 + 32 * 4 = 132, 132 + 31 * 4 =
// 256, 256 + 28 * 4 = 368, and 368 + 28 * 4 = 480, which is LayoutBytes.
const BucketGroup Groups[] = {
    {4, 32, "Group 1 Details,Range is 0-1ms. Step is 32us. Bucket size is 4 bytes. Total 32 buckets."},
    {132, 31, "Group 2 Details,Range is 1-32ms. Step is 1ms. Bucket size is 4 bytes. Total 31 buckets."},
    {256, 28, "Group 3 Details,Range is 32ms-260ms. Step is 8ms. Bucket size is 4 bytes. Total 28 buckets."},
    {368, 28, "Group 4 Details,Range is 260ms-2s. Step is 65ms. Bucket size is 4 bytes. Total 28 buckets."},
};
} // namespace

// Only the title's pointer is kept, so the text must outlive this object.
CommandLatencyStatistics::CommandLatencyStatistics(DeviceManagement::Device* device, int32_t tableId,
                                                   const char* title)
    : SctDataTableParser(device, tableId), title_(title)
{
}

bool CommandLatencyStatistics::Execute()
{
    Logger::Log(SourceName, __LINE__, "Execute", LogInfo, "Executing...");
    // Cleared before the read, so that a failure cannot leave the bytes of an earlier run behind.
    decodedCopy.clear();
    ResetTable();
    if (title_ != nullptr)
        table->AddHeader(title_, ",");
    if (!SctDataTableParser::Execute())
        return false;

    std::vector<uint8_t> bytes(GetTableBytes(), GetTableBytes() + GetTableLength());
    // This check keeps every read below inside the buffer. The base has already reported success
    // here, so the failure status and state must be set by hand.
    if (bytes.size() < LayoutBytes)
    {
        Logger::Log(SourceName, __LINE__, "Execute", LogError,
                    "The table holds " + ToDecimalString(bytes.size()) + " bytes, fewer than its layout needs.");
        SetStatus(Status::ReadSmartLogFailed);
        SetState(FeatureState::Failed);
        return false;
    }
    decodedCopy = bytes;

    table->AddRow("Major Version," + ToDecimalString(ReadUInt16LE(bytes.data(), 0)), ",");
    table->AddRow("Minor Version," + ToDecimalString(ReadUInt16LE(bytes.data(), 2)), ",");
    for (const BucketGroup& group : Groups)
        table->AddRow(group.details, ",");
    for (size_t g = 0; g < std::size(Groups); ++g)
    {
        // Buckets count from 0 but groups from 1: "Group 2 bucket 3" is read at 132 + 4 * 3 = 144.
        for (uint32_t n = 0; n < Groups[g].buckets; ++n)
            table->AddRow("Group " + std::to_string(g + 1) + " bucket " + std::to_string(n) + "," +
                              ToDecimalString(ReadUInt32LE(bytes.data(), Groups[g].offset + 4 * n)),
                          ",");
    }
    Logger::Log(SourceName, __LINE__, "Execute", LogDebug, "Filled structure with data.");
    return true;
}
