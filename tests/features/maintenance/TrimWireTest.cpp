#include <gtest/gtest.h>

#include "MaintenanceTestSupport.h"
#include "features/maintenance/Trimmer.h"

using namespace MaintenanceTest;

namespace
{

// One trimmed extent as it must appear on the wire: start LBA and block count.
struct Extent
{
    uint64_t lba;
    uint32_t count;
};

void Little(std::vector<uint8_t>& at, size_t offset, uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        at[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

void Big(std::vector<uint8_t>& at, size_t offset, uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        at[offset + i] = static_cast<uint8_t>(value >> (8 * (bytes - 1 - i)));
}

// ATA range entries, 8 bytes each (LBA 47:0, then the length), in a zero-filled buffer.
std::vector<uint8_t> AtaRanges(const std::vector<Extent>& extents, size_t bytes)
{
    std::vector<uint8_t> data(bytes, 0);
    for (size_t k = 0; k < extents.size(); ++k)
    {
        Little(data, 8 * k, extents[k].lba, 6);
        Little(data, 8 * k + 6, extents[k].count, 2);
    }
    return data;
}

// NVMe ranges, 16 bytes each: context attributes 0, length, starting LBA.
std::vector<uint8_t> NvmeRanges(const std::vector<Extent>& extents)
{
    std::vector<uint8_t> data(16 * extents.size(), 0);
    for (size_t k = 0; k < extents.size(); ++k)
    {
        Little(data, 16 * k + 4, extents[k].count, 4);
        Little(data, 16 * k + 8, extents[k].lba, 8);
    }
    return data;
}

// The UNMAP parameter list: an 8-byte header, 16-byte block descriptors, three zero bytes. The
// data-out is the PARAMETER LIST LENGTH the CDB declares, byte for byte.
std::vector<uint8_t> UnmapList(const std::vector<Extent>& extents)
{
    const size_t n = extents.size();
    std::vector<uint8_t> data(16 * n + 11, 0);
    Big(data, 0, 16 * n + 9, 2);
    Big(data, 2, 16 * n, 2);
    for (size_t k = 0; k < n; ++k)
    {
        Big(data, 8 + 16 * k, extents[k].lba, 8);
        Big(data, 16 + 16 * k, extents[k].count, 4);
    }
    return data;
}

// The 48-bit DATA SET MANAGEMENT taskfile: TRIM in Features, the block count in Count 15:0,
// LBA 0, Device 40h.
void ExpectDataSetManagement48(const SimCommand& sent, uint16_t blocks)
{
    const DeviceManagement::AtaTaskfile current = sent.Current();
    const DeviceManagement::AtaTaskfile previous = sent.Previous();
    EXPECT_EQ(current.Command, 0x06);
    EXPECT_EQ(current.Features, 0x01);
    EXPECT_EQ(previous.Features, 0x00);
    EXPECT_EQ(current.Count, blocks & 0xFF);
    EXPECT_EQ(previous.Count, blocks >> 8);
    EXPECT_EQ(current.LbaLow | current.LbaMid | current.LbaHigh, 0);
    EXPECT_EQ(previous.LbaLow | previous.LbaMid | previous.LbaHigh, 0);
    EXPECT_EQ(current.Device, 0x40);
}

struct CommandLineCase
{
    std::string name;
    Kind kind;
    std::vector<std::string> values; // start LBA and count as typed
    std::vector<Extent> extents;     // what must reach the drive
};

class TrimOnTheWire : public ::testing::TestWithParam<CommandLineCase>
{
};

// The range the user typed reaches the drive block for block: not one early, not one longer,
// cut at 65535 blocks, in the parameter layout of the drive's protocol.
TEST_P(TrimOnTheWire, TypedRangeByteForByte)
{
    const CommandLineCase& c = GetParam();
    Kernel kernel;
    FrontEnd front(c.kind);
    std::vector<std::string> arguments{"-data_set_management"};
    arguments.insert(arguments.end(), c.values.begin(), c.values.end());
    arguments.push_back("-force");
    const RunResult run = front.Run(arguments);
    ASSERT_EQ(run.status, 0) << run.output;
    if (c.kind == Kind::Ata)
    {
        // TrimSize 1, MaximumLBA 1FFFFFFFh: one 512-byte block per 48-bit command.
        const auto sent = WithOpcode(run.commands, 0x06);
        ASSERT_EQ(sent.size(), 1u);
        ExpectDataSetManagement48(sent[0], 1);
        EXPECT_EQ(FirstDifference(sent[0].dataOut, AtaRanges(c.extents, 512)), "");
    }
    else if (c.kind == Kind::Nvme)
    {
        const auto sent = WithOpcode(run.commands, 0x09);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].route, QuillonTest::SimRoute::NvmeIo);
        EXPECT_EQ(sent[0].Nvme().nsid, 1u);
        EXPECT_EQ(sent[0].Nvme().cdw2, 1u);
        EXPECT_EQ(sent[0].Nvme().cdw10, c.extents.size() - 1);
        EXPECT_EQ(sent[0].Nvme().cdw11, 0x04u);
        EXPECT_EQ(FirstDifference(sent[0].dataOut, NvmeRanges(c.extents)), "");
    }
    else
    {
        // No TrimSize and no NVMe set: one descriptor per UNMAP, a 27-byte list.
        const auto sent = WithOpcode(run.commands, 0x42);
        ASSERT_EQ(sent.size(), c.extents.size());
        for (size_t k = 0; k < sent.size(); ++k)
        {
            EXPECT_EQ(sent[k].command, (std::vector<uint8_t>{0x42, 0, 0, 0, 0, 0, 0, 0x00, 0x1B, 0})) << k;
            EXPECT_EQ(FirstDifference(sent[k].dataOut, UnmapList({c.extents[k]})), "") << k;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Protocols, TrimOnTheWire,
    ::testing::Values(
        CommandLineCase{"ata split", Kind::Ata, {"1000", "70000"}, {{1000, 65535}, {66535, 4465}}},
        CommandLineCase{"ata one block", Kind::Ata, {"123456789", "1"}, {{123456789, 1}}},
        CommandLineCase{"nvme split", Kind::Nvme, {"1000", "70000"}, {{1000, 65535}, {66535, 4465}}},
        // MaximumLBA 3FFFFFh: the last block of the drive.
        CommandLineCase{"nvme last block", Kind::Nvme, {"4194303", "1"}, {{4194303, 1}}},
        CommandLineCase{"scsi split", Kind::Scsi, {"1000", "70000"}, {{1000, 65535}, {66535, 4465}}},
        // MaximumLBA FFFFFh: the range ends on the last block.
        CommandLineCase{"scsi up to the last block", Kind::Scsi, {"1048000", "576"}, {{1048000, 576}}}),
    CaseName<CommandLineCase>);

// Several ranges in one call, one of them split, with LBAs that use every byte of their fields.
TEST(TrimWire, AtaEntriesAndTaskfile)
{
    Kernel kernel;
    const std::vector<TrimRange> ranges{{0x123456789ABCull, 3}, {100, 65537}, {0x0000FEDCBA98ull, 65535}};
    const std::vector<Extent> extents{
        {0x123456789ABCull, 3}, {100, 65535}, {65635, 2}, {0x0000FEDCBA98ull, 65535}};
    {
        TestDrive drive(Kind::Ata);
        drive.Set(DevAttr::TrimSize, uint16_t{0x0101});
        ASSERT_EQ(Trimmer::SendTrims(&drive, ranges, 0), 0);
        ASSERT_EQ(drive.ata->CommandCount(), 1u);
        ExpectDataSetManagement48(drive.ata->Last(), 0x0101);
        EXPECT_EQ(FirstDifference(drive.ata->Last().dataOut, AtaRanges(extents, 0x0101 * 512)), "");
    }
    {
        // Below 0FFFFFFFh: the 28-bit form, 8-bit count, LBA 0, Device 40h.
        TestDrive drive(Kind::Ata);
        drive.Set(DevAttr::MaximumLBA, uint64_t{0x0FFFFFFE});
        drive.Set(DevAttr::TrimSize, uint16_t{2});
        ASSERT_EQ(Trimmer::SendTrims(&drive, ranges, 0), 0);
        ASSERT_EQ(drive.ata->CommandCount(), 1u);
        const DeviceManagement::AtaTaskfile current = drive.ata->Last().Current();
        EXPECT_EQ(current.Command, 0x84);
        EXPECT_EQ(current.Features, 0x01);
        EXPECT_EQ(current.Count, 2);
        EXPECT_EQ(current.LbaLow | current.LbaMid | current.LbaHigh, 0);
        EXPECT_EQ(current.Device, 0x40);
        EXPECT_EQ(FirstDifference(drive.ata->Last().dataOut, AtaRanges(extents, 1024)), "");
    }
}

TEST(TrimWire, NvmeRangesAndCommand)
{
    Kernel kernel;
    TestDrive drive(Kind::Nvme);
    drive.Set(DevAttr::NamespaceId, uint32_t{3});
    ASSERT_EQ(Trimmer::SendTrims(&drive, {{0x0102030405060708ull, 5}, {7, 65536}, {0xFFFFFFFF00ull, 2}}, 0), 0);
    ASSERT_EQ(drive.nvme->CommandCount(), 1u);
    const SimCommand& sent = drive.nvme->Last();
    EXPECT_EQ(sent.route, QuillonTest::SimRoute::NvmeIo);
    EXPECT_EQ(sent.Opcode(), 0x09);
    EXPECT_EQ(sent.Nvme().nsid, 3u);
    EXPECT_EQ(sent.Nvme().cdw2, 1u);
    EXPECT_EQ(sent.Nvme().cdw10, 3u); // four ranges, 0's based
    EXPECT_EQ(sent.Nvme().cdw11, 0x04u);
    EXPECT_EQ(FirstDifference(sent.dataOut,
                              NvmeRanges({{0x0102030405060708ull, 5}, {7, 65535}, {65542, 1}, {0xFFFFFFFF00ull, 2}})),
              "");
}

TEST(TrimWire, UnmapListsAndCdbs)
{
    Kernel kernel;
    const std::vector<TrimRange> ranges{{0x0102030405060708ull, 4}, {10, 65537}, {0xA0B0C0D0ull, 65535}};
    const std::vector<Extent> extents{{0x0102030405060708ull, 4}, {10, 65535}, {65545, 2}, {0xA0B0C0D0ull, 65535}};
    {
        // TrimSize 1 of 512-byte sectors: (512 - 13) / 16 = 31 descriptors fit; four go in one list
        // of 75 bytes.
        TestDrive drive(Kind::Scsi);
        drive.Set(DevAttr::TrimSize, uint16_t{1});
        ASSERT_EQ(Trimmer::SendTrims(&drive, ranges, 0), 0);
        ASSERT_EQ(drive.scsi->CommandCount(), 1u);
        const SimCommand& sent = drive.scsi->Last();
        EXPECT_EQ(sent.command, (std::vector<uint8_t>{0x42, 0, 0, 0, 0, 0, 0, 0x00, 75, 0}));
        const std::vector<uint8_t> list = UnmapList(extents);
        EXPECT_EQ(std::vector<uint8_t>(list.begin(), list.begin() + 8),
                  (std::vector<uint8_t>{0x00, 0x49, 0x00, 0x40, 0, 0, 0, 0}));
        EXPECT_EQ(FirstDifference(sent.dataOut, list), "");
    }
    {
        // An entry limit of 3: a full list of three descriptors, then one of one.
        TestDrive drive(Kind::Scsi);
        drive.Set(DevAttr::TrimSize, uint16_t{1});
        ASSERT_EQ(Trimmer::SendTrims(&drive, ranges, 3), 0);
        const auto sent = WithOpcode(drive.scsi->Commands(), 0x42);
        ASSERT_EQ(sent.size(), 2u);
        EXPECT_EQ(sent[0].command, (std::vector<uint8_t>{0x42, 0, 0, 0, 0, 0, 0, 0x00, 59, 0}));
        EXPECT_EQ(FirstDifference(sent[0].dataOut, UnmapList({extents[0], extents[1], extents[2]})), "");
        EXPECT_EQ(sent[1].command, (std::vector<uint8_t>{0x42, 0, 0, 0, 0, 0, 0, 0x00, 27, 0}));
        EXPECT_EQ(FirstDifference(sent[1].dataOut, UnmapList({extents[3]})), "");
    }
}

} // namespace
