#pragma once

#include <cstdint>

#include "features/diagnostics/SendReadLog.h"

namespace ReadLog
{

// Pages of an ATA general-purpose log read with READ LOG EXT, at most `sectors per command`
// pages a command, consecutive pages into consecutive 512-byte places of the buffer. Before the
// read the log directory is probed once; when that fails the drive's error is cleared with one
// READ DMA of LBA 0 and the probe sent again, and the read goes on either way.
class SendReadLog_ATA : public SendReadLog
{
public:
    // A log page is 512 bytes whatever the logical sector size is.
    static constexpr uint32_t PageBytes = 512;
    // The page number is 16 bits: a read may not run past page 65535.
    static constexpr uint32_t PageLimit = 0x10000;

    SendReadLog_ATA(DeviceManagement::Device* boundDevice, uint64_t logAddressValue, int32_t sectors,
                    FeatureCallbacks* featureCallbacks);
    ~SendReadLog_ATA() override;

    // 0 with run state 0 when every page was read; 4 (gone, or no buffer) or 119 (a command
    // failed, the pages would pass page 65535 or not fit the buffer) with run state 1.
    bool Execute() override;
    // The drive check, then 118 without an "ATA" command set.
    void Initialize() override;

    void SetSectorsPerCommand(uint8_t sectors) { sectorsPerCommand = sectors; }
    uint8_t GetSectorsPerCommand() const { return sectorsPerCommand; }

    // The READ LOG EXT LBA field of a log address and a page number.
    static uint64_t LogAddressValue(uint8_t address, uint32_t page);
    static uint8_t AddressOf(uint64_t logAddressValue) { return static_cast<uint8_t>(logAddressValue & 0xFF); }
    static uint32_t PageOf(uint64_t logAddressValue);

private:
    // Reads the log directory; on failure clears the error and reads it once more.
    void ProbeWithErrorClearing();

    uint8_t sectorsPerCommand = 255;
};

} // namespace ReadLog
