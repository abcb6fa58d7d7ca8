#pragma once

#include <string>

#include "parsers/nvme/NVMeLogParser.h"

// The maker's endurance-manager statistics log (C4h). It has no title of its own.
class EMStatisticsParser : public NVMeLogParser
{
public:
    explicit EMStatisticsParser(DeviceManagement::Device* device);
    ~EMStatisticsParser() override;

    void ToPropertyTree(boost::property_tree::ptree& tree) override;
    void SetData() override;
};
