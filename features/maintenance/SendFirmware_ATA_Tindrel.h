#pragma once

#include "features/maintenance/SendFirmware_ATA.h"

// The ATA download for the Tindrel family: the ordinary download, then one more DOWNLOAD
// MICROCODE (subcommand 07h, one block: the image's first 512 bytes) with the family's fixed
// value in the buffer-offset field. A refused extra command gives 19 (state 1).
class SendFirmware_ATA_Tindrel : public SendFirmware_ATA
{
public:
    SendFirmware_ATA_Tindrel(DeviceManagement::Device* boundDevice, FeatureCallbacks* featureCallbacks);
    ~SendFirmware_ATA_Tindrel() override;

    bool Execute() override;

    // The value the family expects in the extra command's buffer offset (LBA 15:8 and 23:16).
    // The maker has not published it; this is the build's placeholder, kept in one place.
    static constexpr uint16_t ExtraDownloadOffset = 0x0000;
    static constexpr uint8_t ExtraDownloadSubcommand = 0x07;
};
