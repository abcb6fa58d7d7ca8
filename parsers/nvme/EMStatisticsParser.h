#pragma once

#include "parsers/nvme/NVMeLogParser.h"

// The maker's endurance-manager statistics log (C4h). It has no title of its own.
class EMStatisticsParser : public NVMeLogParser
{
public:
    explicit EMStatisticsParser(DeviceManagement::Device* device);
    void SetData() override;
};
