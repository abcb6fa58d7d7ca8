#pragma once

#include <cstdint>

#include "features/maintenance/SendGetMaxAddress.h"

// The ATA native maximum: GET NATIVE MAX ADDRESS EXT where the drive has the accessible
// max address feature set, else READ NATIVE MAX ADDRESS EXT with the 28-bit command as fallback.
class SendGetMaxAddress_ATA : public SendGetMaxAddress
{
public:
    SendGetMaxAddress_ATA(DeviceManagement::Device* device, FeatureCallbacks* featureCallbacks);
    ~SendGetMaxAddress_ATA() override;

    bool ReadNativeMax() override;
    void SetNativeMax();

    // The address in a response image: LBA 47:0 from the current and previous registers, or LBA
    // 27:0 with bits 27:24 in the low nibble of the returned Device register.
    static uint64_t DecodeNativeMax(const uint8_t* image, uint32_t size, bool lba48);
};
