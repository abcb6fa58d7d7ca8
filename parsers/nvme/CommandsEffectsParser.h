#pragma once

#include <string>

#include "parsers/nvme/NVMeLogParser.h"

// The Commands Supported and Effects log (05h) of the controller: one block per supported admin
// and I/O command.
class CommandsEffectsParser : public NVMeLogParser
{
public:
    explicit CommandsEffectsParser(DeviceManagement::Device* device);
    ~CommandsEffectsParser() override;

    std::string GetDisplayName() override;
    void ToPropertyTree(boost::property_tree::ptree& tree) override;
    void SetData() override;
};
