#pragma once

#include <cstdint>
#include <string>

namespace DeviceManagement
{

// The values of one row of the Tarn command table.
struct TarnCommandRow
{
    uint8_t opcode;
    uint8_t subOpcode;
    int32_t family;
    int32_t commandIndex;
    uint8_t flag1;
};

// One command of the Tarn firmware interface, found by its family and command index. The default
// descriptor is the NO-OP command, which is not a row of the table.
class TarnCommandDescriptor
{
public:
    TarnCommandDescriptor();

    uint8_t GetOpcode() const { return Opcode; }
    uint8_t GetSubOpcode() const { return SubOpcode; }
    int32_t GetFamily() const { return Family; }
    int32_t GetCommandIndex() const { return CommandIndex; }
    const std::string& GetName() const { return Name; }
    uint8_t GetFlag1() const { return Flag1; }
    uint8_t GetFlag2() const { return Flag2; }
    uint8_t GetFlag3() const { return Flag3; }

protected:
    // A table row: its values, an empty name, flags 2 and 3 set.
    void SetRow(const TarnCommandRow& row);

    uint8_t Opcode;
    uint8_t SubOpcode;
    std::string Name;
    int32_t Family;
    int32_t CommandIndex;
    uint8_t Flag1;
    uint8_t Flag2;
    uint8_t Flag3;
};

} // namespace DeviceManagement
