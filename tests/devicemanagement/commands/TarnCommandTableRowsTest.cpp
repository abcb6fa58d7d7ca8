// Every row of the Tarn command table against the table as written down in tests/data: the
// descriptors the table builds, the lookups, the per-command types and the operations of the
// command set each hold the same 58 rows in the same order.

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "core/AttributeCollection.h"
#include "devicemanagement/commands/CPType.h"
#include "devicemanagement/commands/CommandPath.h"
#include "devicemanagement/commands/CommandSet_Tarn.h"
#include "devicemanagement/commands/TarnCommand.h"
#include "devicemanagement/commands/TarnCommandTable.h"
#include "devicemanagement/commands/TarnOperations.h"

namespace
{

using namespace DeviceManagement;

// One row of the table in a form that both the text file and the code can be turned into. The
// defaulted comparison covers all fields, so a single EXPECT_EQ checks a whole row.
struct Row
{
    // Counted from 1, as in the text file, so it is the position in the table plus one.
    int row = 0;
    int opcode = 0;
    int subOpcode = 0;
    int family = 0;
    int commandIndex = 0;
    int flag1 = 0;
    bool operator==(const Row&) const = default;
};

// Lets a failed comparison print the row. The opcodes are in hex, and the stream is set back to
// decimal before the later fields because the base stays in force until changed.
std::ostream& operator<<(std::ostream& stream, const Row& row)
{
    return stream << "row " << std::dec << row.row << ": " << std::hex << row.opcode << "h " << row.subOpcode
                  << "h family " << std::dec << row.family << " index " << row.commandIndex << " flag1 "
                  << row.flag1;
}

std::vector<Row> ExpectedRows()
{
    // A file that cannot be opened gives no rows at all, which TheFixtureIsTheWholeTable reports
    // through its count.
    std::ifstream in(std::string(QUILLON_TEST_DATA) + "/tarn/command_table.txt");
    std::vector<Row> rows;
    std::string line;
    while (std::getline(in, line))
    {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        Row row;
        // Only the two opcodes are hex in the file. The base is switched around them, otherwise a
        // family of 10 would be read as 16.
        fields >> std::dec >> row.row >> std::hex >> row.opcode >> row.subOpcode >> std::dec >> row.family >>
            row.commandIndex >> row.flag1;
        // A malformed line is reported with its text but still added, so the count of rows stays
        // in step with the file.
        EXPECT_FALSE(fields.fail()) << line;
        rows.push_back(row);
    }
    return rows;
}

// The caller gives the row number, since it comes from the position and is not read from the
// descriptor.
Row RowOf(int row, const TarnCommandDescriptor& entry)
{
    return {row, entry.GetOpcode(), entry.GetSubOpcode(), entry.GetFamily(), entry.GetCommandIndex(),
            entry.GetFlag1()};
}

// The result points into the given vector and is valid only as long as that is. It is the first
// match, or null when no row has both opcodes.
const Row* RowWithOpcodes(const std::vector<Row>& rows, int opcode, int subOpcode)
{
    for (const Row& row : rows)
        if (row.opcode == opcode && row.subOpcode == subOpcode)
            return &row;
    return nullptr;
}

TEST(TarnCommandTableRows, TheFixtureIsTheWholeTable)
{
    const std::vector<Row> rows = ExpectedRows();
    ASSERT_EQ(rows.size(), 58u);
    // Numbers without gap or repeat let the other tests use the position in the vector as the row.
    for (size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(rows[i].row, static_cast<int>(i) + 1);
}

TEST(TarnCommandTableRows, TheTableHoldsEveryRowInOrderWithEveryField)
{
    const std::vector<Row> rows = ExpectedRows();
    const TarnCommandTable& table = TarnCommandTable::GetInstance();
    // Asserted before the loop, which indexes both tables with the same i.
    ASSERT_EQ(table.GetCount(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i)
    {
        const TarnCommandDescriptor& entry = table.GetEntry(i);
        EXPECT_EQ(RowOf(static_cast<int>(i) + 1, entry), rows[i]);
        EXPECT_EQ(entry.GetName(), "") << rows[i];
        EXPECT_EQ(entry.GetFlag2(), 1) << rows[i];
        EXPECT_EQ(entry.GetFlag3(), 1) << rows[i];
    }
}

TEST(TarnCommandTableRows, EveryFamilyAndIndexFillsItsRowsOpcodes)
{
    const TarnCommandTable& table = TarnCommandTable::GetInstance();
    for (const Row& row : ExpectedRows())
    {
        const TarnCommandDescriptor* found = table.Find(row.family, row.commandIndex);
        ASSERT_NE(found, nullptr) << row;
        EXPECT_EQ(RowOf(row.row, *found), row);
        TarnCommandRecord record{};
        // A5h is no opcode of the table, so a byte that FillOpcode left alone cannot pass for a
        // right one.
        std::memset(static_cast<void*>(&record), 0xA5, sizeof(record));
        ASSERT_TRUE(table.FillOpcode(record, row.family, row.commandIndex)) << row;
        // The opcodes are read by position, because bytes 1 and 2 of the record are their places
        // on the wire. Byte 0 is the selector.
        const auto* bytes = reinterpret_cast<const uint8_t*>(&record);
        EXPECT_EQ(bytes[1], row.opcode) << row;
        EXPECT_EQ(bytes[2], row.subOpcode) << row;
    }
}

// The command set: the pair each operation looks up, in operation order, and what it puts on the
// wire when called by that pair.
class RecordingPath : public CommandPath
{
public:
    RecordingPath() { SetType(CPType::Tarn); }

    // Keeps a copy of the command's bytes and reports success. The command must be at least as
    // long as a TarnCommandRecord.
    int32_t SendOpcodeCore(void* command, uint8_t, void*, uint8_t, uint8_t, DataBuffer) override
    {
        std::memcpy(sent, command, sizeof(sent));
        return 0;
    }

    // Holds only the latest command. The test overwrites it before each send, so bytes of an
    // earlier send cannot satisfy a check.
    uint8_t sent[sizeof(TarnCommandRecord)] = {};
};

using Operation = int32_t (CommandSet_Tarn::*)(TarnCommandRecord*, uint8_t, void*);

// Ties a member function of the command set to the row it is listed with in the operations macro.
struct OperationEntry
{
    Operation operation;
    Row row;
};

// Turns one entry of the list into a function pointer and a row. For 07, 04, 7, 35 it gives
// tarnOp07_04 and {0, 0x07, 0x04, 7, 35, 0}. The row number and flag are not in the list and stay
// 0.
#define QUILLON_TARN_ENTRY(op, sub, family, index)                                                                  \
    {&CommandSet_Tarn::tarnOp##op##_##sub, {0, 0x##op, 0x##sub, family, index, 0}},
const OperationEntry Operations[] = {QUILLON_TARN_OPERATIONS(QUILLON_TARN_ENTRY)};
#undef QUILLON_TARN_ENTRY

TEST(TarnCommandTableRows, TheOperationsHoldTheRowsInOrderAndSendTheirOpcodes)
{
    const std::vector<Row> rows = ExpectedRows();
    // The loop indexes both lists with one counter, so a missing or extra operation has to stop
    // the test here.
    ASSERT_EQ(std::size(Operations), rows.size());
    AttributeCollection attributes;
    RecordingPath path;
    CommandSet_Tarn set(&attributes, &path);
    for (size_t i = 0; i < rows.size(); ++i)
    {
        Row expected = rows[i];
        expected.flag1 = 0; // the operations do not carry the flag
        Row held = Operations[i].row;
        // The list has no row numbers, so the number is taken over from the file and the
        // comparison rests on opcodes, family and index.
        held.row = expected.row;
        EXPECT_EQ(held, expected);

        TarnCommandRecord data{};
        std::memset(path.sent, 0xA5, sizeof(path.sent));
        ASSERT_EQ((set.*Operations[i].operation)(&data, 3, nullptr), 0) << expected;
        // The selector given to the operation has to arrive in the first byte.
        EXPECT_EQ(path.sent[0], 3) << expected;
        EXPECT_EQ(path.sent[1], rows[i].opcode) << expected;
        EXPECT_EQ(path.sent[2], rows[i].subOpcode) << expected;

        // The second way to send the same command, by family and index, must put the same opcodes
        // on the wire as the named operation did.
        std::memset(path.sent, 0xA5, sizeof(path.sent));
        ASSERT_EQ(set.SendTarnCommand(rows[i].family, rows[i].commandIndex, &data, 3), 0) << expected;
        EXPECT_EQ(path.sent[1], rows[i].opcode) << expected;
        EXPECT_EQ(path.sent[2], rows[i].subOpcode) << expected;
    }
}

// The type of each command, TarnCommandOO_SS, carries the row of its opcode and sub-opcode.
TEST(TarnCommandTableRows, EachCommandTypeCarriesTheRowItIsNamedAfter)
{
    const std::vector<Row> rows = ExpectedRows();
    int types = 0;
// Expanded once for each entry in the test's own body, so a failed ASSERT_NE leaves the whole test
// before the null pointer is used. The braces give every expansion its own names.
#define QUILLON_TARN_TYPE(op, sub, family, index)                                                                  \
    {                                                                                                              \
        ++types;                                                                                                   \
        const Row* expected = RowWithOpcodes(rows, 0x##op, 0x##sub);                                               \
        ASSERT_NE(expected, nullptr) << #op "_" #sub;                                                              \
        const TarnCommand##op##_##sub command;                                                                     \
        EXPECT_EQ(RowOf(expected->row, command), *expected) << "TarnCommand" #op "_" #sub;                         \
        EXPECT_EQ(command.GetName(), "") << #op "_" #sub;                                                          \
        EXPECT_EQ(command.GetFlag2(), 1) << #op "_" #sub;                                                          \
        EXPECT_EQ(command.GetFlag3(), 1) << #op "_" #sub;                                                          \
    }
    // The count shows that the list was expanded for all 58 rows. Without it a shortened list
    // would pass unnoticed.
    QUILLON_TARN_OPERATIONS(QUILLON_TARN_TYPE)
#undef QUILLON_TARN_TYPE
    EXPECT_EQ(types, 58);
}

} // namespace
