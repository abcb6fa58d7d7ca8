#pragma once

#include <string>

#include "devicemanagement/commands/CommandPath.h"

namespace DeviceManagement
{

// The command path of the Tarn hardware product. It sends nothing to any device: every command
// completes with 0 and the caller's data is left untouched, and the device always counts as
// present. Type and name "Tarn".
class CommandPath_Tarn_Jex : public CommandPath
{
public:
    explicit CommandPath_Tarn_Jex(const std::string& devicePath);
    ~CommandPath_Tarn_Jex() override;

    // 0 at once; reads and writes none of its arguments.
    int32_t SendOpcodeCore(void* command, uint8_t commandLength, void* response, uint8_t responseLength,
                           uint8_t protocolFlags, DataBuffer data) override;
    // Always true.
    bool TestDevice() override;
    CommandPath* Clone() const override;
};

} // namespace DeviceManagement
