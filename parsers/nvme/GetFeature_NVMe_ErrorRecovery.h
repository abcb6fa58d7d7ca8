#pragma once

#include "parsers/nvme/GetFeature_NVMe.h"

// Error Recovery (feature 05h): the time-limited error recovery in 100 ms units.
class GetFeature_NVMe_ErrorRecovery : public GetFeature_NVMe
{
public:
    explicit GetFeature_NVMe_ErrorRecovery(DeviceManagement::Device* device);
};
