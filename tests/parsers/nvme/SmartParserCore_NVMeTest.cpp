/*
 * Tests the reader that turns vendor log CAh into a SMART table and an attribute map. VendorLog
 * builds the bytes, NvmeRun puts them on a simulated drive and creates the reader on first use,
 * and the tests then call Execute and inspect its status, rows, keys and the command sent. Changes
 * to the drive that the reader should see at construction must therefore come before the first
 * call of Reader.
 */
#include <memory>

#include "parsers/ata/AtaParserTestSupport.h"
#include "parsers/ata/SmartAttribute.h"
#include "parsers/nvme/SmartParserCore_NVMe.h"
#include "products/Products.h"
#include "support/SimPages.h"

namespace
{
using namespace AtaParserTest;

// Lays out 12-byte entries: a two-byte id at offset 0, the normalized value at 3 and a six-byte
// raw value at 5, both numbers little-endian. Normalized values count down from 100 by position,
// so a row shows which entry it came from. The default 512 bytes hold at most 42 entries (504
// bytes); unused space stays zero and ends the list.
std::vector<uint8_t> VendorLog(const std::vector<std::pair<uint16_t, uint64_t>>& entries, size_t size = 512)
{
    std::vector<uint8_t> log(size, 0);
    for (size_t i = 0; i < entries.size(); ++i)
    {
        QuillonTest::SimPages::PutLe(log, 12 * i, entries[i].first, 2);
        log[12 * i + 3] = static_cast<uint8_t>(100 - i);
        QuillonTest::SimPages::PutLe(log, 12 * i + 5, entries[i].second, 6);
    }
    return log;
}

struct NvmeRun
{
    explicit NvmeRun(const std::vector<uint8_t>& log, const std::string& product = PRODUCTS::Merrowick)
        : parented(Kind::Nvme, product)
    {
        parented.drive.nvme->SetLogPage(0xCA, log);
    }
    // Creates the reader on the first call and returns the same one afterwards, so results of
    // Execute remain available to later checks.
    SmartParserCore_NVMe& Reader()
    {
        if (!reader)
            reader = std::make_unique<SmartParserCore_NVMe>(&parented.drive);
        return *reader;
    }
    // Declared before the reader, which holds a pointer to this drive; members are destroyed in
    // reverse order, so the reader goes first.
    ParentedDrive parented;
    std::unique_ptr<SmartParserCore_NVMe> reader;
};

TEST(NvmeSmartReader, RowsFollowTheLogAndTheMapTheIdText)
{
    // The raw value 060504030201h uses a different number in each of its six bytes, so a wrong
    // byte order or width would not give 6618611909121. The id 1ABh shows that both id bytes
    // count, as it must not be taken for ABh.
    NvmeRun run(VendorLog({{0xAB, 0x060504030201}, {0xE2, 7}, {0x05, 3}, {0x1AB, 1}}));
    // The status is 1 until Execute has run and 0 after it succeeds.
    ASSERT_EQ(run.Reader().GetStatus(), 1);
    ASSERT_TRUE(run.Reader().Execute());
    EXPECT_EQ(run.Reader().GetStatus(), 0);
    EXPECT_EQ(Rows(*run.Reader().GetTable()),
              (std::vector<RowView>{H({"ID", "Description", "Raw", "Normalized"}),
                                    D({"AB", "Program Fail Count", "6618611909121", "100"}),
                                    D({"E2", "Timed Workload - Media Wear", "7", "99"}), D({"5", "Unknown", "3", "98"}),
                                    D({"1AB", "Unknown", "1", "97"})}));
    // The map sorts ids as text, not as numbers, so 1AB comes before 5, while the table keeps the
    // order of the log.
    EXPECT_EQ(Keys(run.Reader()), (std::vector<std::string>{"1AB", "5", "AB", "E2"}));
    EXPECT_EQ(run.Reader().GetHealth(), 100);
    EXPECT_EQ(run.Reader().GetLife(), 100);

    const auto sent = WithOpcode(run.parented.drive.nvme->Commands(), 0x02);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].Nvme().cdw10, 0x007F00CAu); // 128 dwords of log CAh
    EXPECT_EQ(sent[0].Nvme().nsid, 1u);
}

