// The Tarn simulator's status-mailbox lines, as the mailbox exchange reads one complete line: the
// 128-byte response payload from its tokens and the status word, then the hex number reader on
// the same text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "devicemanagement/commands/TarnCommandRecord.h"
#include "devicemanagement/tarn/CommandPath_Tarn_Fennik.h"

using DeviceManagement::CommandPath_Tarn_Fennik;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A line as the work folder hands it: without its newline, ending at the first one.
    std::string line(reinterpret_cast<const char*>(data), size);
    const size_t newline = line.find('\n');
    if (newline != std::string::npos)
        line.resize(newline);
    if (line.empty())
        return 0;
    DeviceManagement::TarnCommandRecord record;
    CommandPath_Tarn_Fennik::ParsePayload(line, record);
    record.Status = CommandPath_Tarn_Fennik::ReadStatusWord(line);
    volatile uint8_t sink = record.OutputData[record.OutputLength - 1];
    (void)sink;
    DeviceManagement::ReleaseTarnOutput(record);
    return 0;
}
