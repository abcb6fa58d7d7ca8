// SCSI sense in both forms and the ATA registers read back from it, as the SCSI paths hand the
// kernel's sense buffer over: the bytes the kernel says it wrote, inside the 32-byte buffer the
// paths give it. The first byte picks the decoder. The sense side also judges whether its unit
// attention reports a change of the drive, and reads the bytes as a CDB that may be resent.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "devicemanagement/commands/AtaTaskfile.h"
#include "devicemanagement/commands/CommandPath_ATA_SCSI.h"
#include "devicemanagement/commands/ScsiSense.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const bool registers = data[0] & 1;
    ++data;
    --size;
    uint8_t buffer[32] = {};
    uint32_t length = size < sizeof(buffer) ? static_cast<uint32_t>(size) : sizeof(buffer);
    std::memcpy(buffer, data, length);
    if (registers)
    {
        DeviceManagement::AtaTaskfile current, previous;
        DeviceManagement::CommandPath_ATA_SCSI::ParseAtaStatusReturn(buffer, length, current, previous);
        return 0;
    }
    DeviceManagement::ScsiSense sense(buffer, length);
    // The decoded fields keep to their widths and the valid bytes.
    if (sense.SenseKey() > 0x0F || sense.ResponseCode() > 0x7F || sense.Length() > length)
        __builtin_trap();
    volatile uint32_t sink = sense.SenseKey() + sense.AdditionalSenseCode() + sense.Length() +
                             (sense.ReportsDriveStateChange() ? 1u : 0u) +
                             // The same bytes read as a CDB of each length the paths send.
                             (DeviceManagement::CommandPath_SCSI::ChangesNothing(buffer, 6) ? 1u : 0u) +
                             (DeviceManagement::CommandPath_SCSI::ChangesNothing(buffer, 12) ? 1u : 0u) +
                             (DeviceManagement::CommandPath_SCSI::ChangesNothing(buffer, 16) ? 1u : 0u) +
                             (DeviceManagement::CommandPath_SCSI::ChangesNothing(buffer, static_cast<uint8_t>(length)) ? 1u : 0u);
    for (uint8_t type : {0x00, 0x01, 0x02, 0x03, 0x09, 0x0a})
        for (uint8_t minimum : {0, 2, 10, 12})
            if (const uint8_t* d = sense.FindDescriptor(type, minimum))
            {
                // A descriptor found is of the type asked for, long enough, and whole after
                // the 8-byte header.
                const size_t at = static_cast<size_t>(d - buffer);
                if (d[0] != type || d[1] < minimum || at < 8 || at + 2 + d[1] > sense.Length())
                    __builtin_trap();
                sink = sink + d[0] + d[1 + minimum];
            }
    (void)sink;
    return 0;
}
