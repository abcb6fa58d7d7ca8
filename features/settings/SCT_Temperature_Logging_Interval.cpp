/*
 * Builds the request for feature 0003h by handing the feature code, the name text and the caller's
 * arguments unchanged to SCT_Open_Setting, which supplies the behaviour; nothing is checked or
 * converted here.
 */
#include "features/settings/SCT_Temperature_Logging_Interval.h"

SCT_Temperature_Logging_Interval::SCT_Temperature_Logging_Interval(DeviceManagement::Device* boundDevice, bool query,
                                                                   bool askOptionFlags, bool isVolatile, uint16_t value,
                                                                   FeatureCallbacks* featureCallbacks)
    : SCT_Open_Setting(boundDevice, "SCT_Temperature_Logging_Interval", FeatureCode, query, askOptionFlags, isVolatile,
                       value, featureCallbacks)
{
}

SCT_Temperature_Logging_Interval::~SCT_Temperature_Logging_Interval() = default;
