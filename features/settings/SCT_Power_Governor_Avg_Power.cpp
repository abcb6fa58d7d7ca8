#include "features/settings/SCT_Power_Governor_Avg_Power.h"

const SCT_Power_Governor_Avg_Power::Texts SCT_Power_Governor_Avg_Power::Entry =
    {"SCT_Power_Governor_Avg_Power", "-pg_average", "average"};

SCT_Power_Governor_Avg_Power::SCT_Power_Governor_Avg_Power(DeviceManagement::Device* boundDevice,
                                                           FeatureCallbacks* featureCallbacks)
    : SCT_Power_Governor_Power(boundDevice, featureCallbacks)
{
}

SCT_Power_Governor_Avg_Power::~SCT_Power_Governor_Avg_Power() = default;
