#pragma once

#include <cstdint>

#include "features/settings/SCT_Open_Setting.h"

// Feature control of feature 0003h: the drive's temperature logging interval in minutes
// (1 to 65535).
class SCT_Temperature_Logging_Interval : public SCT_Open_Setting
{
public:
    static constexpr uint16_t FeatureCode = 0x0003;

    SCT_Temperature_Logging_Interval(DeviceManagement::Device* device, bool query, bool askOptionFlags, bool isVolatile,
                                     uint16_t value, FeatureCallbacks* featureCallbacks);
    ~SCT_Temperature_Logging_Interval() override;
};
