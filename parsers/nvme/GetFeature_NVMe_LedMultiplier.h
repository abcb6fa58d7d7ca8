#pragma once

#include <cstdint>

#include "parsers/nvme/GetFeature_NVMe_LedActivity.h"

// The base of the four LED duration multipliers (I/O and format, on and off): the setting's
// value is shown in decimal and stored as its attribute as the drive gives it. They differ only
// in their row of names.
class GetFeature_NVMe_LedMultiplier : public GetFeature_NVMe_LedActivity
{
public:
    struct Row
    {
        uint32_t setting;        // the selector's setting number
        const char* displayName; // the table's name in a message reply
        const char* label;       // the row's label, ending in ","
        const Attribute* key;
    };

    void SetData() override;

protected:
    GetFeature_NVMe_LedMultiplier(DeviceManagement::Device* device, const Row& names);

private:
    const Row& names_;
};
