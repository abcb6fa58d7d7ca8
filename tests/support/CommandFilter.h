#pragma once

#include <cstdint>
#include <vector>

#include "support/SimulatedDrive.h"

namespace QuillonTest
{

// The commands of a command log with the given opcode, in order.
inline std::vector<SimCommand> WithOpcode(const std::vector<SimCommand>& commands, uint8_t opcode)
{
    std::vector<SimCommand> found;
    for (const SimCommand& command : commands)
    {
        if (command.Opcode() == opcode)
            found.push_back(command);
    }
    return found;
}

} // namespace QuillonTest
