#pragma once

#include "features/maintenance/SendFirmware.h"

// Firmware download to a SCSI or SAS drive: WRITE BUFFER mode 07h (download microcode with
// offsets, save and activate), buffer ID 0, in pieces of at most 4096 bytes. Each piece carries
// its byte offset in the CDB and a data-out of exactly its parameter list length, so the drive
// assembles the image from the pieces. The command timeout is 200 seconds for the run, restored
// after. Status 1 on success, 10 for an empty image or one past the 24-bit offset, 19 when a
// piece is refused (the rest is not sent).
class SendFirmware_SCSI : public SendFirmware
{
public:
    SendFirmware_SCSI(DeviceManagement::Device* boundDevice, FeatureCallbacks* featureCallbacks);
    ~SendFirmware_SCSI() override;

    bool Execute() override;
    void Initialize() override;
    // Not used: the SCSI download has its own loop.
    bool DownloadSegment(const uint8_t* segment, uint16_t blockCount, uint32_t blockOffset) override;

    static constexpr int32_t DownloadTimeoutSeconds = 200;
    static constexpr uint32_t PieceBytes = 4096;
    static constexpr uint8_t DownloadMicrocodeSaveMode = 0x07;

private:
    bool Run();
};
