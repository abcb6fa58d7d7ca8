#include "devicemanagement/commands/CommandSet_Tarn.h"

#include "devicemanagement/commands/TarnCommandTable.h"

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

int32_t CommandSet_Tarn::SendTarnCommand(int32_t family, int32_t commandIndex, TarnCommandRecord* data,
                                         uint8_t selector, void* context)
{
    TarnCommandRecord command{};
    command.Selector = selector;
    // A pair outside the table would otherwise go out as the NO-OP opcode.
    if (!TarnCommandTable::GetInstance().FillOpcode(command, family, commandIndex))
        return Status::InvalidArguments;
    // The path reads the record by its fixed layout, so no command length; the data is the whole
    // caller's record, one block of its own size, not the drive's sector size.
    return SendCommand(&command, 0, nullptr, 0, 0, DataBuffer(data, data ? sizeof(TarnCommandRecord) : 0), 1,
                       sizeof(TarnCommandRecord), context);
}

#define QUILLON_TARN_DEFINE(op, sub, family, index)                                                               \
    int32_t CommandSet_Tarn::tarnOp##op##_##sub(TarnCommandRecord* data, uint8_t selector, void* context)          \
    {                                                                                                              \
        return SendTarnCommand(family, index, data, selector, context);                                            \
    }
QUILLON_TARN_OPERATIONS(QUILLON_TARN_DEFINE)
#undef QUILLON_TARN_DEFINE

} // namespace DeviceManagement
