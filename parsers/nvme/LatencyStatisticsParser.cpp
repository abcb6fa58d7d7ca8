/*
 * Formats a latency statistics page of either kind, reads or writes. The log ID picks the header,
 * while the layout is the same for both: a version, then three groups of counters described by one
 * table. SetData walks that table and reads each counter through the base class's bounded ReadLe.
 */
#include "parsers/nvme/LatencyStatisticsParser.h"

#include "core/StringConversions.h"
#include "core/TextTable.h"

namespace
{
const char* const SourceName = "LatencyStatisticsParser";

// The table header of each log; its name (the title without the ID) comes from the known logs.
struct LatencyLog
{
    int32_t logId;
    const char* header;
};
const LatencyLog LatencyLogs[] = {
    {NVMeLogId::ReadCommandsLatencyStatistics, "Read Commands Latency Statistics,Values"},
    {NVMeLogId::WriteCommandsLatencyStatistics, "Write Commands Latency Statistics,Values"},
};

const LatencyLog* FindLog(int32_t logId)
{
    for (const LatencyLog& log : LatencyLogs)
    {
        if (log.logId == logId)
            return &log;
    }
    return nullptr;
}

using Row = NVMeLogParser::PageRow;
const Row VersionRows[] = {
    {"Major Version,", 0, 2},
    {"Minor Version,", 2, 2},
};

// The bucket groups: 4-byte buckets from the group's first byte.
struct BucketGroup
{
    const char* details;
    const char* label; // followed by the bucket number
    uint32_t offset;
    uint32_t buckets;
};
// The groups lie back to back after the 4 version bytes: 4 + 32 * 4 = 132, 132 + 31 * 4 = 256, and
// the last ends at 256 + 31 * 4 = 380, inside the 512 bytes requested.
const BucketGroup Groups[] = {
    {"Group 1 Details,Range is 0-1ms. Step is 32us. Bucket size is 4 bytes. Total 32 buckets.", "Group 1 Bucket ", 4,
     32},
    {"Group 2 Details,Range is 1-32ms. Step is 1ms. Bucket size is 4 bytes. Total 31 buckets.", "Group 2 Bucket ", 132,
     31},
    {"Group 3 Details,Range is 32ms-1s. Step is 32ms. Bucket size is 4 bytes. Total 31 buckets.", "Group 3 Bucket ",
     256, 31},
};
} // namespace

LatencyStatisticsParser::LatencyStatisticsParser(DeviceManagement::Device* device, int32_t logId)
    : NVMeLogParser(device, logId, 128)
{
}

std::string LatencyStatisticsParser::GetDisplayName()
{
    // An ID outside the two latency logs is Unknown here, even if the base class has a title for
    // it.
    return FindLog(GetLogId()) != nullptr ? NVMeLogParser::GetDisplayName() : "Unknown";
}

void LatencyStatisticsParser::SetData()
{
    if (!StartSetData(SourceName, "Setting the Parse Data..."))
        return;
    if (const LatencyLog* log = FindLog(GetLogId()))
        table->AddHeader(log->header, ",");
    AddPageRows(VersionRows);
    // All three descriptions come before the first bucket row.
    for (const BucketGroup& group : Groups)
        table->AddRow(group.details, ",");
    for (const BucketGroup& group : Groups)
    {
        // Buckets are numbered from 1 but stored from 0, hence the minus 1: bucket 32 of group 1
        // is read at 4 + 4 * 31 = 128.
        for (uint32_t bucket = 1; bucket <= group.buckets; ++bucket)
            table->AddRow(std::string(group.label) + ToDecimalString(bucket) + "," +
                              ToDecimalString(ReadLe(group.offset + 4 * (bucket - 1), 4)),
                          ",");
    }
}
