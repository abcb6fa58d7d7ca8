/*
 * Runs SCSI command builders against a simulated drive that records what reaches it, so tests can
 * compare the CDB, transfer direction and byte count with hand-written values. Table-driven tests
 * pass lambdas through a shared check in the fixture, which clears the recording, makes one call
 * and inspects the single command left behind. Later tests cover requests that must fail before
 * anything is sent, lengths that depend on the drive's sector size, and the path back from the
 * drive: status, sense and returned data. The command set holds pointers to the fixture's
 * attributes and drive, so a change to either affects the builder calls that follow.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "CommandSetTestSupport.h"
#include "support/SimPages.h"
#include "support/SimScsiDrive.h"
#include "core/Status.h"
#include "devicemanagement/commands/CommandSet_SCSI.h"
#include "devicemanagement/commands/ProtocolFlags.h"

using namespace DeviceManagement;
using namespace QuillonTest;

namespace
{

using S = CommandSet_SCSI;

// One builder call and what must reach the drive: the CDB, the direction and the data bytes.
struct ScsiCase
{
    const char* name;
    std::function<int32_t(S&, DataBuffer)> call;
    std::vector<uint8_t> cdb;
    // Expected direction, compared for exact equality with the protocolFlags the drive recorded,
    // so a stray extra bit fails the case.
    uint8_t flags;
    // Expected transfer length in bytes, even where the CDB counts blocks. Check also sizes its
    // buffer from it.
    uint32_t bytes;
};

// Googletest builds a fresh fixture for each test, so sector sizes, drive settings and recorded
// commands changed in one test do not leak into the next.
class ScsiBuilders : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Block commands turn their block count into bytes with this size, so the tables' expected
        // lengths assume 512: 4 blocks are 2048 bytes.
        SetSectorSize(attributes, 512);
        // The serial number inquiry in the table must return 0, so the drive needs page 0x80
        // before the test starts.
        drive.SetVpdPage(0x80, SimPages::ScsiUnitSerialNumber("SER1"));
    }

    void Check(const ScsiCase& c)
    {
        // Clearing first makes the count of 1 below refer to this case alone and not to earlier
        // rows.
        drive.ClearCommands();
        // The 4096 spare bytes make the buffer larger than the transfer, so a builder that
        // declared the buffer size instead of the command's own length would fail. They also give
        // non-data commands a non-empty buffer they must ignore.
        std::vector<uint8_t> buffer(c.bytes + 4096, 0);
        EXPECT_EQ(c.call(set, buffer), 0) << c.name;
        // A fatal assertion, because Last() is only meaningful once a command was recorded. It
        // returns from Check alone, so the calling loop still goes on to the next row.
        ASSERT_EQ(drive.CommandCount(), 1u) << c.name;
        const SimCommand& sent = drive.Last();
        EXPECT_EQ(sent.route, SimRoute::Scsi) << c.name;
        EXPECT_EQ(sent.command, c.cdb) << c.name;
        EXPECT_EQ(sent.response.size(), 32u) << c.name;
        EXPECT_EQ(sent.protocolFlags, c.flags) << c.name;
        EXPECT_EQ(sent.dataLength, c.bytes) << c.name;
        if (sent.expectedKnown)
        {
            EXPECT_EQ(sent.expectedLength, c.bytes) << c.name;
        }
    }

    // Declaration order matters: set takes the addresses of attributes and drive, so both are
    // constructed before it and destroyed after it.
    AttributeCollection attributes;
    SimScsiDrive drive;
    CommandSet_SCSI set{&attributes, &drive};
};

// Direction values as they appear in protocolFlags. They differ from the direction argument of the
// generic senders, where 0 gives In, 1 gives Out and 7 gives None.
constexpr uint8_t In = 2;
constexpr uint8_t Out = 4;
constexpr uint8_t None = 8;

// Two length rules meet here. Block commands multiply by the sector size, and a READ (6) count of
// 0 means 256 blocks, so 256 * 512 = 131072 bytes. Byte-counted commands such as INQUIRY or WRITE
// BUFFER use their length argument as it is. VERIFY (10) names 8 blocks yet moves nothing.
TEST_F(ScsiBuilders, SixAndTenByteCommands)
{
    // Several rows exist to pin down packed bytes. READ (10) with 3, true, true gives 3 << 5 =
    // 0x60, plus 0x08 and 0x02, so 0x6A. LOG SENSE puts 1 in the top two bits above page 0x2F:
    // 0x40 + 0x2F = 0x6F. START STOP UNIT places 3 in the high nibble and adds 0x02, giving 0x32.
    // Multi-byte fields are big-endian, so 520 is sent as 0x02, 0x08.
    const ScsiCase cases[] = {
        {"test unit ready", [](S& s, DataBuffer d) { return s.scsiTestUnitReady(d); }, {0x00, 0, 0, 0, 0, 0}, None, 0},
        {"rezero unit", [](S& s, DataBuffer d) { return s.scsiRezeroUnit(d); }, {0x01, 0, 0, 0, 0, 0}, None, 0},
        {"request sense", [](S& s, DataBuffer d) { return s.scsiRequestSense(d); }, {0x03, 0, 0, 0, 0xFF, 0}, In, 255},
        {"format unit without a parameter list",
         [](S& s, DataBuffer d) { return s.scsiFormatUnit(d, false, false, false, false); },
         {0x04, 0, 0, 0, 0, 0}, None, 0},
        {"read (6)", [](S& s, DataBuffer d) { return s.scsiRead6(d, 0x12345, 4); },
         {0x08, 0x01, 0x23, 0x45, 0x04, 0}, In, 2048},
        {"read (6) of 0 reads 256", [](S& s, DataBuffer d) { return s.scsiRead6(d, 0, 0); },
         {0x08, 0, 0, 0, 0, 0}, In, 256 * 512},
        {"write (6)", [](S& s, DataBuffer d) { return s.scsiWrite6(d, 0x1F0000, 1); },
         {0x0A, 0x1F, 0, 0, 0x01, 0}, Out, 512},
        {"write (6) at the last 21-bit LBA", [](S& s, DataBuffer d) { return s.scsiWrite6(d, 0x1FFFFF, 1); },
         {0x0A, 0x1F, 0xFF, 0xFF, 0x01, 0}, Out, 512},
        {"inquiry, serial number page", [](S& s, DataBuffer d) { return s.scsiInquiry(d, true, 0x80, 255); },
         {0x12, 0x01, 0x80, 0x00, 0xFF, 0x00}, In, 255},
        {"inquiry, standard data", [](S& s, DataBuffer d) { return s.scsiInquiry(d, false, 0, 36); },
         {0x12, 0, 0, 0, 36, 0}, In, 36},
        {"start stop unit", [](S& s, DataBuffer d) { return s.scsiStartStopUnit(d, true, 3, 1, true, false); },
         {0x1B, 0x01, 0, 0x01, 0x32, 0}, None, 0},
        {"stop unit", [](S& s, DataBuffer d) { return s.scsiStopUnit(d); }, {0x1B, 0, 0, 0, 0, 0}, None, 0},
        {"start unit", [](S& s, DataBuffer d) { return s.scsiStartUnit(d); }, {0x1B, 0, 0, 0, 0x01, 0}, None, 0},
        {"send diagnostic", [](S& s, DataBuffer d) { return s.scsiSendDiagnostic(d); },
         {0x1D, 0x04, 0, 0, 0, 0}, None, 0},
        {"read capacity (10)", [](S& s, DataBuffer d) { return s.scsiReadCapacity10(d); },
         {0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0}, In, 8},
        {"read (10)", [](S& s, DataBuffer d) { return s.scsiRead10(d, 0x01020304, 2, 3, true, true); },
         {0x28, 0x6A, 0x01, 0x02, 0x03, 0x04, 0, 0x00, 0x02, 0}, In, 1024},
        {"write (10)", [](S& s, DataBuffer d) { return s.scsiWrite10(d, 0x10, 1, true, false); },
         {0x2A, 0x08, 0, 0, 0, 0x10, 0, 0, 0x01, 0}, Out, 512},
        {"verify (10) moves no data", [](S& s, DataBuffer d) { return s.scsiVerify10(d, 0x10, 8); },
         {0x2F, 0, 0, 0, 0, 0x10, 0, 0, 0x08, 0}, None, 0},
        {"synchronize cache (10) is non-data", [](S& s, DataBuffer d) { return s.scsiSynchronizeCache10(d); },
         {0x35, 0, 0, 0, 0, 0, 0, 0, 0, 0}, None, 0},
        {"read defect data (10)", [](S& s, DataBuffer d) { return s.scsiReadDefectData10(d, true, true, 5, 0x200); },
         {0x37, 0, 0x1D, 0, 0, 0, 0, 0x02, 0x00, 0}, In, 512},
        {"write buffer", [](S& s, DataBuffer d) { return s.scsiWriteBuffer(d, 0, 0x07, 0, 32768); },
         {0x3B, 0x07, 0, 0, 0, 0, 0x00, 0x80, 0x00, 0}, Out, 32768},
        {"write buffer at an offset", [](S& s, DataBuffer d) { return s.scsiWriteBuffer(d, 1, 0x07, 0x012000, 4096); },
         {0x3B, 0x07, 0x01, 0x01, 0x20, 0x00, 0x00, 0x10, 0x00, 0}, Out, 4096},
        {"read buffer", [](S& s, DataBuffer d) { return s.scsiReadBuffer(d, 1, 0x02, 0x10, 0x100); },
         {0x3C, 0x02, 0x01, 0, 0, 0x10, 0, 0x01, 0x00, 0}, In, 256},
        {"read long (10)", [](S& s, DataBuffer d) { return s.scsiReadLong10(d, 0x20, 520, true); },
         {0x3E, 0x02, 0, 0, 0, 0x20, 0, 0x02, 0x08, 0}, In, 520},
        {"write long (10)", [](S& s, DataBuffer d) { return s.scsiWriteLong10(d, 0x20, 520); },
         {0x3F, 0, 0, 0, 0, 0x20, 0, 0x02, 0x08, 0}, Out, 520},
        {"unmap", [](S& s, DataBuffer d) { return s.scsiUnmap(d, true, 3, 24); },
         {0x42, 0x01, 0, 0, 0, 0, 0x03, 0x00, 0x18, 0}, Out, 24},
        {"sanitize without a parameter list", [](S& s, DataBuffer d) { return s.scsiSanitize(d, true, true, 2, 0); },
         {0x48, 0xA2, 0, 0, 0, 0, 0, 0, 0, 0}, None, 0},
        {"sanitize overwrite", [](S& s, DataBuffer d) { return s.scsiSanitize(d, false, false, 1, 8); },
         {0x48, 0x01, 0, 0, 0, 0, 0, 0x00, 0x08, 0}, Out, 8},
        {"log sense", [](S& s, DataBuffer d) { return s.scsiLogSense(d, true, false, 1, 0x2F, 0x40); },
         {0x4D, 0x02, 0x6F, 0, 0, 0, 0, 0x00, 0x40, 0}, In, 64},
        {"mode select (10)", [](S& s, DataBuffer d) { return s.scsiModeSelect10(d, true, 0x01, 0x18); },
         {0x55, 0x11, 0, 0, 0, 0, 0, 0x00, 0x18, 0}, Out, 24},
        {"mode sense (10)", [](S& s, DataBuffer d) { return s.scsiModeSense10(d, 0x3F, 1, 0xFF, true, 0x1000); },
         {0x5A, 0x08, 0x7F, 0xFF, 0, 0, 0, 0x10, 0x00, 0}, In, 4096},
    };
    for (const ScsiCase& c : cases)
        Check(c);
}

TEST_F(ScsiBuilders, TwelveSixteenAndThirtyTwoByteCommands)
{
    // READ (32) gives every field distinct bytes so a misplaced one shows: the address fills bytes
    // 12 to 19, the three tag arguments bytes 20 to 27 and the block count bytes 28 to 31. COMPARE
    // AND WRITE sends compare data and write data together, so 2 blocks are 2 * 2 * 512 = 2048
    // bytes. SECURITY PROTOCOL IN in 512-byte units keeps 2 in its length field and sets 0x80 in
    // byte 4, while 1024 bytes are transferred.
    const ScsiCase cases[] = {
        {"read (32)",
         [](S& s, DataBuffer d) { return s.scsiRead32(d, 0x0102030405060708, 2, 1, true, false, 0x11223344, 0x5566, 0x7788); },
         {0x7F, 0, 0, 0, 0, 0, 0, 0x18, 0x00, 0x09, 0x28, 0, 0x01, 0x02, 0x03, 0x04,
          0x05, 0x06, 0x07, 0x08, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0, 0, 0, 0x02},
         In, 1024},
        {"write (32)", [](S& s, DataBuffer d) { return s.scsiWrite32(d, 1, 1, false, true, 0, 0, 0); },
         {0x7F, 0, 0, 0, 0, 0, 0, 0x18, 0x00, 0x0B, 0x02, 0, 0, 0, 0, 0,
          0, 0, 0, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01},
         Out, 512},
        {"read (16)", [](S& s, DataBuffer d) { return s.scsiRead16(d, 0x0102030405060708, 3, 0, false, false); },
         {0x88, 0, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0, 0, 0, 0x03, 0, 0}, In, 1536},
        {"compare and write moves both halves",
         [](S& s, DataBuffer d) { return s.scsiCompareAndWrite16(d, 5, 2, true, false, 7); },
         {0x89, 0x08, 0, 0, 0, 0, 0, 0, 0, 0x05, 0, 0, 0, 0x02, 0x07, 0}, Out, 2048},
        {"write (16)", [](S& s, DataBuffer d) { return s.scsiWrite16(d, 5, 1, false, false); },
         {0x8A, 0, 0, 0, 0, 0, 0, 0, 0, 0x05, 0, 0, 0, 0x01, 0, 0}, Out, 512},
        {"synchronize cache (16) is non-data", [](S& s, DataBuffer d) { return s.scsiSynchronizeCache16(d); },
         {0x91, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, None, 0},
        {"service action in (16)", [](S& s, DataBuffer d) { return s.scsiServiceActionIn16(d, 0, 0x20, true, 0x11); },
         {0x9E, 0x11, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x20, 0x01, 0}, In, 32},
        {"read capacity (16)", [](S& s, DataBuffer d) { return s.scsiReadCapacity16(d, 0, 32, false); },
         {0x9E, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x20, 0, 0}, In, 32},
        {"service action out (16)", [](S& s, DataBuffer d) { return s.scsiServiceActionOut16(d, 0, 0x10, false, 0x1F); },
         {0x9F, 0x1F, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x10, 0, 0}, Out, 16},
        {"security protocol in, 513 bytes",
         [](S& s, DataBuffer d) { return s.scsiSecurityProtocolIn(d, 0xEF, 0x0001, false, 513, 0); },
         {0xA2, 0xEF, 0x00, 0x01, 0, 0, 0, 0, 0x02, 0x01, 0, 0}, In, 513},
        {"security protocol in, 512-byte units",
         [](S& s, DataBuffer d) { return s.scsiSecurityProtocolIn(d, 0x01, 0, true, 2, 0x80); },
         {0xA2, 0x01, 0, 0, 0x80, 0, 0, 0, 0, 0x02, 0, 0x80}, In, 1024},
        {"security protocol out",
         [](S& s, DataBuffer d) { return s.scsiSecurityProtocolOut(d, 0x01, 0x0102, false, 512, 0); },
         {0xB5, 0x01, 0x01, 0x02, 0, 0, 0, 0, 0x02, 0x00, 0, 0}, Out, 512},
        {"read (12)", [](S& s, DataBuffer d) { return s.scsiRead12(d, 0x10, 4, 0, false, false); },
         {0xA8, 0, 0, 0, 0, 0x10, 0, 0, 0, 0x04, 0, 0}, In, 2048},
        {"write (12)", [](S& s, DataBuffer d) { return s.scsiWrite12(d, 0x10, 1, false, true); },
         {0xAA, 0x02, 0, 0, 0, 0x10, 0, 0, 0, 0x01, 0, 0}, Out, 512},
        {"read defect data (12)", [](S& s, DataBuffer d) { return s.scsiReadDefectData12(d, false, true, 4, 0x1000); },
         {0xB7, 0x0C, 0, 0, 0, 0, 0, 0, 0x10, 0x00, 0, 0}, In, 4096},
    };
    for (const ScsiCase& c : cases)
        Check(c);
}

// These senders take a ready-made CDB and do not work out a length from it. The buffer size is the
// transfer length, and the direction argument alone decides whether data moves.
TEST_F(ScsiBuilders, GenericSendersMoveTheCallersWholeBuffer)
{
    drive.SetStrictTransfers(false);
    // Buffer size and expected transfer are separate here because they differ for a non-data call,
    // which is handed 512 bytes and must declare 0.
    struct Case
    {
        const char* name;
        std::function<int32_t(S&, DataBuffer)> call;
        std::vector<uint8_t> cdb;
        uint8_t flags;
        uint32_t bufferBytes;
        uint32_t bytes;
    };
    // The six-byte sender still assembles its CDB from arguments: 0x7 goes into the top three bits
    // of byte 1 and 0x1E into the low five, so 0xE0 + 0x1E = 0xFE. The twelve-byte row pairs a
    // one-block read CDB with direction 7 to show that the opcode does not influence the
    // direction.
    const Case cases[] = {
        {"six bytes, data-in", [](S& s, DataBuffer d) { return s.scsiCommand6(d, 0x12, 0x7, 0x1E, 0, 0, 36, 0, 0); },
         {0x12, 0xFE, 0, 0, 36, 0}, In, 36, 36},
        {"ten bytes, data-out",
         [](S& s, DataBuffer d) { return s.scsiCommand10(d, {0x2A, 0, 0, 0, 0, 1, 0, 0, 1, 0}, 1); },
         {0x2A, 0, 0, 0, 0, 1, 0, 0, 1, 0}, Out, 512, 512},
        {"twelve bytes, non-data ignores the buffer",
         [](S& s, DataBuffer d) { return s.scsiCommand12(d, {0xA8, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0}, 7); },
         {0xA8, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0}, None, 512, 0},
        {"sixteen bytes, data-in",
         [](S& s, DataBuffer d) { return s.scsiCommand16(d, {0x88, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0}, 0); },
         {0x88, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0}, In, 1024, 1024},
    };
    for (const Case& c : cases)
    {
        drive.ClearCommands();
        // No spare room this time, since the size of this buffer is itself the value under test.
        std::vector<uint8_t> buffer(c.bufferBytes, 0);
        EXPECT_EQ(c.call(set, buffer), 0) << c.name;
        ASSERT_EQ(drive.CommandCount(), 1u) << c.name;
        EXPECT_EQ(drive.Last().command, c.cdb) << c.name;
        EXPECT_EQ(drive.Last().protocolFlags, c.flags) << c.name;
        EXPECT_EQ(drive.Last().dataLength, c.bytes) << c.name;
    }
}

TEST_F(ScsiBuilders, SixByteMediaCommandsNeverCutTheirAddress)
{
    // LBA 200000h as a 21-bit address is block 0.
    std::vector<uint8_t> buffer(4096, 0);
    // The buffer easily holds one 512-byte block, so the address is the only reason to refuse. The
    // largest address that fits, 0x1FFFFF, is accepted in the table above.
    EXPECT_EQ(set.scsiRead6(buffer, 0x200000, 1), Status::InvalidArguments);
    EXPECT_EQ(set.scsiWrite6(buffer, 0x200000, 1), Status::InvalidArguments);
    // The refusal has to come before the send, otherwise a write could already have reached block
    // 0.
    EXPECT_EQ(drive.CommandCount(), 0u);
}

TEST_F(ScsiBuilders, FormatUnitSendsTheCallersParameterList)
{
    // The FORMAT UNIT CDB built here has no length field, so the 12 bytes declared below can only
    // come from the size of this buffer.
    std::vector<uint8_t> list(12, 0);
    drive.SetStrictTransfers(false); // the list carries its own length
    EXPECT_EQ(set.scsiFormatUnit(list, true, true, true, false), 0);
    // The three true arguments contribute 0x80, 0x10 and 0x08, which add up to 0x98. With all of
    // them false the same builder sends a non-data command, as the first table shows.
    EXPECT_EQ(drive.Last().command, (std::vector<uint8_t>{0x04, 0x98, 0, 0, 0, 0}));
    EXPECT_EQ(drive.Last().protocolFlags, Out);
    EXPECT_EQ(drive.Last().dataLength, 12u);
}

// ---- Transfers ----

TEST_F(ScsiBuilders, ACommandNeverDeclaresMoreThanItsBufferHolds)
{
    // Sixteen bytes is below every transfer requested here; the smallest is the 24-byte UNMAP
    // list.
    std::vector<uint8_t> small(16, 0);
    // The security protocol call asks for 1 unit of 512 bytes. The plain count would fit in 16
    // bytes, so the check has to use the scaled length. READ (10) likewise needs 512 bytes for its
    // single block.
    const std::function<int32_t()> calls[] = {
        [&] { return set.scsiInquiry(small, false, 0, 36); },
        [&] { return set.scsiRead10(small, 0, 1, 0, false, false); },
        [&] { return set.scsiWriteBuffer(small, 0, 7, 0, 4096); },
        [&] { return set.scsiUnmap(small, false, 0, 24); },
        [&] { return set.scsiSecurityProtocolIn(small, 1, 0, true, 1, 0); },
        [&] { return set.scsiReadCapacity16(small, 0, 32, false); },
    };
    for (const auto& call : calls)
        EXPECT_EQ(call(), Status::BufferTooSmall);
    // One count after the loop covers all the calls, because nothing in this test or in SetUp
    // sends a command beforehand.
    EXPECT_EQ(drive.CommandCount(), 0u);
}

TEST_F(ScsiBuilders, MediaTransfersCountLogicalBlocksOfTheDrive)
{
    // The attributes supply the size the builders multiply by, and the drive has its own block
    // size, so both are changed together. Two blocks then make 8192 bytes.
    SetSectorSize(attributes, 4096);
    drive.SetCapacity(1000, 4096);
    std::vector<uint8_t> buffer(16384, 0);
    EXPECT_EQ(set.scsiRead10(buffer, 0, 2, 0, false, false), 0);
    EXPECT_EQ(drive.Last().dataLength, 8192u);
    // Byte lengths do not depend on it.
    EXPECT_EQ(set.scsiInquiry(buffer, false, 0, 96), 0);
    EXPECT_EQ(drive.Last().dataLength, 96u);
    // With a sector size of 0 a block count cannot be turned into bytes. The write is refused even
    // though the 16384-byte buffer would hold a 4096-byte block.
    SetSectorSize(attributes, 0);
    EXPECT_EQ(set.scsiWrite16(buffer, 0, 1, false, false), Status::BufferTooSmall);
}

TEST_F(ScsiBuilders, AFirmwareImageSentInPiecesLandsAtItsOffsets)
{
    // 10000 is not a multiple of 4096, so the image ends in a short piece: offsets 0, 4096 and
    // 8192 carry 4096, 4096 and 1808 bytes.
    std::vector<uint8_t> image(10000);
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<uint8_t>(i * 7);
    for (uint32_t offset = 0; offset < image.size(); offset += 4096)
    {
        const uint32_t length = std::min<uint32_t>(4096, static_cast<uint32_t>(image.size()) - offset);
        // The piece buffer stays at 4096 bytes even for the last 1808. The builder must send the
        // length argument, since a full last piece would end at 12288 and run past the 10000-byte
        // copy rebuilt below.
        std::vector<uint8_t> piece(4096, 0);
        std::copy(image.begin() + offset, image.begin() + offset + length, piece.begin());
        EXPECT_EQ(set.scsiWriteBuffer(piece, 0, 0x07, offset, length), 0);
    }
    // Rebuilds the image from the offsets and bytes the drive recorded, so a wrong offset or
    // length shows up as a difference from the source.
    std::vector<uint8_t> landed(image.size(), 0);
    for (const auto& [offset, bytes] : drive.WriteBufferPieces())
        std::copy(bytes.begin(), bytes.end(), landed.begin() + offset);
    EXPECT_EQ(drive.WriteBufferPieces().size(), 3u);
    EXPECT_EQ(landed, image);
}

// ---- Results ----

TEST_F(ScsiBuilders, StatusFollowsTheSense)
{
    struct Case
    {
        const char* name;
        SimScsiReply reply;
        int32_t status;
    };
    // Fixed and descriptor sense place the key at different positions, yet the same error must
    // give the same status. A recovered error counts as success because the command completed. A
    // transport failure carries no sense and its negative code comes back unchanged.
    const Case cases[] = {
        {"good", SimScsiReply::Good(), 0},
        {"illegal request, fixed", SimScsiReply::CheckCondition(0x05, 0x24, 0), 131},
        {"illegal request, descriptor", SimScsiReply::CheckCondition(0x05, 0x24, 0, true), 131},
        {"recovered error", SimScsiReply::CheckCondition(0x01, 0x17, 0), 0},
        {"ioctl failure", SimScsiReply::Fail(-5), -5},
    };
    // READ CAPACITY (10) returns exactly 8 bytes, so the buffer check passes and the status
    // depends on the reply alone.
    std::vector<uint8_t> buffer(8, 0);
    for (const Case& c : cases)
    {
        // The reply is keyed by 0x25, the opcode scsiReadCapacity10 puts in byte 0 of its CDB.
        drive.AddReply({0x25}, c.reply, true);
        EXPECT_EQ(set.scsiReadCapacity10(buffer), c.status) << c.name;
    }
    // The sense stays in the path's last-response image.
    drive.AddReply({0x00}, SimScsiReply::CheckCondition(0x02, 0x04, 0x01), true);
    // An empty buffer is accepted because TEST UNIT READY moves no data.
    EXPECT_EQ(set.scsiTestUnitReady(DataBuffer()), 131);
    // In fixed-format sense byte 0 is the response code 0x70, byte 2 holds the sense key and byte
    // 12 the additional sense code, matching the 0x02 and 0x04 given in the reply.
    EXPECT_EQ(drive.GetLastResponse()[0], 0x70);
    EXPECT_EQ(drive.GetLastResponse()[2], 0x02);
    EXPECT_EQ(drive.GetLastResponse()[12], 0x04);
}

TEST_F(ScsiBuilders, IdentificationDataComesBackFromTheDrive)
{
    drive.SetInquiry(SimPages::ScsiStandardInquiry("VEXEL", "SIM SAS", "A1B2"));
    // Replaces the shorter serial number page installed by SetUp.
    drive.SetVpdPage(0x80, SimPages::ScsiUnitSerialNumber("SER123"));
    drive.SetCapacity(0x12345677, 512);

    std::vector<uint8_t> inquiry(255, 0);
    EXPECT_EQ(set.scsiInquiry(inquiry, false, 0, 255), 0);
    // Standard inquiry data keeps the vendor in bytes 8 to 15, padded with spaces to eight
    // characters, and the revision in bytes 32 to 35.
    EXPECT_EQ(std::string(inquiry.begin() + 8, inquiry.begin() + 16), "VEXEL   ");
    EXPECT_EQ(std::string(inquiry.begin() + 32, inquiry.begin() + 36), "A1B2");

    std::vector<uint8_t> serial(255, 0);
    EXPECT_EQ(set.scsiInquiry(serial, true, 0x80, 255), 0);
    // The serial number follows the page's 4-byte header, so it starts at byte 4.
    EXPECT_EQ(std::string(serial.begin() + 4, serial.begin() + 10), "SER123");
    // Only page 0x80 was installed, so page 0x83 ends in the same status as an illegal request.
    EXPECT_EQ(set.scsiInquiry(serial, true, 0x83, 255), 131) << "a page the drive lacks";

    std::vector<uint8_t> capacity(512, 0);
    EXPECT_EQ(set.scsiReadCapacity10(capacity), 0);
    // The reply is two big-endian words: the last block address, which is the value given to
    // SetCapacity, and the block size, where 512 is 0x00000200. The rest of the 512-byte buffer
    // lies beyond the 8-byte reply and is left out of the comparison.
    EXPECT_EQ(std::vector<uint8_t>(capacity.begin(), capacity.begin() + 8),
              (std::vector<uint8_t>{0x12, 0x34, 0x56, 0x77, 0x00, 0x00, 0x02, 0x00}));
}

} // namespace
