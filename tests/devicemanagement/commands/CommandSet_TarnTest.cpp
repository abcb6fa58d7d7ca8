/*
 * Runs the Tarn command set against a path that records what it is handed and sends nothing.
 * Operations are called through a table expanded from a macro list, so the method called and the
 * opcodes expected of it come from the same entry. The recorded bytes, the data address and the
 * returned status are then compared with what that call should give. Further tests check that
 * refused calls never reach the path and that a clone sends through the path it was bound to.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "core/AttributeCollection.h"
#include "core/Status.h"
#include "devicemanagement/commands/CPType.h"
#include "devicemanagement/commands/CSType.h"
#include "devicemanagement/commands/CommandPath.h"
#include "devicemanagement/commands/CommandSet_Tarn.h"
#include "devicemanagement/commands/TarnCommandTable.h"

namespace
{

using namespace DeviceManagement;

// A Tarn-type path that keeps the command record and the data it was handed.
class RecordingPath : public CommandPath
{
public:
    RecordingPath() { SetType(CPType::Tarn); }

    // Copies a full TarnCommandRecord whatever commandLength says, so command must point at one;
    // the tests expect that length to be 0. Only the address and length of the data are kept, not
    // its bytes.
    int32_t SendOpcodeCore(void* command, uint8_t commandLength, void*, uint8_t, uint8_t protocolFlags,
                           DataBuffer data) override
    {
        ++sends;
        std::memcpy(&command_, command, sizeof(command_));
        length = commandLength;
        flags = protocolFlags;
        dataPointer = data.Data();
        dataLength = data.Length();
        return status;
    }

    const TarnCommandRecord& Sent() const { return command_; }

    int sends = 0;
    // Starts at a value no test expects, so a call that never arrives cannot pass for a length of
    // 0.
    uint8_t length = 0xff;
    uint8_t flags = 0xff;
    const void* dataPointer = nullptr;
    uint32_t dataLength = 0;
    int32_t status = 0;

private:
    TarnCommandRecord command_{};
};

using Operation = int32_t (CommandSet_Tarn::*)(TarnCommandRecord*, uint8_t, void*);

struct OperationRow
{
    Operation operation;
    uint8_t opcode;
    uint8_t subOpcode;
};

// Every operation with the opcodes its name promises.
#define QUILLON_TARN_ROW(op, sub, family, index) {&CommandSet_Tarn::tarnOp##op##_##sub, 0x##op, 0x##sub},
// An entry of 07 and 04 becomes &CommandSet_Tarn::tarnOp07_04, 0x07, 0x04: the digits in the name
// are read as hexadecimal.
const OperationRow kOperations[] = {QUILLON_TARN_OPERATIONS(QUILLON_TARN_ROW)};
#undef QUILLON_TARN_ROW

TEST(CommandSetTarn, EveryOperationSendsItsOwnOpcodesInAZeroedRecord)
{
    ASSERT_EQ(sizeof(kOperations) / sizeof(kOperations[0]), TarnCommandTable::GetInstance().GetCount());
    AttributeCollection attributes;
    RecordingPath path;
    CommandSet_Tarn set(&attributes, &path);
    EXPECT_EQ(set.GetType(), CSType::Tarn);
    uint8_t selector = 0;
    for (const OperationRow& row : kOperations)
    {
        TarnCommandRecord data{};
        // The status changes with the row, 40 then 41 and so on, so a fixed return value would
        // fail. The selector is raised before the call, hence the first row compares with 40 + 1 -
        // 1.
        path.status = 40 + selector;
        ++selector;
        ASSERT_EQ((set.*row.operation)(&data, selector, nullptr), 40 + selector - 1);
        const TarnCommandRecord& sent = path.Sent();
        uint8_t expected[sizeof(TarnCommandRecord)] = {};
        expected[0] = selector;
        expected[1] = row.opcode;
        expected[2] = row.subOpcode;
        EXPECT_EQ(std::memcmp(&sent, expected, sizeof(expected)), 0)
            << std::hex << int(row.opcode) << "_" << int(row.subOpcode);
        // The whole caller's record is the data, the record itself is read by its layout.
        EXPECT_EQ(path.dataPointer, &data);
        EXPECT_EQ(path.dataLength, sizeof(TarnCommandRecord));
        EXPECT_EQ(path.length, 0);
        EXPECT_EQ(path.flags, 0);
    }
    EXPECT_EQ(path.sends, 58);

    // The pair of every operation is a row of the table, and each row has one operation.
    const TarnCommandTable& table = TarnCommandTable::GetInstance();
    // Zero matches would mean a table row without an operation, two would mean a pair shared by
    // two operations.
    for (size_t row = 0; row < table.GetCount(); ++row)
    {
        const TarnCommandDescriptor& entry = table.GetEntry(row);
        int matches = 0;
        for (const OperationRow& operation : kOperations)
            matches += operation.opcode == entry.GetOpcode() && operation.subOpcode == entry.GetSubOpcode() ? 1 : 0;
        EXPECT_EQ(matches, 1) << row;
    }
}

TEST(CommandSetTarn, Op07_04WithSelector4SendsThreeBytesAnd37Zeros)
{
    AttributeCollection attributes;
    RecordingPath path;
    CommandSet_Tarn set(&attributes, &path);
    TarnCommandRecord data{};
    std::vector<uint8_t> payload(12, 0xee);
    // The caller's length and pointer are not zero, so copying them into the sent record would
    // show up in the bytes after the third.
    data.InputLength = 12;
    data.InputData = payload.data();
    ASSERT_EQ(set.tarnOp07_04(&data, 4), 0);
    const auto* bytes = reinterpret_cast<const uint8_t*>(&path.Sent());
    EXPECT_EQ(bytes[0], 0x04);
    EXPECT_EQ(bytes[1], 0x07);
    EXPECT_EQ(bytes[2], 0x04);
    for (size_t i = 3; i < sizeof(TarnCommandRecord); ++i)
        EXPECT_EQ(bytes[i], 0) << i;
}

TEST(CommandSetTarn, ANullRecordOrAnUnknownPairSendsNothing)
{
    AttributeCollection attributes;
    RecordingPath path;
    CommandSet_Tarn set(&attributes, &path);
    EXPECT_EQ(set.tarnOp01_00(nullptr, 4), Status::BufferTooSmall);
    TarnCommandRecord data{};
    EXPECT_EQ(set.SendTarnCommand(8, 35, &data, 4), Status::InvalidArguments);
    // One count covers both refusals above: each has to be decided before the path is called.
    EXPECT_EQ(path.sends, 0);
}

TEST(CommandSetTarn, ACloneIsBoundToTheOtherDevice)
{
    AttributeCollection attributes;
    AttributeCollection otherAttributes;
    RecordingPath path;
    RecordingPath otherPath;
    CommandSet_Tarn set(&attributes, &path);
    CommandSetBinding binding;
    binding.attributes = &otherAttributes;
    binding.path = &otherPath;
    std::unique_ptr<CommandSet> clone(set.Clone(binding));
    ASSERT_NE(dynamic_cast<CommandSet_Tarn*>(clone.get()), nullptr);
    EXPECT_EQ(clone->GetType(), "Tarn");
    EXPECT_EQ(clone->GetAttributes(), &otherAttributes);
    EXPECT_EQ(clone->GetCommandPath(), &otherPath);
    TarnCommandRecord data{};
    // The cast relies on the dynamic_cast asserted above. Sending through the clone shows which
    // path it really uses, beyond what its getter reports.
    static_cast<CommandSet_Tarn*>(clone.get())->tarnOp0F_03(&data, 8);
    EXPECT_EQ(otherPath.sends, 1);
    EXPECT_EQ(path.sends, 0);
    EXPECT_EQ(otherPath.Sent().Opcode, 0x0F);
}

} // namespace
