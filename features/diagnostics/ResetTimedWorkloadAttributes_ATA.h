#pragma once

#include "features/diagnostics/ResetTimedWorkloadAttributes.h"

// The ATA reset: SMART EXECUTE OFF-LINE IMMEDIATE with sub-command 40h, then SMART READ DATA.
class ResetTimedWorkloadAttributes_ATA : public ResetTimedWorkloadAttributes
{
public:
    static constexpr uint8_t ResetSubcommand = 0x40;

    ResetTimedWorkloadAttributes_ATA(DeviceManagement::Device* boundDevice, FeatureCallbacks* featureCallbacks);
    ~ResetTimedWorkloadAttributes_ATA() override;

    void Initialize() override;

protected:
    // 120 when the reset command fails.
    bool reset() override;
};
