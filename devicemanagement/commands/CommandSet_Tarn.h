#pragma once

#include <cstdint>

#include "devicemanagement/commands/CommandSet.h"
#include "devicemanagement/commands/TarnCommandRecord.h"
#include "devicemanagement/commands/TarnOperations.h"

namespace DeviceManagement
{

// The command set of the Tarn persistent-memory family, type "Tarn". It lives with the command
// layer because the command-set factory makes it for a path of type "Tarn".
//
// One operation per row of the Tarn command table, named tarnOpOO_SS after the row's opcode and
// sub-opcode. Each builds a zeroed command record with the selector and the row's opcodes and
// sends it through SendCommand with the caller's data record as the data; the path copies the
// request payload from the data record and the result back into it. The status is the path's.
class CommandSet_Tarn : public CommandSet
{
public:
    CommandSet_Tarn(AttributeCollection* attributes, CommandPath* path);
    ~CommandSet_Tarn() override;

    CommandSet* Clone(const CommandSetBinding& device) const override;

#define QUILLON_TARN_DECLARE(op, sub, family, index)                                                              \
    int32_t tarnOp##op##_##sub(TarnCommandRecord* data, uint8_t selector, void* context = nullptr);
    QUILLON_TARN_OPERATIONS(QUILLON_TARN_DECLARE)
#undef QUILLON_TARN_DECLARE

    // The operation of one (family, command index) pair; 73 for a pair the table does not hold.
    int32_t SendTarnCommand(int32_t family, int32_t commandIndex, TarnCommandRecord* data, uint8_t selector,
                            void* context = nullptr);
};

} // namespace DeviceManagement
