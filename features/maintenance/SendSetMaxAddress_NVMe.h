#pragma once

#include "features/maintenance/SendSetMaxAddress.h"

// The NVMe maximum: the maker's Set Features C1h (in 512-byte units on drives with 4096-byte
// sectors), then an adapter reset and a rescan.
class SendSetMaxAddress_NVMe : public SendSetMaxAddress
{
public:
    SendSetMaxAddress_NVMe(DeviceManagement::Device* device, uint64_t maximum, FeatureCallbacks* featureCallbacks);
    ~SendSetMaxAddress_NVMe() override;

    bool SetMaxAddress() override;
};
