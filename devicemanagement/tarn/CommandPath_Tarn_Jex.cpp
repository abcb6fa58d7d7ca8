#include "devicemanagement/tarn/CommandPath_Tarn_Jex.h"

#include "core/Status.h"
#include "devicemanagement/commands/CPType.h"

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
    return Status::Success;
}

int32_t CommandPath_Tarn_Jex::SendOpcodeCore(void*, uint8_t, void*, uint8_t, uint8_t, DataBuffer)
{
    return Status::NotImplemented;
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
