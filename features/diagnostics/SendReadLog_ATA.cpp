/*
 * Reads consecutive pages of an ATA log into the caller's buffer, split into commands of limited
 * size. Execute first makes sure that the run can open and that the page range fits in 16 bits,
 * then probes the log directory, and only then loops over the pages. The loop keeps two positions
 * in step, the pages still to read and the byte offset in the buffer.
 */
#include "features/diagnostics/SendReadLog_ATA.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/Logger.h"
#include "core/StringConversions.h"
#include "devicemanagement/DevAttr.h"
#include "devicemanagement/Device.h"
#include "devicemanagement/commands/CommandSet_ATA.h"
#include "devicemanagement/commands/DataBuffer.h"

namespace ReadLog
{

namespace
{
const char* const SourceName = "SendReadLog_ATA";
}

SendReadLog_ATA::SendReadLog_ATA(DeviceManagement::Device* boundDevice, uint64_t logAddressValue, int32_t sectors,
                                 FeatureCallbacks* featureCallbacks)
    : SendReadLog(boundDevice, logAddressValue, sectors, featureCallbacks)
{
    SendReadLog_ATA::Initialize();
    sectorsPerCommand = 255;
}

SendReadLog_ATA::~SendReadLog_ATA() = default;

// The page number is split around a gap: its low byte goes to bits 15:8 and its high byte to bits
// 39:32. Address 0x30 with page 0x0102 gives 0x100000230. Page bits above 16 are dropped, so the
// caller must check the range first.
uint64_t SendReadLog_ATA::LogAddressValue(uint8_t address, uint32_t page)
{
    return static_cast<uint64_t>(address) | (static_cast<uint64_t>(page & 0xFF) << 8) |
           (static_cast<uint64_t>((page >> 8) & 0xFF) << 32);
}

// The inverse of LogAddressValue for the page: 0x100000230 gives 0x02 | 0x01 << 8 = 0x0102.
uint32_t SendReadLog_ATA::PageOf(uint64_t logAddressValue)
{
    return static_cast<uint32_t>(((logAddressValue >> 8) & 0xFF) | (((logAddressValue >> 32) & 0xFF) << 8));
}

void SendReadLog_ATA::Initialize()
{
    InitializeWith(SourceName, ataCommandSet);
}

void SendReadLog_ATA::ProbeWithErrorClearing()
{
    // No null test here: Execute calls this only after OpenReadRun has found both the device and
    // the command set.
    auto* ata = static_cast<DeviceManagement::CommandSet_ATA*>(ataCommandSet);
    // READ DMA moves one logical sector, the probe one log page: the scratch holds the larger.
    const uint32_t sectorSize = device->GetUInt32Attribute(DeviceManagement::DevAttr::SectorSize);
    std::vector<uint8_t> scratch(std::max(PageBytes, sectorSize), 0);
    const DeviceManagement::DataBuffer page = DeviceManagement::DataBuffer(scratch).First(PageBytes);
    if (ata->ataReadLogExt(page, 0, 1, 0) == Status::Success)
        return;
    Logger::Log(SourceName, __LINE__, "Execute", LogError, "Clearing error and resending command.");
    // Neither answer is looked at: the READ DMA only clears the drive's error state.
    ata->ataReadDma(DeviceManagement::DataBuffer(scratch), 0, 1);
    ata->ataReadLogExt(page, 0, 1, 0);
}

bool SendReadLog_ATA::Execute()
{
    if (!OpenReadRun(SourceName, ataCommandSet))
        return false;

    const uint32_t startPage = PageOf(logAddress);
    // A wrapped page number would read other pages and pass them off as the ones asked for.
    if (static_cast<uint64_t>(startPage) + sectorCount > PageLimit)
        return FailRead(SourceName, "The pages to read run past page 65535 (0xFFFF); nothing was read.");

    ProbeWithErrorClearing();

    auto* ata = static_cast<DeviceManagement::CommandSet_ATA*>(ataCommandSet);
    const uint8_t address = AddressOf(logAddress);
    // A setting of 0 would make `count` 0 and the loop endless, so it is taken as 1.
    const uint32_t perCommand = sectorsPerCommand == 0 ? 1 : sectorsPerCommand;
    uint32_t remaining = sectorCount;
    uint64_t offset = 0;
    // With 600 pages from page 10 and 255 a command, the loop reads 255, 255 and 90 pages,
    // starting at pages 10, 265 and 520 and at byte offsets 0, 130560 and 261120. A sector count
    // of 0 skips the loop and passes.
    while (remaining != 0)
    {
        const uint32_t count = std::min(perCommand, remaining);
        const uint64_t bytes = static_cast<uint64_t>(count) * PageBytes;
        // The buffer is checked before every command, so no drive reply lands past its end.
        if (offset + bytes > length)
            return FailRead(SourceName, "Read Log Ext command failed.");
        const uint32_t page = startPage + (sectorCount - remaining);
        const DeviceManagement::DataBuffer chunk(buffer + offset, static_cast<uint32_t>(bytes));
        // The address is packed anew for each command, because adding to the packed value would
        // not carry from bits 15:8 to bits 39:32.
        if (ata->ataReadLogExt(chunk, LogAddressValue(address, page), static_cast<uint16_t>(count), 0) != 0)
            return FailRead(SourceName, "Read Log Ext command failed.");
        offset += bytes;
        remaining -= count;
    }
    return PassRead(SourceName);
}

} // namespace ReadLog
