/*
 * Formats the health page from fixed byte offsets held in tables, so a new field is mostly a new
 * table row. The constructor picks the page and the NSID; Execute in the base class later fetches
 * 512 bytes and runs SetData. Rows come out in page order: warning byte, small decimal fields,
 * 128-bit hexadecimal counters, then the fields that depend on the drive's NVMe 1.2 attribute.
 */
#include "parsers/nvme/SMARTHealthLogParser.h"

#include "core/Logger.h"
#include "core/StringConversions.h"
#include "core/TextTable.h"
#include "devicemanagement/DevAttr.h"
#include "devicemanagement/Device.h"

namespace
{
const char* const SourceName = "SMARTHealthLogParser";
using Row = NVMeLogParser::PageRow;

// The five defined critical-warning bits of byte 0; bits 5 to 7 show only in its hex value.
const char* const WarningBits[] = {
    "Available Spare Space has fallen below the threshold,",
    "Temperature has exceeded a critical threshold,",
    "Device reliability has degraded,",
    "Media is in a read-only mode,",
    "Volatile memory backup device has failed,",
};

// Temperatures in Kelvin as stored.
const Row PlainRows[] = {
    {"Temperature (Kelvin),", 1, 2},
    {"Available Spare Normalized percentage of the remaining spare capacity available,", 3, 1},
    {"Available Spare Threshold Percentage,", 4, 1},
    {"Percentage Used,", 5, 1},
};

// The 128-bit counters by their first byte.
struct Counter
{
    // Ends in ",0x" because the digits are appended directly to form the row.
    const char* label;
    uint32_t offset;
};
// Each counter takes 16 bytes, so the last one ends at 192, where LaterRows begins.
const Counter Counters[] = {
    {"Data Units Read,0x", 32},      {"Data Units Written,0x", 48},
    {"Host Read Commands,0x", 64},   {"Host Write Commands,0x", 80},
    {"Controller Busy Time,0x", 96}, {"Power Cycles,0x", 112},
    {"Power On Hours,0x", 128},      {"Unsafe Shutdowns,0x", 144},
    {"Media Errors,0x", 160},        {"Number of Error Info Log Entries,0x", 176},
};

// What drives of NVMe 1.2 and later fill in.
const Row LaterRows[] = {
    {"Warning Temperature Time,", 192, 4}, {"Critical Temperature Time,", 196, 4}, {"Temperature Sensor 1,", 200, 2},
    {"Temperature Sensor 2,", 202, 2},     {"Temperature Sensor 3,", 204, 2},      {"Temperature Sensor 4,", 206, 2},
    {"Temperature Sensor 5,", 208, 2},     {"Temperature Sensor 6,", 210, 2},      {"Temperature Sensor 7,", 212, 2},
    {"Temperature Sensor 8,", 214, 2},
};
} // namespace

// The base constructor leaves the NSID at 0, which Execute would replace with the drive's
// NamespaceID; FFFFFFFFh is left as it is.
SMARTHealthLogParser::SMARTHealthLogParser(DeviceManagement::Device* device)
    : NVMeLogParser(device, NVMeLogId::SmartHealthInformation, 128)
{
    // The controller-wide page, never one namespace's.
    SetNSID(ControllerNsid);
    Logger::Log(SourceName, __LINE__, "SMARTHealthLogParser", LogInfo, "NVMe SMART/Health Log Parser");
}

void SMARTHealthLogParser::SetData()
{
    if (!StartSetData(SourceName, "Set Parse Data..."))
        return;
    table->AddHeader("Field,Value", ",");
    const uint64_t warnings = ReadLe(0, 1);
    table->AddRow("Critical Warnings,0x" + ToHexString(warnings, 2), ",");
    // The index in WarningBits is the bit number, so the order of that array matters. A byte of
    // 05h gives 1 for the spare space and reliability rows and 0 for the other three.
    for (size_t bit = 0; bit < std::size(WarningBits); ++bit)
        table->AddRow(std::string(WarningBits[bit]) + ToDecimalString((warnings >> bit) & 1), ",");
    AddPageRows(PlainRows);
    for (const Counter& counter : Counters)
    {
        // The upper half first; the lower half zero-filled behind a non-zero upper half.
        const uint64_t low = ReadLe(counter.offset, 8);
        const uint64_t high = ReadLe(counter.offset + 8, 8);
        // The padding keeps the place value of the lower half: high 1 and low 2Ah print as
        // 1000000000000002A, not 12A. With high 0, two hexadecimal conversions still run, so the
        // upper half contributes whatever ToHexString gives for 0.
        table->AddRow(std::string(counter.label) + ToHexString(high, 0) + ToHexString(low, high == 0 ? 0 : 16), ",");
    }
    if (device != nullptr && device->GetBoolAttribute(DeviceManagement::DevAttr::NVME_1_2_Supported))
        AddPageRows(LaterRows);
}
