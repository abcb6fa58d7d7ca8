#pragma once

#include "parsers/nvme/GetFeature_NVMe.h"

// Write Atomicity Normal (feature 0Ah): the disable-normal bit.
class GetFeature_NVMe_WriteAtomicity : public GetFeature_NVMe
{
public:
    explicit GetFeature_NVMe_WriteAtomicity(DeviceManagement::Device* device);
};
