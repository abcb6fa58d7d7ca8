#pragma once

#include "devicemanagement/commands/CommandSet.h"

namespace DeviceManagement
{

// The command set of the Tarn persistent-memory family, type "Tarn". It lives with the command
// layer because the command-set factory makes it for a path of type "Tarn"; its command wrappers
// send through CommandSet::SendCommand.
class CommandSet_Tarn : public CommandSet
{
public:
    CommandSet_Tarn(AttributeCollection* attributes, CommandPath* path);
    ~CommandSet_Tarn() override;

    CommandSet* Clone(const CommandSetBinding& device) const override;
};

} // namespace DeviceManagement
