#include "features/settings/SCT_Power_Governor_Burst_Power.h"

const SCT_Power_Governor_Burst_Power::Texts SCT_Power_Governor_Burst_Power::Entry =
    {"SCT_Power_Governor_Burst_Power", "-pg_burst", "burst"};

SCT_Power_Governor_Burst_Power::SCT_Power_Governor_Burst_Power(DeviceManagement::Device* boundDevice,
                                                               FeatureCallbacks* featureCallbacks)
    : SCT_Power_Governor_Power(boundDevice, featureCallbacks)
{
}

SCT_Power_Governor_Burst_Power::~SCT_Power_Governor_Burst_Power() = default;
