#include "devicemanagement/commands/CommandSet_Tarn.h"

namespace DeviceManagement
{

CommandSet_Tarn::CommandSet_Tarn(AttributeCollection* attributes, CommandPath* path) : CommandSet(attributes, path)
{
    SetType(CSType::Tarn);
}

CommandSet_Tarn::~CommandSet_Tarn() = default;

CommandSet* CommandSet_Tarn::Clone(const CommandSetBinding& device) const
{
    return new CommandSet_Tarn(device.attributes, device.path);
}

} // namespace DeviceManagement
