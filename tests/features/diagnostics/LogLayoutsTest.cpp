/*
 * Checks what the vendor log layout classes report about themselves: the log address chosen from
 * product and firmware, the first-read length, the sectors per command, and the total length and
 * segment list that GetLogSize takes from a header. A TestDrive supplies the product, firmware and
 * sector size attributes before a layout is constructed on it. The last test runs a table of
 * factories over small header buffers, so one loop covers both the ATA and the NVMe layouts.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DiagnosticsTestSupport.h"
#include "features/diagnostics/AssertLog_ATA.h"
#include "features/diagnostics/AssertLog_NVMe.h"
#include "features/diagnostics/EventLog_ATA.h"
#include "features/diagnostics/EventLog_NVMe.h"
#include "features/diagnostics/Nlog_ATA.h"
#include "features/diagnostics/Nlog_NVMe.h"
#include "products/Products.h"
#include "support/CapturedLog.h"

using namespace DiagnosticsTest;

namespace
{

// Stores the value little-endian, so 1000 (0x3E8) becomes E8 03 00 00. There is no bounds check:
// offset + 4 must not exceed the size of the vector.
void PutUInt32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

struct AddressCase
{
    std::string product;
    std::string firmware;
    uint8_t eventAddress; // event and assert logs
    uint8_t nlogAddress;
};

TEST(VendorLogAddress, ByProductAndRevision)
{
    // Neighbouring revisions pin the exact switch points. For Kastrin the event address changes
    // between 0360 and 0361 and the Nlog address between 0310 and 0311. "Some belVORN drive" must
    // match in any letter case and inside a longer name. The four-character firmware strings
    // "ABCD" and "0100" both end at 0xDE and 0xDF.
    const AddressCase cases[] = {
        {PRODUCTS::Kastrin, "ABCD0360", 0xD1, 0xDF},
        {PRODUCTS::Kastrin, "ABCD0361", 0xDE, 0xDF},
        {PRODUCTS::Kastrin, "ABCD0310", 0xD1, 0xD1},
        {PRODUCTS::Kastrin, "ABCD0311", 0xD1, 0xDF},
        {PRODUCTS::Kastrin_Pelunai, "ABCD0360", 0xD1, 0xDF},
        {PRODUCTS::Kastrin_Pelunai, "ABCD0200", 0xD1, 0xD1},
        {"Some belVORN drive", "ABCD0267", 0xD1, 0xDF},
        {"Some belVORN drive", "ABCD0253", 0xD1, 0xD1},
        {"Some belVORN drive", "ABCD0268", 0xDE, 0xDF},
        {"Belvorn", "ABCD0253", 0xD1, 0xD1},
        {"Belvorn", "ABCD0254", 0xD1, 0xDF},
        {PRODUCTS::Polvary, "ABCD9999", 0xD1, 0xDF},
        {PRODUCTS::Polvary, "ABCD", 0xDE, 0xDF},
        {PRODUCTS::Kastrin_HD, "ABCD0013", 0xDE, 0xDF},
        {PRODUCTS::Kastrin_HD, "ABCD0014", 0xB9, 0xBA},
        {PRODUCTS::Kastrin_M2, "ABCD0014", 0xB9, 0xBA},
        {PRODUCTS::Kastrin_M2, "ABCD0013", 0xDE, 0xDF},
        {PRODUCTS::DrisdelSE_L95, "ABCD00140", 0xB9, 0xBA},
        {PRODUCTS::Drisdel_10, "ABCD001", 0xDE, 0xDF},
        {PRODUCTS::Drisdel_3, "ABCD1000", 0xB9, 0xBA},
        // Product equality is exact.
        {"kastrin", "ABCD0100", 0xDE, 0xDF},
        {"", "ABCD0100", 0xDE, 0xDF},
        {PRODUCTS::Kastrin, "0100", 0xDE, 0xDF},
    };
    for (const AddressCase& c : cases)
    {
        // A fresh drive per row keeps attributes of the previous row from deciding this one.
        TestDrive drive;
        drive.Set(DevAttr::Product, c.product);
        drive.Set(DevAttr::Firmware, c.firmware);
        EXPECT_EQ(ReadLog::EventLog_ATA(&drive).GetLogAddress(), c.eventAddress) << c.product << " " << c.firmware;
        EXPECT_EQ(ReadLog::AssertLog_ATA(&drive).GetLogAddress(), c.eventAddress) << c.product << " " << c.firmware;
        EXPECT_EQ(ReadLog::Nlog_ATA(&drive).GetLogAddress(), c.nlogAddress) << c.product << " " << c.firmware;
    }
}

TEST(VendorLogLayouts, ValuesAfterConstruction)
{
    // The capture has to exist before the first layout, because the "Log Page" records are written
    // while a layout is constructed.
    QuillonTest::CapturedLog records;
    const ReadLog::EventLog_ATA noDevice(nullptr);
    EXPECT_EQ(noDevice.GetLogAddress(), 0xDEu);
    // 6684672 bytes are 13056 pages of 512 bytes, which makes 102 commands at 128 sectors each.
    EXPECT_EQ(noDevice.GetFirstReadLength(), 6684672u);
    EXPECT_EQ(noDevice.GetSectorsPerCommand(), 128);
    EXPECT_EQ(records.Count("Log Page = 0xDE"), 1);

    TestDrive drive;
    drive.Set(DevAttr::Product, PRODUCTS::Polvary);
    drive.Set(DevAttr::Firmware, std::string("ABCD0001"));
    // ATA log pages are 512 bytes also on a drive of 4096-byte sectors.
    drive.Set(DevAttr::SectorSize, uint32_t{4096});
    const ReadLog::AssertLog_ATA assertLog(&drive);
    EXPECT_EQ(assertLog.GetFirstReadLength(), 512u);
    EXPECT_EQ(assertLog.GetSectorsPerCommand(), 128);
    // Polvary with revision 0001 gives address 0xD1. The earlier layout without a device logged
    // 0xDE, so exactly one record matches.
    EXPECT_EQ(records.Count("Log Page = 0xD1"), 1);
    const ReadLog::Nlog_ATA nlog(&drive);
    EXPECT_EQ(nlog.GetFirstReadLength(), 512u);
    EXPECT_EQ(nlog.GetSectorsPerCommand(), 255);
    EXPECT_EQ(ReadLog::Nlog_ATA(nullptr).GetLogAddress(), 0xDFu);

    const ReadLog::EventLog_NVMe eventNvme(&drive);
    const ReadLog::AssertLog_NVMe assertNvme(&drive);
    const ReadLog::Nlog_NVMe nlogNvme(&drive);
    EXPECT_EQ(eventNvme.GetLogAddress(), 1u);
    EXPECT_EQ(assertNvme.GetLogAddress(), 2u);
    EXPECT_EQ(nlogNvme.GetLogAddress(), 0u);
    // The drive still reports 4096-byte sectors here, and the NVMe first read is 4096 bytes for
    // the three layouts.
    for (const ReadLog::Log* layout : std::initializer_list<const ReadLog::Log*>{&eventNvme, &assertNvme, &nlogNvme})
        EXPECT_EQ(layout->GetFirstReadLength(), 4096u);
}

TEST(VendorLogLayouts, LengthAndSegmentsFromTheHeader)
{
    struct Case
    {
        const char* name;
        // Returns a new object that the caller owns; the loop below hands it to a unique_ptr.
        std::function<ReadLog::Log*(DeviceManagement::Device*)> make;
        // Pairs of byte offset and value, written into an otherwise zeroed first read.
        std::vector<std::pair<size_t, uint32_t>> fields;
        std::vector<uint8_t> signature;
        uint64_t length;
        std::vector<uint32_t> segments; // after the call; the list starts as {first-read length}
    };
    // Worked lengths: with the four signature bytes the ATA assert field 1000 counts bytes, and
    // with the last byte changed it gives 1000 * 256 = 256000. The NVMe fields count dwords, so
    // 250 gives 1000 bytes. AssertNvme splits 3000 * 4 = 12000 into 4096 + 1000 * 4 = 8096 and 976
    // * 4 = 3904. NlogNvme takes (1524 - 1024) * 4 = 2000, and an end below the start gives 0.
    const Case cases[] = {
        {"AssertAtaSigned", [](auto* d) { return new ReadLog::AssertLog_ATA(d); }, {{8, 1000}}, {0x54, 0x52, 0x53, 0x41},
         1000, {512}},
        {"AssertAtaUnsigned", [](auto* d) { return new ReadLog::AssertLog_ATA(d); }, {{8, 1000}}, {0x54, 0x52, 0x53, 0x40},
         256000, {512}},
        {"EventAtaFixed", [](auto* d) { return new ReadLog::EventLog_ATA(d); }, {{8, 7}}, {}, 6684672, {6684672}},
        {"EventNvme", [](auto* d) { return new ReadLog::EventLog_NVMe(d); }, {{8, 250}}, {}, 1000, {1000}},
        {"EventNvmeEmpty", [](auto* d) { return new ReadLog::EventLog_NVMe(d); }, {}, {}, 0, {0}},
        // Computed in 64 bits: a header cannot wrap to a small length.
        {"EventNvmeHuge", [](auto* d) { return new ReadLog::EventLog_NVMe(d); }, {{8, 0x40000001}}, {},
         0x100000004ull, {0xFFFFFFFFu}},
        {"AssertNvme", [](auto* d) { return new ReadLog::AssertLog_NVMe(d); }, {{8, 3000}, {20, 1000}, {32, 976}}, {},
         12000, {8096, 3904}},
        {"NlogAta", [](auto* d) { return new ReadLog::Nlog_ATA(d); }, {{8, 12345}}, {}, 12345, {512}},
        {"NlogNvme", [](auto* d) { return new ReadLog::Nlog_NVMe(d); }, {{4, 1024}, {8, 1524}}, {}, 2000, {2000}},
        {"NlogNvmeTotalBelowStart", [](auto* d) { return new ReadLog::Nlog_NVMe(d); }, {{4, 1024}, {8, 1000}}, {}, 0,
         {0}},
    };
    for (const Case& c : cases)
    {
        TestDrive drive;
        std::unique_ptr<ReadLog::Log> layout(c.make(&drive));
        // Capped at 4096 bytes, since the ATA event log would otherwise ask for its whole 6684672
        // bytes just to look at a header.
        std::vector<uint8_t> first(layout->GetFirstReadLength() > 4096 ? 4096 : layout->GetFirstReadLength(), 0);
        for (const auto& [offset, value] : c.fields)
            PutUInt32(first, offset, value);
        // The signature covers bytes 0 to 3. The field offsets in the table start at 4, so the
        // order of the two writes does not matter.
        std::copy(c.signature.begin(), c.signature.end(), first.begin());
        std::vector<uint32_t> segments{layout->GetFirstReadLength()};
        EXPECT_EQ(layout->GetLogSize(first.data(), static_cast<uint32_t>(first.size()), segments), c.length) << c.name;
        EXPECT_EQ(segments, c.segments) << c.name;
    }
}

} // namespace
