/*
 * Sets a descriptor first to the NO-OP defaults and then, for table commands, to the values of one
 * row.
 */
#include "devicemanagement/commands/TarnCommandDescriptor.h"

namespace DeviceManagement
{

TarnCommandDescriptor::TarnCommandDescriptor()
    : Opcode(0x00), SubOpcode(0x00), Name("Null or NO-OP command, with 00h opcode"), Family(0), CommandIndex(0),
      Flag1(0), Flag2(1), Flag3(1)
{
}

void TarnCommandDescriptor::SetRow(const TarnCommandRow& row)
{
    Opcode = row.opcode;
    SubOpcode = row.subOpcode;
    // A row has no name, so the NO-OP text must not stay behind.
    Name.clear();
    Family = row.family;
    CommandIndex = row.commandIndex;
    Flag1 = row.flag1;
    Flag2 = 1;
    Flag3 = 1;
}

} // namespace DeviceManagement
