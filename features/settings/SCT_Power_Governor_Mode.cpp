/*
 * Prepares one query or set of the D001h mode; the value is passed on with no range check here.
 */
#include "features/settings/SCT_Power_Governor_Mode.h"

SCT_Power_Governor_Mode::SCT_Power_Governor_Mode(DeviceManagement::Device* boundDevice, bool query, uint16_t value,
                                                 FeatureCallbacks* featureCallbacks)
    : SCT_Feature_Control(boundDevice, featureCallbacks)
{
    PrepareQueryOrSet(FeatureCode, query, value, 0);
}

SCT_Power_Governor_Mode::~SCT_Power_Governor_Mode() = default;
