#pragma once

#include "parsers/nvme/NVMeLogParser.h"

// The Commands Supported and Effects log (05h) of the controller: one block per supported admin
// and I/O command.
class CommandsEffectsParser : public NVMeLogParser
{
public:
    explicit CommandsEffectsParser(DeviceManagement::Device* device);
    void SetData() override;
};
