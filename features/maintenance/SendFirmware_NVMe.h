#pragma once

#include "features/maintenance/SendFirmware.h"

// Firmware download to an NVMe controller: Firmware Image Download (11h) in pieces of at most
// 1024 dwords, Firmware Commit (10h) of slot 1 with commit action 1 (replace, activate at the
// next reset), then the adapter reset and an Identify Controller poll until the controller
// answers again, and the system rescan. The command timeout is 200 seconds for the whole run and
// the previous value is restored on every path. Status 1 on success, 10 for an empty image or one
// whose last dword offset does not fit, 19 for any refusal.
class SendFirmware_NVMe : public SendFirmware
{
public:
    SendFirmware_NVMe(DeviceManagement::Device* boundDevice, FeatureCallbacks* featureCallbacks);
    ~SendFirmware_NVMe() override;

    bool Execute() override;
    void Initialize() override;
    // Not used: the NVMe download has its own loop.
    bool DownloadSegment(const uint8_t* segment, uint16_t blockCount, uint32_t blockOffset) override;

    // Adapter reset, then Identify Controller until it answers (one try a second, as many tries
    // as the command timeout has seconds). 0 when it answered, else the last failure.
    int32_t nvmeReset();

    static constexpr int32_t DownloadTimeoutSeconds = 200;
    static constexpr uint32_t PieceDwords = 1024;
    static constexpr uint8_t CommitSlot = 1;
    static constexpr uint8_t CommitAction = 1;
    // Garrow controllers report a commit that needs an NVM subsystem reset as Status Code Type 1
    // (command specific), Status Code 10h; the image is committed and the reset follows.
    static constexpr uint8_t CommandSpecificStatus = 1;
    static constexpr uint8_t ActivationNeedsSubsystemReset = 0x10;

private:
    bool Run();
};