TEST(NvmeSmartReader, ListEnds)
{
    std::vector<std::pair<uint16_t, uint64_t>> full;
    for (uint16_t i = 0; i < 42; ++i)
        full.emplace_back(static_cast<uint16_t>(0x100 + i), i);
    std::vector<uint8_t> terminated = VendorLog(full);
    std::vector<uint8_t> unterminated = VendorLog(full);
    // After 42 entries 8 bytes remain, too few for another entry. With a nonzero word there the
    // reader has to stop by position, not by finding a zero id.
    QuillonTest::SimPages::PutLe(unterminated, 504, 0xABCD, 2); // no terminator after entry 42

    const struct
    {
        const char* name;
        std::vector<uint8_t> log;
        size_t keys;
    } cases[] = {{"empty list", VendorLog({}), 0},
                 {"42 entries, then a zero word", terminated, 42},
                 {"42 entries and no terminator", unterminated, 42}};
    for (const auto& c : cases)
    {
        NvmeRun run(c.log);
        EXPECT_TRUE(run.Reader().Execute()) << c.name;
        EXPECT_EQ(run.Reader().GetStatus(), 0) << c.name;
        EXPECT_EQ(Keys(run.Reader()).size(), c.keys) << c.name;
        // The extra row is the header, which is present even when the list is empty.
        EXPECT_EQ(Rows(*run.Reader().GetTable()).size(), c.keys + 1) << c.name;
    }
}

// The table gets a row per log entry, but the map has one slot per id, so the second ABh replaces
// the first and its raw value 2 remains.
TEST(NvmeSmartReader, DuplicateIdsShowTwiceAndKeepTheLaterInTheMap)
{
    NvmeRun run(VendorLog({{0xAB, 1}, {0xAB, 2}}));
    ASSERT_TRUE(run.Reader().Execute());
    EXPECT_EQ(FirstCells(*run.Reader().GetTable()), (std::vector<std::string>{"AB", "AB"}));
    SmartParserCore::AttributeMap map;
    run.Reader().GetAttributes(map);
    ASSERT_EQ(map.size(), 1u);
    EXPECT_EQ(map["AB"]->GetRawValue(), 2u);
}

// The log is read with the drive's own namespace id; when that attribute is absent, FFFFFFFFh is
// sent, the NVMe value that addresses all namespaces.
TEST(NvmeSmartReader, NamespaceOfTheLogRead)
{
    const struct
    {
        const char* name;
        std::function<void(TestDrive&)> shape;
        uint32_t nsid;
    } cases[] = {
        {"namespace 1", [](TestDrive&) {}, 1},
        {"no namespace attribute", [](TestDrive& d) { d.Remove(DevAttr::NamespaceId); }, 0xFFFFFFFFu},
        {"namespace 3", [](TestDrive& d) { d.Set(DevAttr::NamespaceId, uint32_t{3}); }, 3},
    };
    for (const auto& c : cases)
    {
        NvmeRun run(VendorLog({}));
        c.shape(run.parented.drive);
        ASSERT_TRUE(run.Reader().Execute()) << c.name;
        const auto sent = WithOpcode(run.parented.drive.nvme->Commands(), 0x02);
        ASSERT_EQ(sent.size(), 1u) << c.name;
        EXPECT_EQ(sent[0].Nvme().nsid, c.nsid) << c.name;
    }
}

TEST(NvmeSmartReader, RefusalsAndFailures)
{
    // The product is checked without Execute: an unsupported or empty name already gives status
    // 118.
    NvmeRun other(VendorLog({{0xAB, 1}}), PRODUCTS::Belvorn);
    EXPECT_EQ(other.Reader().GetStatus(), 118);
    NvmeRun noProduct(VendorLog({{0xAB, 1}}), "");
    EXPECT_EQ(noProduct.Reader().GetStatus(), 118);

    NvmeRun failing(VendorLog({{0xAB, 1}}));
    // Makes the read of log CAh fail although the page is loaded. Execute then returns false with
    // status 23, and the table holds nothing but its header.
    failing.parented.drive.nvme->AddReply({false, 0x02, 0xCA}, QuillonTest::SimNvmeReply::Status(1, 0x09));
    EXPECT_FALSE(failing.Reader().Execute());
    EXPECT_EQ(failing.Reader().GetStatus(), 23);
    EXPECT_EQ(failing.Reader().GetState(), 1);
    EXPECT_EQ(Rows(*failing.Reader().GetTable()).size(), 1u);
}

} // namespace
