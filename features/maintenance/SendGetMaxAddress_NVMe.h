#pragma once

#include "features/maintenance/SendGetMaxAddress.h"

// The NVMe native maximum: the maker's Get Features C2h, in 512-byte units on drives with
// 4096-byte sectors.
class SendGetMaxAddress_NVMe : public SendGetMaxAddress
{
public:
    SendGetMaxAddress_NVMe(DeviceManagement::Device* device, FeatureCallbacks* featureCallbacks);
    ~SendGetMaxAddress_NVMe() override;

    void Initialize() override;
    bool ReadNativeMax() override;
};
