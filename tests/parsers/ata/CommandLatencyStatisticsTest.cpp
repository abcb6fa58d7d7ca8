/*
 * Runs the read and write command latency parsers on a simulated ATA drive and compares status,
 * rendered rows and raw buffer with a known table. LatencyTable builds the 512 bytes, SetSmartLog
 * plants them as log E1h, Execute fetches them, and GetTable and GetDecodedCopy hand back the
 * result. GetStatus gives 1 before a successful Execute and 0 after it, so the order of those
 * calls matters.
 */
#include <memory>

#include "AtaParserTestSupport.h"
#include "parsers/ata/ReadCommandLatencyStatistics.h"
#include "parsers/ata/WriteCommandLatencyStatistics.h"
#include "products/Products.h"
#include "support/SimPages.h"

namespace
{
using namespace AtaParserTest;
using QuillonTest::SimPages::PutLe;

// SMART opcode. The Features register picks the operation: D5h reads a log, D6h writes one.
constexpr uint8_t Smart = 0xB0;
constexpr uint8_t ReadLog = 0xD5;

// A table whose every bucket holds its own byte offset, so a row shows where it was read.
std::vector<uint8_t> LatencyTable()
{
    std::vector<uint8_t> table(512, 0);
    PutLe(table, 0, 1, 2);
    PutLe(table, 2, 2, 2);
    // Buckets start at byte 4, after the two version words, and end with the dword at 476. That
    // makes 119 of them: 32, 31, 28 and 28 for the four groups.
    for (uint32_t offset = 4; offset < 480; offset += 4)
        PutLe(table, offset, offset, 4);
    return table;
}

// Gives a marker text when the label is missing, so a test can also assert that a row is absent.
std::string Cell(const std::vector<RowView>& rows, const std::string& label)
{
    for (const RowView& row : rows)
        if (row.cells.size() == 2 && row.cells[0] == label)
            return row.cells[1];
    return "<none>";
}

TEST(CommandLatencyStatistics, RowsTakeTheirBytesFromTheTable)
{
    ParentedDrive drive(Kind::Ata, PRODUCTS::Belvorn);
    std::vector<uint8_t> bytes = LatencyTable();
    // The last bucket gets the largest 32-bit value in place of 476, which shows that counts print
    // as unsigned.
    PutLe(bytes, 476, 0xFFFFFFFF, 4);
    drive.drive.ata->SetSmartLog(0xE1, bytes);
    ReadCommandLatencyStatistics reads(&drive.drive);
    ASSERT_EQ(reads.GetStatus(), 1);
    ASSERT_TRUE(reads.Execute());
    EXPECT_EQ(reads.GetStatus(), 0);

    const std::vector<RowView> rows = Rows(*reads.GetTable());
    // 2 versions, 4 group details and 119 buckets make the 125.
    ASSERT_EQ(rows.size(), 126u); // the title and 125 data rows
    EXPECT_EQ(rows[0], H({"Read Commands Latency Statistics", "Values"}));
    EXPECT_EQ(rows[1], D({"Major Version", "1"}));
    EXPECT_EQ(rows[2], D({"Minor Version", "2"}));
    EXPECT_EQ(rows[3],
              D({"Group 1 Details", "Range is 0-1ms. Step is 32us. Bucket size is 4 bytes. Total 32 buckets."}));
    EXPECT_EQ(rows[6],
              D({"Group 4 Details", "Range is 260ms-2s. Step is 65ms. Bucket size is 4 bytes. Total 28 buckets."}));
    const struct
    {
        const char* label;
        const char* value;
    } buckets[] = {{"Group 1 bucket 0", "4"},    {"Group 1 bucket 31", "128"},       {"Group 2 bucket 0", "132"},
                   {"Group 2 bucket 30", "252"}, {"Group 3 bucket 0", "256"},        {"Group 3 bucket 27", "364"},
                   {"Group 4 bucket 0", "368"},  {"Group 4 bucket 27", "4294967295"}};
    for (const auto& b : buckets)
        EXPECT_EQ(Cell(rows, b.label), b.value) << b.label;
    // Group 2 stops at byte 252; a bucket 31 would take 256, which belongs to group 3.
    EXPECT_EQ(Cell(rows, "Group 2 bucket 31"), "<none>");
    EXPECT_EQ(rows.back(), D({"Group 4 bucket 27", "4294967295"}));

    uint32_t length = 0;
    ASSERT_NE(reads.GetDecodedCopy(length), nullptr);
    EXPECT_EQ(length, 512u);

    // A second run leaves one title and one set of rows.
    ASSERT_TRUE(reads.Execute());
    EXPECT_EQ(Rows(*reads.GetTable()).size(), 126u);
}

TEST(CommandLatencyStatistics, WriteTableAndFailures)
{
    ParentedDrive drive(Kind::Ata, PRODUCTS::Belvorn);
    drive.drive.ata->SetSmartLog(0xE1, LatencyTable());
    WriteCommandLatencyStatistics writes(&drive.drive);
    ASSERT_TRUE(writes.Execute());
    EXPECT_EQ(Rows(*writes.GetTable())[0], H({"Write Commands Latency Statistics", "Values"}));
    bool sawTable = false;
    for (const auto& command : drive.drive.ata->Commands())
    {
        // The size test must come first, as the next line indexes bytes 4 and 5.
        if (command.Opcode() == Smart && command.Current().Features == 0xD6 && command.dataOut.size() >= 6)
            sawTable = command.dataOut[4] == 0x06 && command.dataOut[5] == 0xC0;
    }
    EXPECT_TRUE(sawTable); // word 2 of the command sector is C006h

    ParentedDrive failing(Kind::Ata, PRODUCTS::Belvorn);
    failing.drive.ata->AddReply({Smart, ReadLog, 0xE1}, QuillonTest::SimAtaReply::Abort());
    ReadCommandLatencyStatistics reads(&failing.drive);
    EXPECT_FALSE(reads.Execute());
    EXPECT_EQ(reads.GetStatus(), 117);
    EXPECT_EQ(Rows(*reads.GetTable()), (std::vector<RowView>{H({"Read Commands Latency Statistics", "Values"})}));
    // Starts at 1 so that the 0 below has to come from the call.
    uint32_t length = 1;
    EXPECT_EQ(reads.GetDecodedCopy(length), nullptr);
    EXPECT_EQ(length, 0u);

    ParentedDrive outside(Kind::Ata, "Quenmark");
    EXPECT_EQ(ReadCommandLatencyStatistics(&outside.drive).GetStatus(), 118);
}

} // namespace
