#pragma once

#include <cstdint>

#include "cli/Function.h"

class SendGetMaxAddress;

// Reads a drive's native maximum LBA through the reader of its protocol (ATA wins when a device
// has both). The Drive Information screen and "-max_address" use it.
class GetMaxAddress : public Function
{
public:
    GetMaxAddress(DeviceManagement::Device* device, FeatureCallbacks* featureCallbacks);
    ~GetMaxAddress() override;

    bool Execute() override;
    void Initialize() override;

    // The value read; meaningful only after Execute returned true.
    uint64_t GetNativeMaxAddress() const;

    // The reader the program entry installs for the Drive Information screen.
    static bool ReadNativeMax(DeviceManagement::Device* device, uint64_t& nativeMax);

private:
    SendGetMaxAddress* reader_ = nullptr;
};
