/*
 * Checks how trim ranges are cut, packed and sent, by running Trimmer against simulated ATA, NVMe
 * and SCSI drives and reading back the commands they recorded. The SendTrims tests build a drive,
 * adjust its attributes where needed and pass in ranges, then pick the recorded commands by opcode
 * and decode payload fields with the two endian helpers. Singles supplies ranges with gaps between
 * them, so the range count equals the entry count and the split into commands can be worked out by
 * hand. The failure test scripts replies to show where a call stops and which status it returns.
 */
#include <gtest/gtest.h>

#include "MaintenanceTestSupport.h"
#include "features/maintenance/Trimmer.h"

using namespace MaintenanceTest;

namespace
{

// Starts at the highest offset, so the byte at the lowest one ends up least significant: 2C 01
// reads as 300. Reading past the end makes at() throw, which fails the test instead of yielding
// stray memory.
uint64_t LittleEndian(const std::vector<uint8_t>& bytes, size_t at, int width)
{
    uint64_t value = 0;
    for (int i = width - 1; i >= 0; --i)
        value = (value << 8) | bytes.at(at + i);
    return value;
}

// Starts at the lowest offset, which ends up most significant: 00 1B reads as 27. The SCSI fields
// use this order.
uint64_t BigEndian(const std::vector<uint8_t>& bytes, size_t at, int width)
{
    uint64_t value = 0;
    for (int i = 0; i < width; ++i)
        value = (value << 8) | bytes.at(at + i);
    return value;
}

// n ranges of one block each, two blocks apart, so every range is its own entry.
std::vector<TrimRange> Singles(uint32_t n)
{
    std::vector<TrimRange> ranges;
    for (uint32_t i = 0; i < n; ++i)
        ranges.push_back({uint64_t{i} * 2, 1});
    return ranges;
}

TEST(TrimPieces, RangesAreCutAt65535Blocks)
{
    struct Case
    {
        std::vector<TrimRange> ranges;
        std::vector<std::pair<uint64_t, uint64_t>> pieces;
    };
    // An ATA entry has a 16-bit count, so 65535 is its largest length. 131071 is twice that plus
    // 1, which gives pieces at 100, 65635 and 131170. An empty range yields no piece, and the
    // input order stays, even with LBA 5 after LBA 100.
    const Case cases[] = {
        {{{0, 65535}}, {{0, 65535}}},
        {{{0, 65536}}, {{0, 65535}, {65535, 1}}},
        {{{10, 0}}, {}},
        {{{100, 131071}, {5, 2}}, {{100, 65535}, {65635, 65535}, {131170, 1}, {5, 2}}},
    };
    for (const Case& c : cases)
    {
        std::vector<std::pair<uint64_t, uint64_t>> got;
        for (const TrimRange& piece : Trimmer::Pieces(c.ranges))
            got.push_back({piece.startLba, piece.count});
        EXPECT_EQ(got, c.pieces);
    }
}

TEST(AtaTrim, EntriesTravelInWhole512ByteBlocks)
{
    Kernel kernel;
    struct Case
    {
        uint16_t trimSize;
        uint32_t ranges;
        size_t commands;
        uint32_t blocks;        // per command
        uint32_t lastEntries;   // filled entries of the last command
    };
    // An entry takes 8 bytes, so a 512-byte block holds 64. With one block per command, the 65th
    // range needs a second command. With two blocks the limit is 128, and the 129th range travels
    // alone in a command that still carries 1024 bytes.
    const Case cases[] = {
        {1, 64, 1, 1, 64},
        {1, 65, 2, 1, 1},
        // A drive that reports no block count still takes one block of 64 entries.
        {0, 65, 2, 1, 1},
        {2, 129, 2, 2, 1},
    };
    for (const Case& c : cases)
    {
        // A fresh drive for each case keeps the recorded commands of one case out of the next.
        TestDrive drive(Kind::Ata);
        drive.Set(DevAttr::TrimSize, c.trimSize);
        EXPECT_EQ(Trimmer::SendTrims(&drive, Singles(c.ranges), 0), 0);
        const auto sent = WithOpcode(drive.ata->Commands(), 0x06);
        // Must be fatal: sent.back() below is undefined on an empty list.
        ASSERT_EQ(sent.size(), c.commands) << c.trimSize << " " << c.ranges;
        for (const SimCommand& command : sent)
        {
            EXPECT_EQ(command.dataOut.size(), c.blocks * 512u);
            EXPECT_EQ(command.Current().Count, c.blocks);
            EXPECT_EQ(command.Current().Features, 0x01);
        }
        const std::vector<uint8_t>& last = sent.back().dataOut;
        // Walks the unused slots too. Their count must be 0, which marks an entry as empty;
        // anything else there would trim blocks nobody asked for.
        for (uint32_t i = 0; i < c.blocks * 64; ++i)
            EXPECT_EQ(LittleEndian(last, i * 8 + 6, 2), i < c.lastEntries ? 1u : 0u) << i;
    }
}

TEST(AtaTrim, EntryLayoutAndCommandForm)
{
    Kernel kernel;
    struct Case
    {
        bool hasMaximum;
        uint64_t maximum;
        uint8_t opcode;
    };
    // The opcode changes between 0x0FFFFFFE and 0x0FFFFFFF, and a drive without the attribute is
    // handled like one below that boundary.
    const Case cases[] = {
        {true, 0x0FFFFFFE, 0x84},
        {true, 0x0FFFFFFF, 0x06},
        {false, 0, 0x84},
    };
    for (const Case& c : cases)
    {
        TestDrive drive(Kind::Ata);
        // Removed first, so that the last case tests a missing attribute and not one with the
        // value 0.
        drive.Remove(DevAttr::MaximumLBA);
        if (c.hasMaximum)
            drive.Set(DevAttr::MaximumLBA, c.maximum);
        ASSERT_EQ(Trimmer::SendTrims(&drive, {{0x123456789ABCull, 300}}, 0), 0);
        ASSERT_EQ(drive.ata->CommandCount(), 1u);
        const SimCommand& sent = drive.ata->Last();
        EXPECT_EQ(sent.Opcode(), c.opcode);
        EXPECT_EQ(LittleEndian(sent.dataOut, 0, 6), 0x123456789ABCull);
        EXPECT_EQ(LittleEndian(sent.dataOut, 6, 2), 300u);
    }
}

TEST(AtaTrim, RangeBeyond48BitsIsNotCutToAnother)
{
    Kernel kernel;
    TestDrive drive(Kind::Ata);
    // This LBA needs a seventh byte. Cut to the six an entry has, it would become LBA 0 and trim
    // the wrong blocks, so the call returns 30 before any command goes out.
    EXPECT_EQ(Trimmer::SendTrims(&drive, {{1ull << 48, 8}}, 0), 30);
    EXPECT_EQ(drive.ata->CommandCount(), 0u);
}

TEST(NvmeTrim, RangesGoOnTheNamespaceIoRoute)
{
    Kernel kernel;
    struct Case
    {
        uint32_t ranges;
        std::vector<uint32_t> numberOfRanges; // NR (0's based) per command
    };
    // A command takes up to 256 ranges and NR is one less than their number, so 257 ranges give NR
    // 255 and then NR 0.
    const Case cases[] = {{256, {255}}, {257, {255, 0}}, {1, {0}}};
    for (const Case& c : cases)
    {
        TestDrive drive(Kind::Nvme);
        ASSERT_EQ(Trimmer::SendTrims(&drive, Singles(c.ranges), 0), 0);
        const auto sent = WithOpcode(drive.nvme->Commands(), 0x09);
        ASSERT_EQ(sent.size(), c.numberOfRanges.size());
        for (size_t i = 0; i < sent.size(); ++i)
        {
            EXPECT_EQ(sent[i].route, QuillonTest::SimRoute::NvmeIo);
            EXPECT_EQ(sent[i].Nvme().cdw10 & 0xFF, c.numberOfRanges[i]);
            // Bit 2 is the deallocate attribute, which makes the command a trim.
            EXPECT_EQ(sent[i].Nvme().cdw11, 0x04u);
            EXPECT_EQ(sent[i].Nvme().nsid, 1u);
            EXPECT_EQ(sent[i].dataOut.size(), (c.numberOfRanges[i] + 1) * 16u);
        }
        // Range 0: context 0, length, then the start LBA.
        EXPECT_EQ(LittleEndian(sent[0].dataOut, 0, 4), 0u);
        EXPECT_EQ(LittleEndian(sent[0].dataOut, 4, 4), 1u);
        EXPECT_EQ(LittleEndian(sent[0].dataOut, 8, 8), 0u);
    }
}

// The simulated controller refuses ranges on the admin queue, where 09h is Set Features, so a
// trim sent there fails every NVMe case above instead of passing unnoticed.
TEST(NvmeTrim, RangesOnTheAdminQueueAreRefused)
{
    Kernel kernel;
    TestDrive drive(Kind::Nvme);
    auto* nvme = dynamic_cast<DeviceManagement::CommandSet_NVME*>(drive.GetCommandSet("NVME"));
    ASSERT_NE(nvme, nullptr);
    // One 16-byte range: the 1 in byte 4 is the little-endian length, and the start LBA is 0. Both
    // calls below send these same bytes, so only the queue differs.
    uint8_t ranges[16] = {0, 0, 0, 0, 1};
    DeviceManagement::NvmeCompletion completion;
    EXPECT_EQ(nvme->nvmeSetFeatures(0, 1, 0x04, 0, 0, 0, 0, 4, &completion, DeviceManagement::DataBuffer(ranges)),
              191);
    EXPECT_EQ(nvme->nvmeDatasetManagement(1, 1, 0, false, false, true, &completion,
                                          DeviceManagement::DataBuffer(ranges)),
              0);
}

TEST(NvmeTrim, NoNamespaceAttributeTrimsEveryNamespace)
{
    Kernel kernel;
    TestDrive drive(Kind::Nvme);
    drive.Remove(DevAttr::NamespaceId);
    ASSERT_EQ(Trimmer::SendTrims(&drive, {{0, 1}}, 0), 0);
    // The broadcast namespace ID, used when the drive has no namespace attribute.
    EXPECT_EQ(drive.nvme->Last().Nvme().nsid, 0xFFFFFFFFu);
}

TEST(ScsiTrim, UnmapParameterLists)
{
    Kernel kernel;
    struct Case
    {
        std::string name;
        uint16_t trimSize;
        bool nvmeToo;
        uint32_t ranges;
        std::vector<uint32_t> listLengths;
    };
    // By the formula below, 4091 stands for 255 descriptors, so 256 ranges split into 255 and 1.
    // Likewise 4107 stands for 256, which splits 259 ranges into 256 and 3.
    const Case cases[] = {
        {"one descriptor", 0, false, 1, {27}},
        {"eight sectors", 8, false, 256, {4091, 27}},
        {"beside an NVMe set", 0, true, 259, {4107, 59}},
    };
    for (const Case& c : cases)
    {
        TestDrive drive(Kind::Scsi);
        drive.Set(DevAttr::TrimSize, c.trimSize);
        if (c.nvmeToo)
            drive.AddCommandSet(new DeviceManagement::CommandSet_NVME(drive.GetAttributes(), drive.GetCommandPath()));
        ASSERT_EQ(Trimmer::SendTrims(&drive, Singles(c.ranges), 0), 0) << c.name;
        const auto sent = WithOpcode(drive.scsi->Commands(), 0x42);
        ASSERT_EQ(sent.size(), c.listLengths.size()) << c.name;
        for (size_t i = 0; i < sent.size(); ++i)
        {
            const uint32_t length = c.listLengths[i];
            const uint32_t descriptors = (length - 11) / 16;
            EXPECT_EQ(BigEndian(sent[i].command, 7, 2), length) << c.name;
            // The buffer may be longer than the list, but not shorter.
            ASSERT_GE(sent[i].dataOut.size(), length);
            EXPECT_EQ(BigEndian(sent[i].dataOut, 0, 2), length - 2) << c.name;
            EXPECT_EQ(BigEndian(sent[i].dataOut, 2, 2), descriptors * 16) << c.name;
            // The first descriptor: LBA, then the block count in bytes 10-11 of its number field.
            EXPECT_EQ(BigEndian(sent[i].dataOut, 16, 4), 1u);
        }
    }
}

TEST(TrimFailures, TheFirstFailedCommandEndsTheCall)
{
    Kernel kernel;
    {
        TestDrive drive(Kind::Ata);
        // A reply added with true is used once and comes before the standing one. The first
        // command therefore succeeds, the second is aborted, and the third is never sent, hence
        // two recorded commands for three blocks of entries.
        drive.ata->AddReply({0x06}, SimAtaReply::Abort());
        drive.ata->AddReply({0x06}, SimAtaReply{}, true);
        EXPECT_EQ(Trimmer::SendTrims(&drive, Singles(64 * 3), 0), 30);
        EXPECT_EQ(WithOpcode(drive.ata->Commands(), 0x06).size(), 2u);
    }
    {
        TestDrive drive(Kind::Nvme);
        drive.nvme->AddReply({true, 0x09}, SimNvmeReply::Status(0, 0x80));
        drive.nvme->AddReply({true, 0x09}, SimNvmeReply{}, true);
        EXPECT_EQ(Trimmer::SendTrims(&drive, Singles(256 * 3), 0), 30);
        EXPECT_EQ(WithOpcode(drive.nvme->Commands(), 0x09).size(), 2u);
    }
    {
        TestDrive drive(Kind::Scsi);
        drive.scsi->AddReply({0x42}, QuillonTest::SimScsiReply::CheckCondition(0x05, 0x24, 0x00));
        drive.scsi->AddReply({0x42}, QuillonTest::SimScsiReply::Good(), true);
        // The SCSI route reports its failure as 142, where ATA and NVMe give 30.
        EXPECT_EQ(Trimmer::SendTrims(&drive, Singles(3), 0), 142);
        EXPECT_EQ(WithOpcode(drive.scsi->Commands(), 0x42).size(), 2u);
    }
    {
        TestDrive drive(Kind::Ata);
        drive.RemoveAllCommandSets();
        // With no command set left there is no route for a trim, which has its own status.
        EXPECT_EQ(Trimmer::SendTrims(&drive, {{0, 1}}, 0), 21);
    }
}

} // namespace
