/*
 * Tests the log reader against simulated ATA, NVMe and SCSI drives, from the single command up to
 * the "-read_gpl" option and the message interface. A reader checks the drive at construction and
 * reports status 1 when it may run; Execute then sends the commands and ends with 0, or with a
 * failure status. The tests script replies on the simulated drive, run the reader, and compare
 * both the recorded commands and the bytes in the buffer. Command-line tests go through a FrontEnd
 * holding just this feature, and message tests call HandleMessage directly.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "DiagnosticsTestSupport.h"
#include "core/FileSystem.h"
#include "core/PrintableText.h"
#include "core/XmlList.h"
#include "core/XmlMessage.h"
#include "core/XmlObject.h"
#include "core/XmlProperty.h"
#include "cli/RunnerContext.h"
#include "features/diagnostics/ReadLog.h"
#include "features/diagnostics/SendReadLog_ATA.h"
#include "features/diagnostics/SendReadLog_NVMe.h"
#include "support/CapturedLog.h"

using namespace DiagnosticsTest;
using QuillonTest::SimAtaReply;
using QuillonTest::SimCommand;
using QuillonTest::SimNvmeReply;

namespace
{

constexpr uint8_t ReadLogExt = 0x2F;
// Sent to clear an error after a failed directory probe. A read whose probe succeeds must not
// contain it.
constexpr uint8_t ReadDma = 0xC8;

// ---- Which READ LOG EXT commands a read sends ----

struct AtaReadCase
{
    const char* name;
    uint8_t address;
    uint32_t startPage;
    int32_t sectors;
    // 255 is what ReadLog uses by itself; another value sends the case through a separate
    // SendReadLog_ATA.
    uint8_t perCommand;
    // (page, count) of each command after the directory probe
    std::vector<std::pair<uint32_t, uint32_t>> commands;
};

class AtaReadCommands : public ::testing::TestWithParam<AtaReadCase>
{
};

TEST_P(AtaReadCommands, PagesCountsAndPlaces)
{
    const AtaReadCase& c = GetParam();
    TestDrive drive;
    // The log holds one page more than the read reaches, so the end of the read comes from the
    // sector count and not from the end of the log.
    drive.ata->SetGeneralLog(c.address, NumberedPages(c.startPage + static_cast<uint32_t>(c.sectors) + 1));
    ReadLog::ReadLog log(&drive, ReadLog::SendReadLog_ATA::LogAddressValue(c.address, c.startPage), c.sectors,
                         nullptr);
    ASSERT_EQ(log.GetStatus(), 1);
    // The per-command limit is the ATA reader's own; reach it the way the vendor logs do.
    if (c.perCommand != 255)
    {
        ReadLog::SendReadLog_ATA reader(&drive, log.GetLogAddress(), c.sectors, nullptr);
        uint32_t bytes = 0;
        uint8_t* data = log.GetData(bytes);
        // The second reader writes into the buffer owned by log, so the checks below can use
        // log.GetData for both branches. log must outlive the reader.
        reader.SetBuffer(data, bytes);
        reader.SetSectorsPerCommand(c.perCommand);
        drive.ata->ClearCommands();
        EXPECT_TRUE(reader.Execute());
        EXPECT_EQ(reader.GetStatus(), 0);
    }
    else
    {
        EXPECT_TRUE(log.Execute());
        EXPECT_EQ(log.GetStatus(), 0);
        EXPECT_EQ(log.GetState(), 0);
    }
    const auto sent = drive.ata->CommandsWithOpcode(ReadLogExt);
    // One more than the table lists, for the directory probe. It is sent even when zero sectors
    // are requested.
    ASSERT_EQ(sent.size(), c.commands.size() + 1);
    EXPECT_EQ(Lba48(sent[0]), 0u) << "the directory probe";
    EXPECT_EQ(Count16(sent[0]), 1u);
    uint32_t bytes = 0;
    const uint8_t* data = log.GetData(bytes);
    EXPECT_EQ(bytes, static_cast<uint32_t>(c.sectors) * 512);
    // Position in the buffer, counted in pages from the start of the read and not from page 0 of
    // the log.
    uint32_t at = 0;
    for (size_t i = 0; i < c.commands.size(); ++i)
    {
        const auto [page, count] = c.commands[i];
        EXPECT_EQ(Lba48(sent[i + 1]), ReadLog::SendReadLog_ATA::LogAddressValue(c.address, page)) << i;
        EXPECT_EQ(Count16(sent[i + 1]), count) << i;
        EXPECT_EQ(sent[i + 1].Current().Features, 0);
        // Each page landed where the read's page order puts it.
        EXPECT_EQ(PageNumberAt(data + static_cast<size_t>(at) * 512), page) << i;
        at += count;
    }
    // The probe succeeded, so no error had to be cleared.
    EXPECT_EQ(drive.ata->CommandsWithOpcode(ReadDma).size(), 0u);
}

// The splits follow from the limit: 300 sectors from page 200 become 255 at page 200 and 45 at
// page 455, and 20 sectors at 8 per command become 8, 8 and 4 from pages 3, 11 and 19. The last
// case reads page 65535, the highest page number that is allowed.
INSTANTIATE_TEST_SUITE_P(
    ReadLog, AtaReadCommands,
    ::testing::Values(AtaReadCase{"OneSector", 0x11, 0, 1, 255, {{0, 1}}},
                      AtaReadCase{"EightFromLog30h", 0x30, 0, 8, 255, {{0, 8}}},
                      AtaReadCase{"ThreeHundredSplitAt255", 0x04, 0, 300, 255, {{0, 255}, {255, 45}}},
                      AtaReadCase{"FromPage200PastPage255", 0x04, 200, 300, 255, {{200, 255}, {455, 45}}},
                      AtaReadCase{"EightPerCommand", 0xA0, 3, 20, 8, {{3, 8}, {11, 8}, {19, 4}}},
                      AtaReadCase{"ZeroSectorsProbesOnly", 0x11, 0, 0, 255, {}},
                      AtaReadCase{"LastPage", 0xFF, 65535, 1, 255, {{65535, 1}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReadLogAddress, LbaFieldLayout)
{
    // The address takes bits 0 to 7, the low page byte bits 8 to 15 and the high page byte bits 32
    // to 39. Page 300 is 0x12C, so with address 4 the value is 0x2C04 plus 0x01 shifted up by 32.
    // PageOf and AddressOf must undo this exactly.
    const struct
    {
        uint8_t address;
        uint32_t page;
        uint64_t value;
    } cases[] = {{0x30, 0, 0x30}, {4, 300, 0x1'0000'2C04ull}, {255, 65535, 0xFF'0000'FFFFull}, {0x11, 0, 0x11}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(ReadLog::SendReadLog_ATA::LogAddressValue(c.address, c.page), c.value);
        EXPECT_EQ(ReadLog::SendReadLog_ATA::PageOf(c.value), c.page);
        EXPECT_EQ(ReadLog::SendReadLog_ATA::AddressOf(c.value), c.address);
    }
}

// ---- Probe with error clearing, failures ----

TEST(ReadLogAta, FailedProbeClearsTheErrorOnceAndTheReadGoesOn)
{
    // A second failed probe is tolerated as well: the read is still sent and decides the status,
    // and the error is not cleared again.
    for (bool secondProbeFails : {false, true})
    {
        TestDrive drive;
        drive.ata->SetGeneralLog(0x11, NumberedPages(1));
        // The last argument makes the reply apply once, so each added entry fails one probe. Log
        // address 0 is the directory, which leaves the read of log 0x11 unaffected.
        drive.ata->AddReply({ReadLogExt, -1, 0x00}, SimAtaReply::Abort(), true);
        if (secondProbeFails)
            drive.ata->AddReply({ReadLogExt, -1, 0x00}, SimAtaReply::Abort(), true);
        QuillonTest::CapturedLog records;
        ReadLog::ReadLog log(&drive, 0x11, 1, nullptr);
        EXPECT_TRUE(log.Execute());
        EXPECT_EQ(log.GetStatus(), 0);
        const auto& sent = drive.ata->Commands();
        // Probe, READ DMA of one sector at LBA 0, second probe, then the read itself.
        ASSERT_EQ(sent.size(), 4u);
        EXPECT_EQ(sent[0].Opcode(), ReadLogExt);
        EXPECT_EQ(sent[1].Opcode(), ReadDma);
        EXPECT_EQ(sent[1].Current().LbaLow, 0);
        EXPECT_EQ(sent[1].Current().Count, 1);
        EXPECT_EQ(sent[2].Opcode(), ReadLogExt);
        EXPECT_EQ(Lba48(sent[2]), 0u);
        EXPECT_EQ(Lba48(sent[3]), 0x11u);
        EXPECT_EQ(records.Count("Clearing error and resending command."), 1);
    }
}

TEST(ReadLogAta, FailedPageReadIs119AndKeepsWhatCameBefore)
{
    TestDrive drive;
    drive.ata->SetGeneralLog(0x04, NumberedPages(600));
    // The second command of the read (page 255) fails.
    ReadLog::ReadLog log(&drive, 0x04, 300, nullptr);
    // This abort stays in force, while the data reply added after it is used once and first. Pages
    // 0 to 254 therefore arrive and the command for page 255 fails. The probe goes to log 0 and
    // matches neither reply.
    drive.ata->AddReply({ReadLogExt, -1, 0x04}, SimAtaReply::Abort());
    drive.ata->AddReply({ReadLogExt, -1, 0x04}, SimAtaReply::Data(NumberedPages(255)), true);
    QuillonTest::CapturedLog records;
    EXPECT_FALSE(log.Execute());
    EXPECT_EQ(log.GetStatus(), 119);
    EXPECT_EQ(log.GetState(), 1);
    EXPECT_EQ(records.Count("Read Log Ext command failed."), 1);
    uint32_t bytes = 0;
    const uint8_t* data = log.GetData(bytes);
    // Page 254 is the last one delivered by the successful command, so a failure must not discard
    // the buffer.
    EXPECT_EQ(PageNumberAt(data + 254 * 512), 254u);
    EXPECT_EQ(data[255 * 512 + 2], 0) << "nothing of the failed command";
}

TEST(ReadLogAta, PagesPastPage65535AreRefusedUnsent)
{
    TestDrive drive;
    // Page 65535 plus 2 sectors would need page 65536, which does not fit the 16-bit page number.
    // Construction accepts the request; Execute refuses it before even the probe is sent.
    ReadLog::ReadLog log(&drive, ReadLog::SendReadLog_ATA::LogAddressValue(0x80, 65535), 2, nullptr);
    ASSERT_EQ(log.GetStatus(), 1);
    EXPECT_FALSE(log.Execute());
    EXPECT_EQ(log.GetStatus(), 119);
    EXPECT_EQ(drive.ata->CommandCount(), 0u);
}

TEST(ReadLogAta, BufferIsCheckedBeforeEveryCommand)
{
    TestDrive drive;
    // Room for three pages while five are requested, filled with 0xEE so that an unexpected write
    // can be seen.
    std::vector<uint8_t> small(3 * 512, 0xEE);
    ReadLog::SendReadLog_ATA reader(&drive, 0x30, 5, nullptr);
    reader.SetBuffer(small.data(), static_cast<uint32_t>(small.size()));
    reader.SetSectorsPerCommand(2);
    EXPECT_FALSE(reader.Execute());
    EXPECT_EQ(reader.GetStatus(), 119);
    // probe, pages 0-1; pages 2-3 would run past the buffer and are not asked for.
    EXPECT_EQ(drive.ata->CommandsWithOpcode(ReadLogExt).size(), 2u);
    // Page 2 alone would still have fitted, but the command for pages 2 and 3 needs 2048 bytes and
    // the buffer has 1536. The check covers the whole command, so none of it is read.
    EXPECT_EQ(small[2 * 512], 0xEE);
}

TEST(ReadLogAta, FourKibSectorDriveReadsWholePagesWithoutGaps)
{
    TestDrive drive;
    // The attribute is what the reader sees and the next line sets what the simulated drive uses;
    // the two have to agree for the READ DMA below.
    drive.Set(DevAttr::SectorSize, uint32_t{4096});
    drive.ata->SetLogicalSectorSize(4096);
    drive.ata->SetGeneralLog(0x30, NumberedPages(4));
    // Fails the first probe once, to force the error-clearing READ DMA whose size is checked at
    // the end.
    drive.ata->AddReply({ReadLogExt, -1, 0x00}, SimAtaReply::Abort(), true);
    ReadLog::ReadLog log(&drive, 0x30, 4, nullptr);
    EXPECT_TRUE(log.Execute());
    EXPECT_EQ(log.GetStatus(), 0);
    uint32_t bytes = 0;
    const uint8_t* data = log.GetData(bytes);
    // The buffer counts 512-byte log pages even on this drive. Sizing it by logical sectors would
    // give 16384 bytes.
    ASSERT_EQ(bytes, 4u * 512);
    EXPECT_EQ(0, std::memcmp(data, NumberedPages(4).data(), bytes));
    // The error-clearing READ DMA got its whole logical sector.
    const auto dma = drive.ata->CommandsWithOpcode(ReadDma);
    ASSERT_EQ(dma.size(), 1u);
    EXPECT_EQ(dma[0].dataLength, 4096u);
}

// ---- Drive checks ----

struct EligibilityCase
{
    const char* name;
    // Changes the drive before the reader is built; null leaves it as constructed.
    std::function<void(TestDrive&)> prepare;
    Protocol protocol;
    // 1 means the drive passed the checks and the read may run; another value is the refusal.
    FeatureStatus status;
};

class ReadLogEligibility : public ::testing::TestWithParam<EligibilityCase>
{
};

TEST_P(ReadLogEligibility, StatusAndNothingSent)
{
    const EligibilityCase& c = GetParam();
    TestDrive drive(c.protocol);
    if (c.prepare)
        c.prepare(drive);
    ReadLog::ReadLog log(&drive, 0x11, 1, nullptr);
    EXPECT_EQ(log.GetStatus(), c.status);
    // A refused reader returns true from Execute without doing anything, so the return value alone
    // does not tell a caller that pages were read.
    if (c.status != 1)
    {
        EXPECT_TRUE(log.Execute()) << "callers decide by the status";
        EXPECT_EQ(log.GetStatus(), c.status);
    }
    EXPECT_EQ(drive.sim->CommandCount(), 0u);
}

// The refusals are 4 for a drive that does not answer, 45 for another maker or a missing maker
// attribute, 97 for a RAID volume without the maker's RAID flag and 118 for an unsupported command
// set. VexelRAID is enough by itself, even with Vexel set to false.
INSTANTIATE_TEST_SUITE_P(
    ReadLog, ReadLogEligibility,
    ::testing::Values(
        EligibilityCase{"MakersAtaDrive", nullptr, Protocol::Ata, 1},
        EligibilityCase{"MakersNvmeDrive", nullptr, Protocol::Nvme, 1},
        EligibilityCase{"NotAnswering", [](TestDrive& d) { d.sim->SetTestDeviceResult(false); }, Protocol::Ata, 4},
        EligibilityCase{"OtherMaker", [](TestDrive& d) { d.Set(DevAttr::Vexel, false); }, Protocol::Ata, 45},
        EligibilityCase{"NoMakerAttribute", [](TestDrive& d) { d.Remove(DevAttr::Vexel); }, Protocol::Ata, 45},
        EligibilityCase{"ForeignRaidVolume",
                        [](TestDrive& d) { d.Set(DevAttr::RAID, true); }, Protocol::Ata, 97},
        EligibilityCase{"MakersRaidVolume",
                        [](TestDrive& d)
                        {
                            d.Set(DevAttr::RAID, true);
                            d.Set(DevAttr::VexelRAID, true);
                        },
                        Protocol::Ata, 1},
        EligibilityCase{"MakersRaidOnly",
                        [](TestDrive& d)
                        {
                            d.Set(DevAttr::Vexel, false);
                            d.Set(DevAttr::VexelRAID, true);
                        },
                        Protocol::Ata, 1},
        EligibilityCase{"ScsiDrive", nullptr, Protocol::Scsi, 118}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReadLog, WithoutDeviceIs4AndHoldsNoBuffer)
{
    ReadLog::ReadLog log(nullptr, 0x11, 1, nullptr);
    EXPECT_EQ(log.GetStatus(), 4);
    // Starts nonzero so that the check proves GetData resets the count when there is no buffer.
    uint32_t bytes = 7;
    EXPECT_EQ(log.GetData(bytes), nullptr);
    EXPECT_EQ(bytes, 0u);
}

TEST(ReadLog, ConstructionLogsTheChecksOfEachLevel)
{
    TestDrive drive;
    // Created after the drive and before the reader, so it holds the records of one construction.
    QuillonTest::CapturedLog records;
    ReadLog::ReadLog log(&drive, 0x11, 1, nullptr);
    EXPECT_EQ(records.Count("Initialized with status: 1."), 3);
    std::vector<std::string> sources;
    for (const auto& record : records.From("Initialize"))
        sources.push_back(record.fileName);
    // The order shows the checks running from the common reader, through the ATA one, to ReadLog.
    EXPECT_EQ(sources, (std::vector<std::string>{"SendReadLog", "SendReadLog_ATA", "ReadLog"}));
}

TEST(ReadLog, EachVariantNeedsItsOwnCommandSet)
{
    TestDrive nvmeDrive(Protocol::Nvme);
    QuillonTest::CapturedLog records;
    ReadLog::SendReadLog_ATA ataReader(&nvmeDrive, 0x11, 1, nullptr);
    EXPECT_EQ(ataReader.GetStatus(), 118);
    TestDrive ataDrive(Protocol::Ata);
    ReadLog::SendReadLog_NVMe nvmeReader(&ataDrive, 0, 1, nullptr);
    EXPECT_EQ(nvmeReader.GetStatus(), 118);
    std::vector<std::string> sources;
    // Other levels log their own status during construction, so the filter keeps just the records
    // that refuse with 118.
    for (const auto& record : records.From("Initialize"))
        if (record.message == "Initialized with status: 118.")
            sources.push_back(record.fileName);
    EXPECT_EQ(sources, (std::vector<std::string>{"SendReadLog_ATA", "SendReadLog_NVMe"}));
}

// ---- NVMe ----

// The maker's NVMe reader as the vendor logs drive it.
class NvmeReadLog : public ReadLog::ReadLog
{
public:
    // Exposes what a derived log sets up: a buffer sized in bytes, the segment lengths and the
    // segment flag. These must be in place before Execute, which works from them.
    NvmeReadLog(DeviceManagement::Device* device, uint64_t selector, uint32_t bytes, std::vector<uint32_t> lengths,
                uint8_t flag)
        : ReadLog(device, selector, 0, nullptr)
    {
        // The base was given zero sectors, so the buffer gets its size here. This allows sizes
        // that are not whole sectors, such as 16 bytes.
        ReplaceBuffer(bytes);
        segments = std::move(lengths);
        segmentFlag = flag;
    }
};

struct NvmeCase
{
    const char* name;
    // Lengths in bytes, whereas the expected commands below count dwords.
    std::vector<uint32_t> segments;
    // 0 reads from the start of the log; 1 makes the segments start at dword 1024, which is byte
    // 4096.
    uint8_t flag;
    uint32_t bufferBytes;
    // (dwords, dword offset) of each command
    std::vector<std::pair<uint32_t, uint32_t>> commands;
    bool passes;
};

class NvmeSegments : public ::testing::TestWithParam<NvmeCase>
{
};

TEST_P(NvmeSegments, CommandsAndPlaces)
{
    const NvmeCase& c = GetParam();
    TestDrive drive(Protocol::Nvme);
    // Four numbered blocks of 4096 bytes, enough for the highest offset in the table, so a wrong
    // offset returns different bytes.
    std::vector<uint8_t> image = NumberedPages(4, 4096);
    drive.nvme->SetVendorLog(2, image);
    NvmeReadLog log(&drive, 2, c.bufferBytes, c.segments, c.flag);
    ASSERT_EQ(log.GetStatus(), 1);
    EXPECT_EQ(log.Execute(), c.passes);
    EXPECT_EQ(log.GetStatus(), c.passes ? 0 : 119);
    const auto sent = drive.nvme->CommandsWithOpcode(0xD2);
    ASSERT_EQ(sent.size(), c.commands.size());
    uint32_t bytes = 0;
    const uint8_t* data = log.GetData(bytes);
    // Buffer position in bytes. It advances by what was transferred, independently of the offset
    // within the log.
    uint32_t at = 0;
    for (size_t i = 0; i < sent.size(); ++i)
    {
        const auto command = sent[i].Nvme();
        EXPECT_EQ(command.cdw10, c.commands[i].first) << i;
        EXPECT_EQ(command.cdw13, c.commands[i].second) << i;
        // The selector given to the constructor travels in cdw12.
        EXPECT_EQ(command.cdw12, 2u);
        EXPECT_EQ(command.nsid, 1u);
        EXPECT_EQ(command.cdw11, 0u);
        EXPECT_EQ(sent[i].dataLength, c.commands[i].first * 4) << i;
        // Compares against the image at the command's own offset, which catches data that was read
        // correctly but stored in the wrong place.
        EXPECT_EQ(0, std::memcmp(data + at, image.data() + c.commands[i].second * 4, c.commands[i].first * 4)) << i;
        at += c.commands[i].first * 4;
    }
}

// A length is cut to whole dwords: 10 bytes become 2 dwords, and the next segment continues at
// dword 2. One command carries at most 4096 bytes, so 5000 splits into 1024 and 904 / 4 = 226
// dwords. With the flag both segments start at dword 1024, though their data lies one after the
// other in the buffer. In the last case 4096 + 4096 exceeds 6000, so the second command is not
// sent.
INSTANTIATE_TEST_SUITE_P(
    ReadLog, NvmeSegments,
    ::testing::Values(NvmeCase{"TenBytesIsTwoDwords", {10, 8}, 0, 64, {{2, 0}, {2, 2}}, true},
                      NvmeCase{"FiveThousandBytes", {5000}, 0, 5000, {{1024, 0}, {226, 1024}}, true},
                      NvmeCase{"FlaggedSegmentsStartAt1024", {512, 256}, 1, 768, {{128, 1024}, {64, 1024}}, true},
                      NvmeCase{"EmptyListSendsNothing", {}, 0, 0, {}, true},
                      NvmeCase{"SegmentsPastTheBuffer", {4096, 4096}, 0, 6000, {{1024, 0}}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReadLogNvme, FailedSegmentDoesNotStopTheNext)
{
    TestDrive drive(Protocol::Nvme);
    drive.nvme->SetVendorLog(1, NumberedPages(2, 4096));
    // The failure applies once, so the first segment fails and the second is answered from the log
    // set above.
    drive.nvme->AddReply({false, 0xD2}, SimNvmeReply::Status(0, 0x02), true);
    QuillonTest::CapturedLog records;
    NvmeReadLog log(&drive, 1, 512, {256, 256}, 0);
    EXPECT_FALSE(log.Execute());
    // The status stays 119 although the last command succeeded: a later success does not cover an
    // earlier failure.
    EXPECT_EQ(log.GetStatus(), 119);
    EXPECT_EQ(log.GetState(), 1);
    EXPECT_EQ(records.Count("Read Log command failed."), 1);
    const auto sent = drive.nvme->CommandsWithOpcode(0xD2);
    ASSERT_EQ(sent.size(), 2u);
    // The second segment goes where the failed one would have gone.
    EXPECT_EQ(sent[1].Nvme().cdw13, 0u);
    EXPECT_EQ(sent[1].dataLength, 256u);
}

TEST(ReadLogNvme, NoNamespaceAttributeSendsAllNamespaces)
{
    TestDrive drive(Protocol::Nvme);
    drive.Remove(DevAttr::NamespaceId);
    NvmeReadLog log(&drive, 0, 16, {16}, 0);
    EXPECT_TRUE(log.Execute());
    ASSERT_EQ(drive.nvme->CommandsWithOpcode(0xD2).size(), 1u);
    // Without a namespace attribute the command carries the NVMe broadcast value in place of a
    // single namespace.
    EXPECT_EQ(drive.nvme->CommandsWithOpcode(0xD2)[0].Nvme().nsid, 0xFFFFFFFFu);
}

TEST(ReadLogNvme, BufferCountsLogicalSectors)
{
    TestDrive drive(Protocol::Nvme);
    // NVMe buffers follow the drive's sector size: 2 * 4096 = 8192. The ATA reader counts 512-byte
    // pages on the same setting.
    drive.Set(DevAttr::SectorSize, uint32_t{4096});
    ReadLog::ReadLog log(&drive, 0, 2, nullptr);
    uint32_t bytes = 0;
    log.GetData(bytes);
    EXPECT_EQ(bytes, 8192u);
}

TEST(ReadLogExecute, GoneDriveOrMissingBufferIs4)
{
    for (Protocol protocol : {Protocol::Ata, Protocol::Nvme})
    {
        TestDrive drive(protocol);
        ReadLog::ReadLog log(&drive, 0x11, 1, nullptr);
        ASSERT_EQ(log.GetStatus(), 1);
        // The drive goes away after construction has passed, so this shows that Execute tests the
        // connection again. Here it returns false, unlike for a drive refused at construction.
        drive.sim->SetTestDeviceResult(false);
        QuillonTest::CapturedLog records;
        EXPECT_FALSE(log.Execute());
        EXPECT_EQ(log.GetStatus(), 4);
        EXPECT_EQ(log.GetState(), 1);
        EXPECT_EQ(records.Count("Drive connection failed."), 1);
        EXPECT_EQ(drive.sim->CommandCount(), 0u);
    }
    TestDrive drive;
    // A reader used directly has no buffer until SetBuffer is called, and Execute must stop with 4
    // before it would write to one.
    ReadLog::SendReadLog_ATA reader(&drive, 0x11, 1, nullptr);
    EXPECT_FALSE(reader.Execute());
    EXPECT_EQ(reader.GetStatus(), 4);
}

// ---- "-read_gpl" ----

FrontEnd GplFrontEnd()
{
    // Registers this one feature through its option description and its run function, so a test
    // sees no other feature's output.
    return FrontEnd({{"ReadLog::ReadLog", &ReadLog::ReadLog::GetCLI, &ReadLog::ReadLog::RunCLI}});
}

// Puts the drive selection and the option in front of the values under test. The serial has to
// match the drive that FrontEnd creates.
std::vector<std::string> Selected(std::vector<std::string> tail)
{
    std::vector<std::string> arguments{"-drive_serial", "DIAGSN01", "-read_gpl"};
    arguments.insert(arguments.end(), tail.begin(), tail.end());
    return arguments;
}

// A file that cannot be opened gives an empty vector, the same as an empty file; callers compare
// contents or sizes.
std::vector<uint8_t> FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The refusal tests look for these texts literally, so a change of wording in the program has to
// be made here too.
const std::string AddressNotNumber = "Error: The log address should be a decimal or hex value.";
const std::string AddressRange = "Error: The max allowed value for log address is 255 (0xFF).";
const std::string PageNotNumber = "Error: The page number should be a decimal or hex value.";
const std::string PageRange = "Error: The max allowed value for page number is 65535 (0xFFFF).";
const std::string SectorsNotNumber = "Error: The number of sectors should be a decimal or hex value.";
const std::string SectorsRange =
    "Error: The number of sectors must be at least 0x01 and no more than 65535 (0xFFFF).";
// The limit counts pages from 0: page 65535 with 1 sector gives 65536 and is accepted, with 2
// sectors 65537 and is refused.
const std::string PagesPastEnd =
    "Error: The page number plus the number of sectors must not exceed 65536 (0x10000).";

struct GplRefusal
{
    const char* name;
    std::vector<std::string> values;
    std::vector<std::string> messages; // printed, in this order
};

class ReadGplRefusals : public ::testing::TestWithParam<GplRefusal>
{
};

TEST_P(ReadGplRefusals, Status73MessagesAndNothingSent)
{
    const GplRefusal& c = GetParam();
    FrontEnd front = GplFrontEnd();
    const RunResult run = front.Run(Selected(c.values));
    EXPECT_EQ(run.status, 73) << run.output;
    // The search resumes behind the previous match, which makes the order of the messages part of
    // the test.
    size_t at = 0;
    for (const std::string& message : c.messages)
    {
        const size_t found = run.output.find(message + "\n", at);
        ASSERT_NE(found, std::string::npos) << message << "\n" << run.output;
        at = found + message.size();
    }
    // Counts the known messages in the whole output, so one that was not expected, or was printed
    // twice, fails the case too.
    for (const std::string& message : {AddressNotNumber, AddressRange, PageNotNumber, PageRange, SectorsNotNumber,
                                       SectorsRange, PagesPastEnd})
    {
        const size_t expected = std::count(c.messages.begin(), c.messages.end(), message);
        size_t seen = 0;
        for (size_t pos = run.output.find(message); pos != std::string::npos; pos = run.output.find(message, pos + 1))
            ++seen;
        EXPECT_EQ(seen, expected) << message;
    }
    EXPECT_TRUE(WithOpcode(run.commands, ReadLogExt).empty());
    EXPECT_NE(run.output.find("Error: Invalid arguments provided."), std::string::npos);
}

// A bad value does not stop the checking, so several messages can appear in one run. A sector
// count that is not a number also gets the range message, while the address and page get just
// their own. A wrong number of values or an empty file name gets none of these messages and only
// the general error.
INSTANTIATE_TEST_SUITE_P(
    ReadGpl, ReadGplRefusals,
    ::testing::Values(
        GplRefusal{"NoValue", {}, {}},
        GplRefusal{"FiveValues", {"f.bin", "0", "0", "1", "1"}, {}},
        GplRefusal{"ThreeRangesInOrder", {"f.bin", "256", "70000", "0"}, {AddressRange, PageRange, SectorsRange}},
        GplRefusal{"SectorsNotANumber", {"f.bin", "0", "0", "xyz"}, {SectorsNotNumber, SectorsRange}},
        GplRefusal{"AddressAndPageNotNumbers", {"f.bin", "zz", "q", "1"}, {AddressNotNumber, PageNotNumber}},
        GplRefusal{"HexAddressTooLarge", {"f.bin", "0x100"}, {AddressRange}},
        GplRefusal{"PagesPastTheLast", {"f.bin", "0x80", "65535", "2"}, {PagesPastEnd}},
        GplRefusal{"EmptyFileNameSaysNothing", {"", "0", "0", "1"}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// The command line cannot pass "-1" as a value; the message path can.
TEST(ReadGpl, NegativeNumbersAreTooLarge)
{
    TestDrive drive;
    RunnerContext context;
    // Calls Runner directly with the values as text: file, address, page, sectors. Each call makes
    // a different one negative.
    EXPECT_EQ(ReadLog::ReadLog::Runner(&drive, "f.bin", "-1", "0", "1", nullptr, &context), 73);
    EXPECT_EQ(ReadLog::ReadLog::Runner(&drive, "f.bin", "0", "-1", "1", nullptr, &context), 73);
    EXPECT_EQ(ReadLog::ReadLog::Runner(&drive, "f.bin", "0", "0", "-1", nullptr, &context), 73);
    EXPECT_EQ(drive.ata->CommandCount(), 0u);
}

TEST(ReadGpl, NumbersAreDecimalOrHex)
{
    // Omitted values default to address 0, page 0 and one sector. Digits alone are read as
    // decimal, so "10" is 0x0A and "11" is 0x0B, while "FF" is accepted as hex without a prefix.
    const struct
    {
        std::vector<std::string> values;
        uint64_t lba; // of the read after the probe
        uint32_t count;
    } cases[] = {
        {{}, 0x00, 1},
        {{"0x30", "0", "8"}, 0x30, 8},
        {{"10"}, 0x0A, 1},
        {{"4", "300", "1"}, 0x1'0000'2C04ull, 1},
        {{"FF", "0xFFFF", "1"}, 0xFF'0000'FFFFull, 1},
        {{"11", "0", "0x2"}, 0x0B, 2},
    };
    for (const auto& c : cases)
    {
        const std::string file = ScratchFile("gpl-numbers.bin");
        std::vector<std::string> values{file};
        values.insert(values.end(), c.values.begin(), c.values.end());
        FrontEnd front = GplFrontEnd();
        const RunResult run = front.Run(Selected(values));
        EXPECT_EQ(run.status, 0) << run.output;
        const auto sent = WithOpcode(run.commands, ReadLogExt);
        // The directory probe comes first, so the read under test is sent[1].
        ASSERT_EQ(sent.size(), 2u);
        EXPECT_EQ(Lba48(sent[1]), c.lba);
        EXPECT_EQ(Count16(sent[1]), c.count);
        // Sectors are saved as 512 bytes each, with nothing added before or after them.
        EXPECT_EQ(FileBytes(file).size(), c.count * 512u);
        std::remove(file.c_str());
    }
}

TEST(ReadGpl, SuccessReplacesTheFileWithThePages)
{
    const std::string file = ScratchFile("gpl-replace.bin");
    // Puts a file in place first, so that leftover or appended old contents would make the
    // comparison fail.
    ASSERT_TRUE(WriteFileBytes(file, reinterpret_cast<const uint8_t*>("old contents that are longer"), 28, false));
    FrontEnd front = GplFrontEnd();
    front.prepare = [](TestDrive& d) { d.ata->SetGeneralLog(0x30, NumberedPages(3)); };
    const RunResult run = front.Run(Selected({file, "0x30", "1", "2"}));
    EXPECT_EQ(run.status, 0) << run.output;
    std::vector<uint8_t> expected = NumberedPages(3);
    // The read starts at page 1 of three, so the expected file is pages 1 and 2 without page 0.
    expected.erase(expected.begin(), expected.begin() + 512);
    EXPECT_EQ(FileBytes(file), expected);
    EXPECT_NE(run.output.find("Completed successfully."), std::string::npos);
    std::remove(file.c_str());
}

TEST(ReadGpl, FailedReadLeavesAnExistingFileAsItWas)
{
    const std::string file = ScratchFile("gpl-keep.bin");
    const std::vector<uint8_t> old{1, 2, 3, 4};
    ASSERT_TRUE(WriteFileBytes(file, old.data(), old.size(), false));
    FrontEnd front = GplFrontEnd();
    // Matches by opcode alone and stays in force, so both probes and the read itself are aborted.
    front.prepare = [](TestDrive& d) { d.ata->AddReply({ReadLogExt}, SimAtaReply::Abort()); };
    const RunResult run = front.Run(Selected({file, "0x30"}));
    EXPECT_EQ(run.status, 119);
    EXPECT_NE(run.output.find("Error: Read Log Extended command failed."), std::string::npos);
    // The read has to succeed before the output file is touched; opening it earlier would already
    // have lost the old contents.
    EXPECT_EQ(FileBytes(file), old);
    // probe, READ DMA, probe, the read
    std::vector<uint8_t> opcodes;
    for (const SimCommand& command : run.commands)
        opcodes.push_back(command.Opcode());
    EXPECT_EQ(opcodes, (std::vector<uint8_t>{ReadLogExt, ReadDma, ReadLogExt, ReadLogExt}));
    std::remove(file.c_str());
}

TEST(ReadGpl, UnwritableFileIs122)
{
    // The second name's line feed and escape code are shown escaped: the message stays one line.
    for (const std::string name : {"gpl.bin", "gpl\n\x1b[2J.bin"})
    {
        FrontEnd front = GplFrontEnd();
        // The folder does not exist, so the drive read succeeds and the failure comes from saving.
        const std::string file = ::testing::TempDir() + "no-such-folder/x/" + name;
        const RunResult run = front.Run(Selected({file}));
        EXPECT_EQ(run.status, 122);
        EXPECT_NE(run.output.find("Failed to save data to: " + PrintableText(file) + "\n"), std::string::npos)
            << run.output;
        EXPECT_NE(run.output.find("Error: Failed to save binary file. Did you provide a valid filename?\n"),
                  std::string::npos);
        EXPECT_EQ(run.output.find('\x1b'), std::string::npos) << run.output;
    }
}

TEST(ReadGpl, RefusalsBeforeTheValues)
{
    // These checks come before the values are looked at. The NVMe row passes five values, which on
    // an ATA drive would end with 73, and still gets 118 because the drive is checked first.
    const struct
    {
        const char* name;
        std::vector<std::string> arguments;
        Protocol protocol;
        std::function<void(TestDrive&)> prepare;
        int status;
    } cases[] = {
        {"NoDriveSelected", {"-read_gpl", "f.bin"}, Protocol::Ata, nullptr, 73},
        {"NvmeBeforeCounting", {"-drive_serial", "DIAGSN01", "-read_gpl", "a", "b", "c", "d", "e"}, Protocol::Nvme,
         nullptr, 118},
        {"OtherMaker", {"-drive_serial", "DIAGSN01", "-read_gpl", "f.bin"}, Protocol::Ata,
         [](TestDrive& d) { d.Set(DevAttr::Vexel, false); }, 45},
        {"ForeignRaid", {"-drive_serial", "DIAGSN01", "-read_gpl", "f.bin"}, Protocol::Ata,
         [](TestDrive& d) { d.Set(DevAttr::RAID, true); }, 97},
    };
    for (const auto& c : cases)
    {
        FrontEnd front = GplFrontEnd();
        front.protocol = c.protocol;
        front.prepare = c.prepare;
        const RunResult run = front.Run(c.arguments);
        EXPECT_EQ(run.status, c.status) << c.name << "\n" << run.output;
        EXPECT_TRUE(WithOpcode(run.commands, ReadLogExt).empty()) << c.name;
    }
}

// ---- Message interface ----

TEST(ReadGplMessages, DescriptorAndRefusingDevices)
{
    // Without a device the descriptor is still returned. The caller owns it and has to delete it.
    XmlMessaging::Object* descriptor = ReadLog::ReadLog::GetMethodDescriptor(nullptr);
    ASSERT_NE(descriptor, nullptr);
    EXPECT_EQ(descriptor->GetProperty("type"), "method");
    EXPECT_EQ(descriptor->GetProperty("name"), "ReadLog");
    EXPECT_EQ(descriptor->GetProperty("prompt"), "True");
    std::vector<std::string> parameters;
    // Joins name, type, required flag and direction, so a single comparison covers the order of
    // the parameters as well.
    for (const XmlMessaging::Property* property : descriptor->Properties)
    {
        parameters.push_back(property->GetProperty("name") + ":" + property->GetProperty("type") + ":" +
                             property->GetProperty("required") + ":" + property->GetProperty("direction"));
    }
    EXPECT_EQ(parameters, (std::vector<std::string>{"LogAddress:uint8:True:i", "PageNum:uint16:True:i",
                                                    "Sectors:uint16:True:i", "file:string:True:i"}));
    delete descriptor;

    TestDrive ata;
    descriptor = ReadLog::ReadLog::GetMethodDescriptor(&ata);
    EXPECT_NE(descriptor, nullptr);
    delete descriptor;
    TestDrive nvme(Protocol::Nvme);
    // For a drive the feature does not serve, the result is null, so there is nothing to delete.
    EXPECT_EQ(ReadLog::ReadLog::GetMethodDescriptor(&nvme), nullptr);
    TestDrive foreign;
    foreign.Set(DevAttr::Vexel, false);
    EXPECT_EQ(ReadLog::ReadLog::GetMethodDescriptor(&foreign), nullptr);
}

TEST(ReadGplMessages, PagesComeBackAsHexInTheReply)
{
    TestDrive drive;
    std::vector<uint8_t> page(512, 0);
    // Marks the first and last byte, so the comparison below notices a shifted, shortened or
    // reordered dump.
    page[0] = 0xAB;
    page[511] = 0x0C;
    drive.ata->SetGeneralLog(0x11, page);
    XmlMessaging::Object request;
    // Gives only the log address, with no page, sector count or file; the handler still returns
    // one page, in the reply.
    for (const auto& [name, value] : std::vector<std::pair<std::string, std::string>>{{"LogAddress", "0x11"}})
    {
        auto* property = new XmlMessaging::Property();
        property->SetProperty("name", name);
        property->Value = value;
        request.Properties.push_back(property);
    }
    RunnerContext context;
    XmlMessaging::Message reply;
    // The reply is where the hex dump goes when the request names no file.
    context.reply = &reply;
    std::vector<DeviceManagement::Device*> devices{&drive};
    EXPECT_EQ(ReadLog::ReadLog::HandleMessage(&context, &request, devices), 0);
    ASSERT_EQ(reply.Lists.size(), 1u);
    EXPECT_EQ(reply.Lists[0]->GetProperty("type"), "binary");
    ASSERT_EQ(reply.Lists[0]->Objects.size(), 1u);
    EXPECT_EQ(reply.Lists[0]->Objects[0]->GetProperty("key"), "GPL");
    ASSERT_EQ(reply.Lists[0]->Objects[0]->Properties.size(), 1u);
    const std::string hex = reply.Lists[0]->Objects[0]->Properties[0]->Value;
    // 512 bytes make 1024 digits: two for AB, 1020 zeros and two for 0C. Leading zeros are kept
    // and letters are upper case.
    EXPECT_EQ(hex, "AB" + std::string(1020, '0') + "0C");

    // The request reads from one drive, so two devices are refused with 246, even when they are
    // the same drive.
    std::vector<DeviceManagement::Device*> two{&drive, &drive};
    EXPECT_EQ(ReadLog::ReadLog::HandleMessage(&context, &request, two), 246);
}

// An NVMe drive has no general-purpose logs: the message path refuses it as the command line
// does, sends nothing and leaves no file.
TEST(ReadGplMessages, NvmeDriveIsRefusedAsOnTheCommandLine)
{
    const std::string path = ScratchFile("gpl-nvme-message.bin");
    // Removes a leftover of an earlier run; otherwise the check that no file was created could
    // fail for the wrong reason.
    std::remove(path.c_str());
    FrontEnd front = GplFrontEnd();
    front.protocol = Protocol::Nvme;
    const RunResult commandLine = front.Run(Selected({path}));
    EXPECT_EQ(commandLine.status, 118) << commandLine.output;

    TestDrive drive(Protocol::Nvme);
    XmlMessaging::Object request;
    auto* file = new XmlMessaging::Property();
    file->SetProperty("name", "file");
    file->Value = path;
    request.Properties.push_back(file);
    // The first round names a file and has no reply; the second has a reply and an empty file
    // name. Both outputs of the handler are covered this way.
    for (const bool withReply : {false, true})
    {
        RunnerContext context;
        XmlMessaging::Message reply;
        if (withReply)
        {
            context.reply = &reply;
            // The request holds this same property object, so clearing it here changes the request
            // for the second round.
            file->Value.clear();
        }
        std::vector<DeviceManagement::Device*> devices{&drive};
        // Compares with the status of the command-line run above, so the two ways in cannot drift
        // apart unnoticed.
        EXPECT_EQ(ReadLog::ReadLog::HandleMessage(&context, &request, devices), commandLine.status) << withReply;
        EXPECT_TRUE(drive.nvme->Commands().empty()) << withReply;
        EXPECT_TRUE(reply.Lists.empty()) << withReply;
        EXPECT_FALSE(std::ifstream(path).good()) << withReply;
    }
    std::remove(path.c_str());
}

struct EntrySeen
{
    int calls = 0;
    int32_t value = 0;
    // Stays null when the hook receives no arguments, which the comparison with the real context
    // then reports.
    const RunnerContext* context = nullptr;
};

void SeeEntry(void* runContext, int32_t value, const RunnerContext::EntryArguments* arguments)
{
    // The cast is valid because the test stores the address of an EntrySeen in runContext before
    // calling the handler.
    auto* seen = static_cast<EntrySeen*>(runContext);
    ++seen->calls;
    seen->value = value;
    seen->context = arguments != nullptr ? arguments->context : nullptr;
}

// The handler's first act: the entry hook with 1 and the context itself, whatever follows.
TEST(ReadGplMessages, TheEntryHookGetsTheContext)
{
    TestDrive drive;
    drive.ata->SetGeneralLog(0, std::vector<uint8_t>(512, 1));
    std::vector<DeviceManagement::Device*> one{&drive};
    std::vector<DeviceManagement::Device*> two{&drive, &drive};
    // Two devices make the handler refuse the request, yet the hook must have run once by then,
    // just as for one device.
    for (auto* devices : {&one, &two})
    {
        EntrySeen seen;
        RunnerContext context;
        context.runContext = &seen;
        context.entryHook = &SeeEntry;
        XmlMessaging::Object request;
        ReadLog::ReadLog::HandleMessage(&context, &request, *devices);
        EXPECT_EQ(seen.calls, 1);
        EXPECT_EQ(seen.value, 1);
        EXPECT_EQ(seen.context, &context);
    }
}

// The descriptor goes to a drive the log read serves: a SATA drive of the maker, also one that
// the maker flags only as a RAID drive, and also one that does not answer now; never to a drive
// without the ATA command set, another maker's drive or a RAID volume not of the maker.
TEST(ReadGplMessages, DescriptorFollowsTheDriveChecks)
{
    // Each row sets up a drive and says whether a descriptor is expected. The NotAnswering row
    // also clears the maker flag and still gets one: the connection is tested before the maker, so
    // the maker check is not reached. An NVMe drive that does not answer gets none, because the
    // command set rules it out regardless.
    const struct
    {
        const char* name;
        Protocol protocol;
        std::function<void(TestDrive&)> prepare;
        bool descriptor;
    } cases[] = {
        {"MakersAta", Protocol::Ata, nullptr, true},
        {"OtherMakersAta", Protocol::Ata, [](TestDrive& d) { d.Set(DevAttr::Vexel, false); }, false},
        {"NoMakerFlag", Protocol::Ata, [](TestDrive& d) { d.Remove(DevAttr::Vexel); }, false},
        {"MakersRaidOnly", Protocol::Ata,
         [](TestDrive& d)
         {
             d.Set(DevAttr::Vexel, false);
             d.Set(DevAttr::VexelRAID, true);
         },
         true},
        {"ForeignRaidVolume", Protocol::Ata, [](TestDrive& d) { d.Set(DevAttr::RAID, true); }, false},
        {"MakersRaidVolume", Protocol::Ata,
         [](TestDrive& d)
         {
             d.Set(DevAttr::RAID, true);
             d.Set(DevAttr::VexelRAID, true);
         },
         true},
        {"NotAnswering", Protocol::Ata,
         [](TestDrive& d)
         {
             d.sim->SetTestDeviceResult(false);
             d.Set(DevAttr::Vexel, false);
         },
         true},
        {"MakersNvme", Protocol::Nvme, nullptr, false},
        {"NvmeNotAnswering", Protocol::Nvme, [](TestDrive& d) { d.sim->SetTestDeviceResult(false); }, false},
        {"MakersScsi", Protocol::Scsi, nullptr, false},
    };
    for (const auto& c : cases)
    {
        TestDrive drive(c.protocol);
        if (c.prepare)
            c.prepare(drive);
        XmlMessaging::Object* descriptor = ReadLog::ReadLog::GetMethodDescriptor(&drive);
        EXPECT_EQ(descriptor != nullptr, c.descriptor) << c.name;
        // Deleting null is harmless, so the refused rows need no separate branch.
        delete descriptor;
        // Asking for the descriptor must not send commands to the drive, whichever way the checks
        // end.
        EXPECT_EQ(drive.sim->CommandCount(), 0u) << c.name;
    }
}

} // namespace
