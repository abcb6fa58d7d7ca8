/*
 * Runs the assert log, event log and Nlog readers against simulated ATA, NVMe and SCSI drives.
 * Most tests describe a drive, plant a log image in its simulator, run a command line through
 * FrontEnd, and then compare the exit status, the recorded commands and the saved file. A normal
 * read has two passes: the first fetches the header that gives the length, the second fetches the
 * log itself. Other tests build a reader directly to look at its status, its log records or its
 * XML answer. Lengths in these images are bytes on ATA and dwords on NVMe.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "DiagnosticsTestSupport.h"
#include "cli/RunnerContext.h"
#include "core/FileSystem.h"
#include "core/XmlList.h"
#include "core/XmlMessage.h"
#include "core/XmlObject.h"
#include "core/XmlProperty.h"
#include "features/diagnostics/Log.h"
#include "features/diagnostics/Nlog_ATA.h"
#include "features/diagnostics/ReadLog_AssertLog.h"
#include "features/diagnostics/ReadLog_EventLog.h"
#include "features/diagnostics/ReadLog_Nlog.h"
#include "products/Products.h"
#include "support/CapturedLog.h"

using namespace DiagnosticsTest;
using QuillonTest::SimAtaReply;
using QuillonTest::SimCommand;
using QuillonTest::SimNvmeReply;

namespace
{

// The opcodes by which the tests pick log reads out of the recorded commands: the first for ATA,
// the second for NVMe.
constexpr uint8_t ReadLogExt = 0x2F;
constexpr uint8_t VendorRead = 0xD2;

// Writes the value low byte first, the order in which the readers take header fields, whatever the
// host's own order: 1000 (3E8h) becomes E8 03 00 00. Nothing is resized, so the caller must have
// four bytes available at the offset.
void PutUInt32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}
uint32_t GetUInt32(const std::vector<uint8_t>& bytes, size_t offset)
{
    // Starts at the highest byte and shifts it up as lower ones join, which undoes PutUInt32. The
    // vector must reach at least offset + 4.
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = value << 8 | bytes[offset + i];
    return value;
}

// Binary mode keeps line-end bytes unchanged on every platform. A file that can't be opened gives
// an empty vector, the same as an empty file, so tests that care about the difference use
// FileExists.
std::vector<uint8_t> FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}
// Tests whether the file opens for reading; a file of zero bytes therefore counts as existing.
bool FileExists(const std::string& path)
{
    return std::ifstream(path).good();
}

bool Contains(const std::string& text, const std::string& piece)
{
    return text.find(piece) != std::string::npos;
}

// The maker's SATA drive of a family and revision that keeps its logs at the default addresses
// (DEh, DFh).
void SataDrive(TestDrive& drive)
{
    drive.Set(DevAttr::Product, PRODUCTS::Kastrin_HD);
    drive.Set(DevAttr::Firmware, std::string("ABCD0001"));
}
void NvmeDrive(TestDrive& drive)
{
    drive.Set(DevAttr::Product, PRODUCTS::Merrowick);
}
// Puts the drive in the state the assert log asks for. The reader looks for the word in the error
// text without regard to case, as the AssertAnyCase row shows. On NVMe the same text makes the
// event log refuse with 253.
void Asserted(TestDrive& drive)
{
    drive.Set(DevAttr::ErrorString, std::string("Drive in Assert mode"));
}

// The rows FrontEnd is given to find a feature by its option: a name, the function that describes
// the command line and the one that runs it.
const std::vector<FeatureRow> VendorRows = {
    {"ReadLog::ReadLog_AssertLog", &ReadLog::ReadLog_AssertLog::GetCLI, &ReadLog::ReadLog_AssertLog::RunCLI},
    {"ReadLog::ReadLog_EventLog", &ReadLog::ReadLog_EventLog::GetCLI, &ReadLog::ReadLog_EventLog::RunCLI},
    {"ReadLog::ReadLog_Nlog", &ReadLog::ReadLog_Nlog::GetCLI, &ReadLog::ReadLog_Nlog::RunCLI},
};

// Removes the file on entry as well as on exit, so that one left by an aborted run can't pass for
// output of this test. Tests that need an existing file write it after the constructor.
struct Scratch
{
    explicit Scratch(const std::string& name) : path(ScratchFile(name)) { std::remove(path.c_str()); }
    ~Scratch() { std::remove(path.c_str()); }
    std::string path;
};

// ---- Which drives each log serves ----

struct EligibilityCase
{
    const char* name;
    const char* option;
    Protocol protocol;
    // Adjusts the drive before the run; it may be null, which leaves the drive as the support code
    // made it.
    std::function<void(TestDrive&)> prepare;
    int status;
};

class VendorLogEligibility : public ::testing::TestWithParam<EligibilityCase>
{
};

// Checks three things for each row that must agree: the exit status, whether a log read reached
// the drive, and whether a file was left behind.
TEST_P(VendorLogEligibility, StatusAndWhetherAnythingWasRead)
{
    const EligibilityCase& c = GetParam();
    Scratch file("eligibility.bin");
    FrontEnd front(VendorRows, c.prepare);
    front.protocol = c.protocol;
    const RunResult run = front.Run({c.option, file.path});
    EXPECT_EQ(run.status, c.status) << run.output;
    const bool read = !WithOpcode(run.commands, ReadLogExt).empty() || !WithOpcode(run.commands, VendorRead).empty();
    // A refusal must come before any log read. Status 315 is the exception: the NlogAta row plants
    // no log, so the reader goes to the drive, finds nothing usable and ends without a file.
    EXPECT_EQ(read, c.status == 0 || c.status == 315);
    EXPECT_EQ(FileExists(file.path), c.status == 0);
}

// Joins two preparations into one and can be nested for three. The second runs last, so its
// attributes win over those of the first. Both are copied into the lambda, which outlives this
// call, and neither may be null because they are called without a check.
auto Both(std::function<void(TestDrive&)> a, std::function<void(TestDrive&)> b)
{
    return [a, b](TestDrive& d)
    {
        a(d);
        b(d);
    };
}

// Rows that break two rules at once pin the order of the checks. A SCSI drive without an assert
// gets 301 rather than 118, and another maker's drive without an assert gets 301 rather than 45.
// The last argument names each test after its row, so names must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    VendorLogs, VendorLogEligibility,
    ::testing::Values(
        // The assert log: the assert state first, then the protocol and product line.
        EligibilityCase{"AssertAta", "-read_assertlog", Protocol::Ata, Both(SataDrive, Asserted), 0},
        EligibilityCase{"AssertNvme", "-read_assertlog", Protocol::Nvme,
                        Both(Both(NvmeDrive, Asserted),
                             [](TestDrive& d)
                             {
                                 // A header of one 4096-byte part: the header itself.
                                 std::vector<uint8_t> header(4096, 0);
                                 // Byte 9 is the second byte of the little-endian length at offset
                                 // 8, so the length is 400h = 1024 dwords, which is 4096 bytes.
                                 header[9] = 0x04;
                                 // The first argument selects the log: 2 is the assert log, 1 the
                                 // event log and 0 the Nlog in these tests.
                                 d.nvme->SetVendorLog(2, header);
                             }),
                        0},
        EligibilityCase{"AssertAnyCase", "-read_assertlog", Protocol::Ata,
                        Both(SataDrive, [](TestDrive& d) { d.Set(DevAttr::ErrorString, std::string("aSsErT")); }), 0},
        EligibilityCase{"NotAsserted", "-read_assertlog", Protocol::Ata, SataDrive, 301},
        EligibilityCase{"NotAssertedBeforeProduct", "-read_assertlog", Protocol::Scsi, nullptr, 301},
        EligibilityCase{"AssertOutsideLine", "-read_assertlog", Protocol::Ata, Asserted, 118},
        EligibilityCase{"AssertNvmeOutsideLine", "-read_assertlog", Protocol::Nvme, Both(SataDrive, Asserted), 118},
        EligibilityCase{"AssertScsi", "-read_assertlog", Protocol::Scsi, Both(SataDrive, Asserted), 118},
        // The event log: an error text refuses only on NVMe.
        EligibilityCase{"EventAta", "-read_eventlog", Protocol::Ata, SataDrive, 0},
        EligibilityCase{"EventAtaInErrorState", "-read_eventlog", Protocol::Ata, Both(SataDrive, Asserted), 0},
        EligibilityCase{"EventNvme", "-read_eventlog", Protocol::Nvme, NvmeDrive, 0},
        EligibilityCase{"EventNvmeInErrorState", "-read_eventlog", Protocol::Nvme, Both(NvmeDrive, Asserted), 253},
        EligibilityCase{"EventNvmeOutsideLine", "-read_eventlog", Protocol::Nvme, SataDrive, 118},
        EligibilityCase{"EventAtaOutsideLine", "-read_eventlog", Protocol::Ata, NvmeDrive, 118},
        EligibilityCase{"NlogAta", "-read_nlog", Protocol::Ata, SataDrive, 315},
        EligibilityCase{"NlogNvmeOutsideLine", "-read_nlog", Protocol::Nvme, SataDrive, 118},
        EligibilityCase{"NlogScsi", "-read_nlog", Protocol::Scsi, SataDrive, 118},
        // The drive checks of the log reader stand where the family's own would pass.
        EligibilityCase{"OtherMakerEvent", "-read_eventlog", Protocol::Ata,
                        Both(SataDrive, [](TestDrive& d) { d.Set(DevAttr::Vexel, false); }), 45},
        EligibilityCase{"OtherMakerNlog", "-read_nlog", Protocol::Ata,
                        Both(SataDrive, [](TestDrive& d) { d.Set(DevAttr::Vexel, false); }), 45},
        EligibilityCase{"RaidAssert", "-read_assertlog", Protocol::Ata,
                        Both(Both(SataDrive, Asserted), [](TestDrive& d) { d.Set(DevAttr::RAID, true); }), 97},
        EligibilityCase{"NotAnsweringEvent", "-read_eventlog", Protocol::Nvme,
                        Both(NvmeDrive, [](TestDrive& d) { d.sim->SetTestDeviceResult(false); }), 4},
        EligibilityCase{"OtherMakerNotAsserted", "-read_assertlog", Protocol::Ata,
                        Both(SataDrive, [](TestDrive& d) { d.Set(DevAttr::Vexel, false); }), 301},
        // NVMe sectors of 0 bytes cannot size the read.
        EligibilityCase{"NvmeWithoutSectorSize", "-read_eventlog", Protocol::Nvme,
                        Both(NvmeDrive, [](TestDrive& d) { d.Remove(DevAttr::SectorSize); }), 118},
        EligibilityCase{"NvmeZeroSectorSize", "-read_nlog", Protocol::Nvme,
                        Both(NvmeDrive, [](TestDrive& d) { d.Set(DevAttr::SectorSize, uint32_t{0}); }), 118}),
    [](const auto& info) { return std::string(info.param.name); });

// An empty file name is refused with 73 before any log read, and a run without a drive with 246,
// for all three options alike.
TEST(VendorLogs, EmptyFileNameAndNoDrives)
{
    for (const char* option : {"-read_assertlog", "-read_eventlog", "-read_nlog"})
    {
        FrontEnd front(VendorRows, Both(SataDrive, Asserted));
        RunResult run = front.Run({option, ""});
        EXPECT_EQ(run.status, 73) << option;
        EXPECT_TRUE(WithOpcode(run.commands, ReadLogExt).empty());

        FrontEnd empty(VendorRows);
        empty.noDrive = true;
        run = empty.Run({option, "file.bin"});
        EXPECT_EQ(run.status, 246) << option << run.output;
    }
    // Only the assert log refuses before the feature is built.
    QuillonTest::CapturedLog records;
    TestDrive drive;
    SataDrive(drive);
    Asserted(drive);
    RunnerContext context;
    EXPECT_EQ(ReadLog::ReadLog_AssertLog::Runner(&drive, "", nullptr, &context), 73);
    // The capture began before the Runner call, so a count of zero means that no reader got as far
    // as logging its initialization.
    EXPECT_EQ(records.Count("Initialized with status: 1."), 0);
}

// ---- Two passes and the files ----

TEST(VendorLogs, AtaEventLogReadsItsWholeLengthTwice)
{
    Scratch file("event-ata.bin");
    // 6684672 bytes are 13056 pages of 512 bytes, which divide evenly into 102 commands of 128
    // pages, so no shorter command ends a pass.
    const uint32_t pages = 6684672 / 512;
    FrontEnd front(VendorRows, [](TestDrive& d)
                   {
                       SataDrive(d);
                       d.ata->SetGeneralLog(0xDE, NumberedPages(13056));
                   });
    const RunResult run = front.Run({"-read_eventlog", file.path});
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(Contains(run.output, "Successfully saved binary data to: " + file.path + "\n"));
    const auto reads = WithOpcode(run.commands, ReadLogExt);
    // Each pass: the directory probe, then 102 commands of 128 pages.
    ASSERT_EQ(reads.size(), 2u * (1 + pages / 128));
    // Entry 0 is the directory probe, so entries 1 to 102 are the data commands of the first pass.
    // The low byte of the LBA carries the log address in this ATA command.
    for (size_t i = 1; i <= pages / 128; ++i)
    {
        EXPECT_EQ(Count16(reads[i]), 128u);
        EXPECT_EQ(Lba48(reads[i]) & 0xFF, 0xDEu);
    }
    EXPECT_EQ(FileBytes(file.path), NumberedPages(13056));
}

// With the signature at offset 0, the length at offset 8 counts bytes and is made up to whole
// 512-byte pages: 1000 becomes 1024, while 512 stays as it is. Without the signature the length is
// ignored and 500 pages are read. A signed length of 0 still succeeds and saves an empty file.
TEST(VendorLogs, AtaAssertLogLengthFromItsSignature)
{
    const struct
    {
        bool signed_;
        uint32_t length;
        size_t fileBytes;
    } cases[] = {{true, 1000, 1024}, {false, 1000, 500 * 512}, {true, 512, 512}, {true, 0, 0}};
    for (const auto& c : cases)
    {
        Scratch file("assert-ata.bin");
        // 600 pages are more than the 500 read by default, so reading everything the drive holds
        // would show up as a wrong file size.
        std::vector<uint8_t> log = NumberedPages(600);
        if (c.signed_)
            std::copy_n("TRSA", 4, log.begin());
        PutUInt32(log, 8, c.length);
        FrontEnd front(VendorRows, [&log](TestDrive& d)
                       {
                           SataDrive(d);
                           Asserted(d);
                           d.ata->SetGeneralLog(0xDE, log);
                       });
        const RunResult run = front.Run({"-read_assertlog", file.path});
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_TRUE(Contains(run.output, "Reading assert binary..\n"));
        const std::vector<uint8_t> saved = FileBytes(file.path);
        ASSERT_EQ(saved.size(), c.fileBytes);
        EXPECT_TRUE(std::equal(saved.begin(), saved.end(), log.begin()));
    }
}

// The ATA log length follows 512-byte log pages, not the drive's sectors: 3 * 512 = 1536 bytes are
// saved as they are, where rounding to 4096-byte sectors would give 4096.
TEST(VendorLogs, AtaLogsOfFourKibSectorDrivesAreWholePages)
{
    Scratch file("assert-4k.bin");
    std::vector<uint8_t> log = NumberedPages(8);
    std::copy_n("TRSA", 4, log.begin());
    PutUInt32(log, 8, 3 * 512);
    FrontEnd front(VendorRows, [&log](TestDrive& d)
                   {
                       SataDrive(d);
                       Asserted(d);
                       d.Set(DevAttr::SectorSize, uint32_t{4096});
                       d.ata->SetLogicalSectorSize(4096);
                       d.ata->SetGeneralLog(0xDE, log);
                   });
    const RunResult run = front.Run({"-read_assertlog", file.path});
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(FileBytes(file.path), std::vector<uint8_t>(log.begin(), log.begin() + 3 * 512));
}

// The length field of 250 dwords means 1000 bytes. The first command fetches 1024 dwords of
// header, the second starts again at dword 0 and asks for exactly 250. The file is then filled
// with zeros to 1024 bytes, two sectors of 512.
TEST(VendorLogs, NvmeEventLogIsMadeUpToWholeSectors)
{
    Scratch file("event-nvme.bin");
    std::vector<uint8_t> image = NumberedPages(2, 4096);
    PutUInt32(image, 8, 250);
    FrontEnd front(VendorRows, [&image](TestDrive& d)
                   {
                       NvmeDrive(d);
                       d.nvme->SetVendorLog(1, image);
                   });
    front.protocol = Protocol::Nvme;
    const RunResult run = front.Run({"-read_eventlog", file.path});
    EXPECT_EQ(run.status, 0) << run.output;
    const auto reads = WithOpcode(run.commands, VendorRead);
    ASSERT_EQ(reads.size(), 2u);
    EXPECT_EQ(reads[0].Nvme().cdw10, 1024u);
    EXPECT_EQ(reads[1].Nvme().cdw10, 250u);
    // Here cdw13 is the offset in dwords and cdw12 the selector of the log, 1 for the event log.
    EXPECT_EQ(reads[1].Nvme().cdw13, 0u);
    EXPECT_EQ(reads[1].Nvme().cdw12, 1u);
    std::vector<uint8_t> expected(image.begin(), image.begin() + 1000);
    expected.resize(1024, 0);
    EXPECT_EQ(FileBytes(file.path), expected);
}

// The total at offset 8 covers the 1024-dword header and the two parts whose sizes stand at
// offsets 20 and 32: 1024 + 1000 + 976 = 3000 dwords. Header and first part are read as one
// stretch of 2024 dwords, split into commands of 1024 and 1000; the last part follows at dword
// 2024.
TEST(VendorLogs, NvmeAssertLogReadsHeaderAndBothParts)
{
    Scratch file("assert-nvme.bin");
    std::vector<uint8_t> image = NumberedPages(4, 4096);
    PutUInt32(image, 8, 3000);
    PutUInt32(image, 20, 1000);
    PutUInt32(image, 32, 976);
    FrontEnd front(VendorRows, [&image](TestDrive& d)
                   {
                       NvmeDrive(d);
                       Asserted(d);
                       d.nvme->SetVendorLog(2, image);
                   });
    front.protocol = Protocol::Nvme;
    const RunResult run = front.Run({"-read_assertlog", file.path});
    EXPECT_EQ(run.status, 0) << run.output;
    std::vector<std::pair<uint32_t, uint32_t>> sent;
    for (const SimCommand& command : WithOpcode(run.commands, VendorRead))
        sent.emplace_back(command.Nvme().cdw10, command.Nvme().cdw13);
    // First read; then 8096 bytes from 0 and 3904 bytes behind them.
    EXPECT_EQ(sent, (std::vector<std::pair<uint32_t, uint32_t>>{{1024, 0}, {1024, 0}, {1000, 1024}, {976, 2024}}));
    // 12000 bytes made up to whole sectors.
    std::vector<uint8_t> expected(image.begin(), image.begin() + 12000);
    // 12000 bytes need 24 sectors of 512, or 12288 bytes; the last 288 are zeros.
    expected.resize(12288, 0);
    EXPECT_EQ(FileBytes(file.path), expected);
}

// Each row plants header lengths that can't be right and expects the run to stop after the header,
// before a second pass and before a file is made. Several values are chosen because 32-bit
// arithmetic on them would wrap to something harmless-looking.
TEST(VendorLogs, GarbageHeadersFailWithoutAFile)
{
    struct Case
    {
        const char* name;
        const char* option;
        Protocol protocol;
        // Writes the bad fields into a header of zeros, so fields a row doesn't mention stay 0.
        std::function<void(std::vector<uint8_t>&)> header;
        int status;
    };
    // In EventNvmeAbove32MiB, 40000000h dwords times 4 is 2^32 bytes, which would be 0 in 32 bits.
    const Case cases[] = {
        {"EventNvmeAbove32MiB", "-read_eventlog", Protocol::Nvme, [](auto& h) { PutUInt32(h, 8, 0x40000000u); }, 119},
        {"AssertNvmeSegmentsPastTheLength", "-read_assertlog", Protocol::Nvme,
         [](auto& h)
         {
             // The header and two parts need 1024 + 1024 + 1024 = 3072 dwords, three times the
             // stated total.
             PutUInt32(h, 8, 1024);
             PutUInt32(h, 20, 1024);
             PutUInt32(h, 32, 1024);
         },
         119},
        {"AssertNvmeSegmentWraps", "-read_assertlog", Protocol::Nvme,
         [](auto& h)
         {
             PutUInt32(h, 8, 2048);
             // 1024 + FFFFFC00h is exactly 2^32, so a 32-bit sum would come to 0 and pass as lying
             // within the total of 2048.
             PutUInt32(h, 20, 0xFFFFFC00u);
         },
         119},
        {"AssertAtaAbove32MiB", "-read_assertlog", Protocol::Ata,
         [](auto& h)
         {
             std::copy_n("TRSA", 4, h.begin());
             PutUInt32(h, 8, 0x80000000u);
         },
         119},
        {"NlogAtaAbove32MiB", "-read_nlog", Protocol::Ata, [](auto& h) { PutUInt32(h, 8, 0xFFFFFFFFu); }, 315},
        {"NlogNvmeTotalBelowStart", "-read_nlog", Protocol::Nvme,
         [](auto& h)
         {
             // The log is said to start at dword 1024 but to end at 10, so an unsigned subtraction
             // would give a huge length. In the next row start and end are equal, which leaves
             // nothing to read.
             PutUInt32(h, 4, 1024);
             PutUInt32(h, 8, 10);
         },
         315},
        {"NlogNvmeEmpty", "-read_nlog", Protocol::Nvme,
         [](auto& h)
         {
             PutUInt32(h, 4, 1024);
             PutUInt32(h, 8, 1024);
         },
         315},
    };
    for (const Case& c : cases)
    {
        Scratch file("garbage.bin");
        std::vector<uint8_t> header(8192, 0);
        c.header(header);
        FrontEnd front(VendorRows, [&](TestDrive& d)
                       {
                           // The event log rows on NVMe must not be asserted, or they would end
                           // with 253 before the header is looked at.
                           if (std::string(c.option) == "-read_assertlog")
                               Asserted(d);
                           if (c.protocol == Protocol::Nvme)
                           {
                               NvmeDrive(d);
                               // The same header goes to all three selectors, and below to both
                               // ATA addresses, so a row needs no knowledge of where its log is
                               // kept.
                               for (uint8_t selector = 0; selector < 3; ++selector)
                                   d.nvme->SetVendorLog(selector, header);
                           }
                           else
                           {
                               SataDrive(d);
                               d.ata->SetGeneralLog(0xDE, header);
                               d.ata->SetGeneralLog(0xDF, header);
                           }
                       });
        front.protocol = c.protocol;
        const RunResult run = front.Run({c.option, file.path});
        EXPECT_EQ(run.status, c.status) << c.name << "\n" << run.output;
        EXPECT_FALSE(FileExists(file.path)) << c.name;
        // Only the first read reached the drive.
        const size_t reads = WithOpcode(run.commands, ReadLogExt).size() + WithOpcode(run.commands, VendorRead).size();
        // Two are allowed because an ATA pass sends a directory probe before its data, and both
        // use the same opcode.
        EXPECT_LE(reads, 2u) << c.name;
    }
}

// An Nlog reader of its own, made as the Nlog is: the records of its read carry the Nlog's name
// and the line of its constructor, not a line of the shared read.
class LineNlog : public ReadLog::VendorLog<LineNlog>
{
public:
    // This must give the number of the line with the base-class initializer, two lines below,
    // since the records are expected to name it. A line put in between, even a comment, makes the
    // constant wrong and fails the test that compares it.
    static inline const int32_t ConstructorLine = __LINE__ + 2;
    explicit LineNlog(DeviceManagement::Device* device)
        : VendorLog(device, nullptr, true, Status::NlogReadFailed)
    {
        // The base constructor can't reach this class's override, so the call is made here, once
        // the base is complete. The qualified name settles that this version runs, not that of a
        // further derived class.
        LineNlog::Initialize();
    }
    void Initialize() override
    {
        // Takes the ATA layout without looking at the product, and sets it before
        // ReadyChosenLayout, which works on the layout that has been chosen.
        ClearLayoutAndReadProduct();
        layout = std::make_unique<::ReadLog::Nlog_ATA>(device);
        ReadyChosenLayout({.ata = true, .layoutPacing = false}, Status::FeatureNotSupported);
    }
};

// Both ways an ATA Nlog header can be refused, too long and empty, must end in 315 with exactly
// one record under the Nlog's name. That record must carry the line LineNlog notes, although the
// read itself is shared code.
TEST(VendorLogs, TheNlogsReadRecordsNameTheNlogsLine)
{
    struct Case
    {
        const char* name;
        uint32_t length; // the header's length field
        const char* message;
    };
    const Case cases[] = {
        {"too long", 0xFFFFFFFFu, "bytes, more than a log holds; the log is not read."},
        {"empty", 0, "Buffer size: 0"},
    };
    for (const Case& c : cases)
    {
        TestDrive drive(Protocol::Ata);
        SataDrive(drive);
        std::vector<uint8_t> header(8192, 0);
        PutUInt32(header, 8, c.length);
        drive.ata->SetGeneralLog(0xDF, header);
        QuillonTest::CapturedLog log;
        LineNlog nlog(&drive);
        // Status 1 means ready. Without this check a reader that failed to initialize would also
        // make Execute return false.
        ASSERT_EQ(nlog.GetStatus(), 1) << c.name;
        EXPECT_FALSE(nlog.Execute()) << c.name;
        EXPECT_EQ(nlog.GetStatus(), 315) << c.name;
        int seen = 0;
        for (const LogRecord& record : log.records)
        {
            if (record.fileName != "ReadLog_Nlog")
                continue;
            ++seen;
            EXPECT_TRUE(Contains(record.message, c.message)) << c.name << ": " << record.message;
            EXPECT_EQ(record.line, LineNlog::ConstructorLine) << c.name << ": " << record.message;
        }
        // The checks in the loop pass trivially if no record matches, so the count proves there
        // was one, and no second.
        EXPECT_EQ(seen, 1) << c.name;
    }
}

// The bound on a log holds for the buffer of whole sectors too: a drive that reports 64 MiB
// sectors gets no 64 MiB buffer (nor file) for a log of one dword.
TEST(VendorLogs, HugeSectorsDoNotSizeTheBufferPastTheBound)
{
    // One dword is 4 bytes, but made up to a whole sector it would take 64 MiB, so the bound has
    // to be applied to the rounded size and not just to the length in the header.
    TestDrive drive(Protocol::Nvme);
    NvmeDrive(drive);
    drive.Set(DevAttr::SectorSize, uint32_t{64u * 1024 * 1024});
    std::vector<uint8_t> image(4096, 0);
    PutUInt32(image, 8, 1);
    drive.nvme->SetVendorLog(1, image);
    ReadLog::ReadLog_EventLog log(&drive, nullptr);
    ASSERT_EQ(log.GetStatus(), 1);
    // Drops whatever the constructor sent, so that the count below covers Execute alone.
    drive.nvme->ClearCommands();
    EXPECT_FALSE(log.Execute());
    EXPECT_EQ(log.GetStatus(), 119);
    uint32_t bytes = 0;
    log.GetData(bytes);
    EXPECT_LE(bytes, ReadLog::Log::MaximumLogBytes);
    // Only the first read went out.
    const auto reads = drive.nvme->CommandsWithOpcode(VendorRead);
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(reads[0].Nvme().cdw10, 1024u);
}

// When the drive refuses a read, the status is 119 for the Nlog too, not the 315 it gives for an
// unusable header. The file already there must keep its three bytes, so the target may not be
// opened for writing before the data has been read.
TEST(VendorLogs, FailedReadsAreTheReadersStatus)
{
    Scratch file("failed.bin");
    std::vector<uint8_t> old{9, 9, 9};
    ASSERT_TRUE(WriteFileBytes(file.path, old.data(), old.size(), false));
    FrontEnd front(VendorRows, [](TestDrive& d)
                   {
                       NvmeDrive(d);
                       d.nvme->AddReply({false, VendorRead}, SimNvmeReply::Status(0, 2));
                   });
    front.protocol = Protocol::Nvme;
    RunResult run = front.Run({"-read_eventlog", file.path});
    EXPECT_EQ(run.status, 119);
    EXPECT_EQ(FileBytes(file.path), old);

    FrontEnd ata(VendorRows, [](TestDrive& d)
                 {
                     SataDrive(d);
                     // The reply is keyed to log address DFh, so it meets the read of the Nlog
                     // itself.
                     d.ata->AddReply({ReadLogExt, -1, 0xDF}, SimAtaReply::Abort());
                 });
    run = ata.Run({"-read_nlog", file.path});
    EXPECT_EQ(run.status, 119);
    EXPECT_EQ(FileBytes(file.path), old);
}

// An Nlog image with buffers numbered as given (4 data dwords each).
std::vector<uint8_t> NlogImage(const std::vector<uint32_t>& nums)
{
    // The header takes 52 bytes, with the buffer count at offset 4 and the header's own size at
    // 12. The total at offset 8 is left 0 for the ATA test to fill in; the NVMe test gives lengths
    // in an outer header.
    std::vector<uint8_t> image(52, 0);
    PutUInt32(image, 4, static_cast<uint32_t>(nums.size()));
    PutUInt32(image, 12, 52);
    for (uint32_t num : nums)
    {
        // Noted before the resize, as the new buffer starts where the image ended. Its 36 bytes
        // are 20 of header and 4 dwords of data, filled with a byte made from its number, so 5
        // gives 45h. The number and dword count are then written over the fill at offsets 4 and
        // 12.
        const size_t at = image.size();
        image.resize(at + 36, static_cast<uint8_t>(0x40 + num));
        PutUInt32(image, at + 4, num);
        PutUInt32(image, at + 12, 4);
    }
    return image;
}

// Buffer 2 doesn't belong between 5 and 6, so it is dropped and 6 moves up behind 5. The image
// shrinks from 52 + 3 * 36 = 160 bytes to 124, and the header is rewritten to match.
TEST(VendorLogs, AtaNlogIsSavedCompacted)
{
    Scratch file("nlog-ata.bin");
    std::vector<uint8_t> image = NlogImage({5, 2, 6});
    PutUInt32(image, 8, static_cast<uint32_t>(image.size()));
    FrontEnd front(VendorRows, [&image](TestDrive& d)
                   {
                       SataDrive(d);
                       d.ata->SetGeneralLog(0xDF, image);
                   });
    QuillonTest::CapturedLog records;
    const RunResult run = front.Run({"-read_nlog", file.path});
    EXPECT_EQ(run.status, 0) << run.output;
    const std::vector<uint8_t> saved = FileBytes(file.path);
    ASSERT_EQ(saved.size(), 52u + 2 * 36);
    EXPECT_EQ(GetUInt32(saved, 4), 2u);
    // The rewritten length leaves out 20 bytes: 124 - 20 = 104.
    EXPECT_EQ(GetUInt32(saved, 8), 52u + 2 * 36 - 20);
    EXPECT_EQ(GetUInt32(saved, 52 + 4), 5u);
    EXPECT_EQ(GetUInt32(saved, 88 + 4), 6u);
    // 124 bytes made up to one page: pages of 255 commands are not handed over.
    const auto reads = WithOpcode(run.commands, ReadLogExt);
    // Each of the two passes sends a directory probe and one data read, so entry 3 is the data
    // read of the second pass.
    ASSERT_EQ(reads.size(), 4u);
    EXPECT_EQ(Count16(reads[3]), 1u);
}

// An NVMe image has a 4096-byte header of its own in front of the Nlog. The Nlog is 52 + 2 * 36 =
// 124 bytes, or 31 dwords, so the outer total is 1024 + 31 = 1055. Buffer 13 doesn't follow 7 and
// is dropped, which leaves 88 bytes.
TEST(VendorLogs, NvmeNlogIsRebuiltFromBehindItsHeader)
{
    Scratch file("nlog-nvme.bin");
    const std::vector<uint8_t> nlog = NlogImage({7, 13});
    std::vector<uint8_t> whole(4096 + nlog.size(), 0);
    PutUInt32(whole, 4, 1024);
    PutUInt32(whole, 8, 1024 + static_cast<uint32_t>(nlog.size()) / 4);
    PutUInt32(whole, 12, 1);
    PutUInt32(whole, 16, static_cast<uint32_t>(nlog.size()) / 4);
    PutUInt32(whole, 24, 1024);
    std::copy(nlog.begin(), nlog.end(), whole.begin() + 4096);
    FrontEnd front(VendorRows, [&whole](TestDrive& d)
                   {
                       NvmeDrive(d);
                       d.nvme->SetVendorLog(0, whole);
                   });
    front.protocol = Protocol::Nvme;
    const RunResult run = front.Run({"-read_nlog", file.path});
    EXPECT_EQ(run.status, 0) << run.output;
    const auto reads = WithOpcode(run.commands, VendorRead);
    ASSERT_EQ(reads.size(), 2u);
    EXPECT_EQ(reads[1].Nvme().cdw13, 1024u) << "the second read starts behind the header";
    EXPECT_EQ(reads[1].Nvme().cdw10, nlog.size() / 4);
    const std::vector<uint8_t> saved = FileBytes(file.path);
    ASSERT_EQ(saved.size(), 4096u + 52 + 36);
    // Both outer lengths have to follow the smaller Nlog: the total becomes 4184 / 4 = 1046 dwords
    // and the size at offset 16 becomes 22.
    EXPECT_EQ(GetUInt32(saved, 8), (4096u + 88) / 4);
    EXPECT_EQ(GetUInt32(saved, 16), 88u / 4);
    EXPECT_EQ(GetUInt32(saved, 4096 + 4), 1u);
    EXPECT_EQ(GetUInt32(saved, 4096 + 52 + 4), 7u);
}

// The log is read without trouble and the save fails because the folder doesn't exist, which gives
// 122 and not a read status.
TEST(VendorLogs, UnwritableFileIs122)
{
    FrontEnd front(VendorRows, SataDrive);
    const std::string file = ::testing::TempDir() + "no-such-folder/x/e.bin";
    const RunResult run = front.Run({"-read_eventlog", file});
    EXPECT_EQ(run.status, 122);
    EXPECT_TRUE(Contains(run.output, "Error: Failed to save binary file. Did you provide a valid filename?\n"));
    EXPECT_TRUE(Contains(run.output, "Failed to save data to: " + file + "\n")) << run.output;
    EXPECT_TRUE(Contains(run.output, "Error: Failed to write file."));
}

// The device has an ATA and an NVMe command set together. Its product calls for the NVMe layout,
// so every log read must take the NVMe path and none the ATA one.
TEST(VendorLogs, BothCommandSetsUseTheLayoutsProtocol)
{
    TestDrive drive;
    SataDrive(drive);
    drive.Set(DevAttr::Product, PRODUCTS::Merrowick);
    Asserted(drive);
    auto* nvme = new QuillonTest::SimNvmeDrive("/dev/nvme9");
    // A second command set on its own simulated path.
    drive.AddCommandSet(new DeviceManagement::CommandSet_NVME(drive.GetAttributes(), nvme));
    std::vector<uint8_t> image(4096, 0);
    // 1024 dwords is the header alone, so the reads are the header and then one command for the
    // whole log.
    PutUInt32(image, 8, 1024);
    nvme->SetVendorLog(2, image);
    ReadLog::ReadLog_AssertLog log(&drive, nullptr);
    ASSERT_EQ(log.GetStatus(), 1);
    EXPECT_TRUE(log.Execute());
    EXPECT_EQ(nvme->CommandsWithOpcode(VendorRead).size(), 2u);
    EXPECT_TRUE(drive.ata->CommandsWithOpcode(ReadLogExt).empty());
    // The command set uses the simulated drive, so it is removed before that drive is deleted; the
    // test itself owns the drive.
    drive.RemoveCommandSet("NVME");
    delete nvme;
}

// ---- Message interface ----

TEST(VendorLogMessages, DescriptorsAndTheHexAnswer)
{
    const struct
    {
        XmlMessaging::Object* (*describe)(DeviceManagement::Device*);
        const char* name;
        const char* displayName;
        const char* category;
    } cases[] = {
        {&ReadLog::ReadLog_AssertLog::GetMethodDescriptor, "ReadAssertLog", "Read Assert Log", "advanced"},
        {&ReadLog::ReadLog_EventLog::GetMethodDescriptor, "ReadEventLog", "Read Event Log", "standard"},
        {&ReadLog::ReadLog_Nlog::GetMethodDescriptor, "ReadNlog", "Read NLog", "standard"},
    };
    for (const auto& c : cases)
    {
        // Without a device the descriptor is still given, and the caller has to delete it.
        XmlMessaging::Object* descriptor = c.describe(nullptr);
        ASSERT_NE(descriptor, nullptr);
        EXPECT_EQ(descriptor->GetProperty("name"), c.name);
        EXPECT_EQ(descriptor->GetProperty("displayName"), c.displayName);
        EXPECT_EQ(descriptor->GetProperty("category"), c.category);
        ASSERT_EQ(descriptor->Properties.size(), 1u);
        EXPECT_EQ(descriptor->Properties[0]->GetProperty("name"), "file");
        delete descriptor;
        TestDrive scsi(Protocol::Scsi);
        // The assert text rules out a missing assert as the reason, so the null below comes from
        // the SCSI protocol for all three.
        Asserted(scsi);
        EXPECT_EQ(c.describe(&scsi), nullptr) << c.name;
    }

    TestDrive drive(Protocol::Nvme);
    NvmeDrive(drive);
    std::vector<uint8_t> image(4096, 0);
    // Two dwords cover bytes 0 to 7, so the length field itself, at byte 8, stays out of the
    // answer.
    PutUInt32(image, 8, 2);
    image[4] = 0xAB;
    drive.nvme->SetVendorLog(1, image);
    RunnerContext context;
    XmlMessaging::Message reply;
    context.reply = &reply;
    XmlMessaging::Object request;
    std::vector<DeviceManagement::Device*> devices{&drive};
    EXPECT_EQ(ReadLog::ReadLog_EventLog::HandleMessage(&context, &request, devices), 0);
    ASSERT_EQ(reply.Lists.size(), 1u);
    EXPECT_EQ(reply.Lists[0]->GetProperty("type"), "binary");
    EXPECT_EQ(reply.Lists[0]->Objects[0]->GetProperty("key"), "Event Log");
    // The bytes appear as hex in their stored order: 16 digits for the 8 log bytes, then 1008
    // zeros that fill the sector of 512 bytes, 1024 digits in all.
    EXPECT_EQ(reply.Lists[0]->Objects[0]->Properties[0]->Value, "00000000AB000000" + std::string(1008, '0'));
    std::vector<DeviceManagement::Device*> none;
    EXPECT_EQ(ReadLog::ReadLog_Nlog::HandleMessage(&context, &request, none), 246);
}

} // namespace
