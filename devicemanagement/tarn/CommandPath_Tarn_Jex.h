#pragma once

#include <string>

#include "devicemanagement/commands/CommandPath.h"

namespace DeviceManagement
{

// The command path of the Tarn hardware product. It has no transport yet: it opens nothing,
// sends nothing and says so (21, not implemented by this path) instead of reporting a command
// that never ran as completed. The device always counts as present, so a Tarn device on it is
// still built and identified. Type and name "Tarn".
class CommandPath_Tarn_Jex : public CommandPath
{
public:
    explicit CommandPath_Tarn_Jex(const std::string& devicePath);
    ~CommandPath_Tarn_Jex() override;

    // Nothing to open: the path does not use its device path as a node.
    int32_t Open() override;
    // 21 at once; reads and writes none of its arguments.
    int32_t SendOpcodeCore(void* command, uint8_t commandLength, void* response, uint8_t responseLength,
                           uint8_t protocolFlags, DataBuffer data) override;
    // Always true.
    bool TestDevice() override;
    CommandPath* Clone() const override;
};

} // namespace DeviceManagement
