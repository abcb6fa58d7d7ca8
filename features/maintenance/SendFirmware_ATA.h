#pragma once

#include "features/maintenance/SendFirmware.h"

// Firmware download to an ATA drive: DOWNLOAD MICROCODE subcommand 03h (with offsets), one
// segment at a time through the base's loop. Around the download the drive is prepared: SMART
// off, STANDBY IMMEDIATE, the segments, a 5-second pause, STANDBY IMMEDIATE again, SMART on.
// Drives behind an LSI controller and RAID members skip the preparation (decided once, on the
// device the object is built on). Status after construction: 1, or 98 when the drive does not
// offer DOWNLOAD MICROCODE. Execute adds 84 (SMART enable failed), 85 (SMART disable failed) and
// 86 (the first STANDBY IMMEDIATE failed) to the base's codes.
class SendFirmware_ATA : public SendFirmware
{
public:
    SendFirmware_ATA(DeviceManagement::Device* boundDevice, FeatureCallbacks* featureCallbacks);
    ~SendFirmware_ATA() override;

    bool Execute() override;
    void Initialize() override;
    bool DownloadSegment(const uint8_t* segment, uint16_t blockCount, uint32_t blockOffset) override;

    // Enable: SMART ENABLE OPERATIONS. Disable: SMART DISABLE OPERATIONS when the drive reports
    // SMART on, else SMART ENABLE OPERATIONS. False with 84 or 85 when the drive refused.
    bool SetSmartState(bool enable);
    bool EnableSmart();
    bool DisableSmart();

    bool PreparesDrive() const { return prepareDrive; }

    // The pause between the last segment and the closing steps, in seconds.
    static constexpr int32_t SettleSeconds = 5;

protected:
    // Builds without running this level's Initialize twice (the Tindrel variant's entry).
    struct Variant
    {
    };
    SendFirmware_ATA(DeviceManagement::Device* boundDevice, FeatureCallbacks* featureCallbacks, Variant);

    // DOWNLOAD MICROCODE through the "ATA" set with `blockCount` blocks of `segment`.
    int32_t SendDownload(const uint8_t* segment, uint8_t subcommand, uint16_t blockCount, uint32_t bufferOffset);

private:
    bool prepareDrive = true;
};
