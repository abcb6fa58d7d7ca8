#pragma once

#include <cstdint>

#include "features/settings/SCT_Feature_Control.h"

// A feature-control setting that also reports its option flags and is open to every drive that
// passes the SCT checks, whatever its product line. A query asks for the state (function 0002h)
// or, with `askOptionFlags`, for the option flags (0003h); a set writes `value` with option flags
// 0001h, or 0 when `isVolatile`.
class SCT_Open_Setting : public SCT_Feature_Control
{
public:
    ~SCT_Open_Setting() override;

    // SCT::Initialize alone, logged under the setting's own source name.
    void Initialize() override;

protected:
    SCT_Open_Setting(DeviceManagement::Device* device, const char* sourceName, uint16_t featureCode, bool query,
                     bool askOptionFlags, bool isVolatile, uint16_t value, FeatureCallbacks* featureCallbacks);

private:
    const char* sourceName_;
};
