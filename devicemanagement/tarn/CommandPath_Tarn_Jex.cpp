#include "devicemanagement/tarn/CommandPath_Tarn_Jex.h"

#include "devicemanagement/commands/CPType.h"
#include "devicemanagement/commands/CommandStatus.h"

namespace DeviceManagement
{

CommandPath_Tarn_Jex::CommandPath_Tarn_Jex(const std::string& devicePath)
{
    // Opening a node only to leave it unused can have effects of its own (a tape rewinds).
    SetDevicePath(devicePath);
    SetType(CPType::Tarn);
    SetName("Tarn");
}

CommandPath_Tarn_Jex::~CommandPath_Tarn_Jex() = default;

int32_t CommandPath_Tarn_Jex::Open()
{
    return CommandStatus::Success;
}

int32_t CommandPath_Tarn_Jex::SendOpcodeCore(void*, uint8_t, void*, uint8_t, uint8_t, DataBuffer)
{
    return CommandStatus::NotImplemented;
}

bool CommandPath_Tarn_Jex::TestDevice()
{
    return true;
}

CommandPath* CommandPath_Tarn_Jex::Clone() const
{
    auto* clone = new CommandPath_Tarn_Jex(GetDevicePath());
    CopyIdentityTo(*clone);
    return clone;
}

} // namespace DeviceManagement
