#pragma once

#include <cstdint>

#include "cli/Function.h"

// Base of the native-maximum readers: the value read (the highest LBA the drive could expose
// before a host protected area or accessible-max-address limit) and whether it came from 48-bit
// registers.
class SendGetMaxAddress : public Function
{
public:
    ~SendGetMaxAddress() override;

    bool Execute() override;
    void Initialize() override;
    virtual bool ReadNativeMax() = 0;

    uint64_t GetNativeMaxAddress() const { return nativeMax_; }

protected:
    SendGetMaxAddress(DeviceManagement::Device* device, FeatureCallbacks* featureCallbacks);

    uint64_t nativeMax_ = 0;
    bool lba48_ = false;
};
