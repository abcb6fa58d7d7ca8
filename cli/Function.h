#pragma once

#include "cli/Feature.h"

// The base of every feature that sends commands to change or exercise a drive (firmware update,
// format, sanitize, secure erase, self-tests, SCT and Set Features commands, log reads, maximum
// address, standby). It adds nothing to Feature; it marks the family.
class Function : public Feature
{
public:
    ~Function() override;

protected:
    Function(DeviceManagement::Device* boundDevice, FeatureCallbacks* featureCallbacks);
};
