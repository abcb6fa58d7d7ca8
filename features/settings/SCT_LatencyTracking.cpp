/*
 * Maps the enable flag to state 1 or 0 and hands it, with the D804h code, to the base class's
 * preparation.
 */
#include "features/settings/SCT_LatencyTracking.h"

SCT_LatencyTracking::SCT_LatencyTracking(DeviceManagement::Device* boundDevice, bool query, bool enable,
                                         FeatureCallbacks* featureCallbacks)
    : SCT_Feature_Control(boundDevice, featureCallbacks)
{
    PrepareQueryOrSet(FeatureCode, query, enable ? 1 : 0, 0);
}

SCT_LatencyTracking::~SCT_LatencyTracking() = default;
