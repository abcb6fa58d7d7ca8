/*
 * Exercises how ATA commands travel through SCSI ATA PASS-THROUGH and how the drive's registers
 * come back. The plain tests call the static functions of CommandPath_ATA_SCSI directly: building
 * the CDB, working out the declared byte count and reading registers out of sense data. The
 * AtaPathTest cases go through SendAta into a fake kernel whose node is backed by a fake SATA
 * drive, and run once per kernel flavour because the two return registers in different sense
 * layouts. A scope for the fake kernel has to exist before a path is opened under it. The last
 * test checks which kind of path detection picks for a node and that failed probes leave no
 * descriptor open.
 */
#include <scsi/sg.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CommandSetTestSupport.h"
#include "PathTestLog.h"
#include "core/AttributeCollection.h"
#include "core/StringConversions.h"
#include "devicemanagement/DevAttr.h"
#include "devicemanagement/commands/CommandPath_ATA_SCSI.h"
#include "devicemanagement/commands/CommandSet_ATA.h"
#include "devicemanagement/commands/ScsiSense.h"
#include "tests/support/FakeKernel.h"
#include "tests/support/FakeSatDevice.h"

using namespace DeviceManagement;
using QuillonTest::FakeKernel;
using QuillonTest::FakeSatDevice;
using QuillonTest::PathTestLog;
using QuillonTest::ScsiReply;
using QuillonTest::ScsiRequest;

namespace
{

// Lists the registers in the order Features or Error, Count, LbaLow, LbaMid, LbaHigh, Device,
// Command or Status, and a final eighth byte. The copy stops at 8 bytes; with a shorter list the
// remaining registers keep what AtaTaskfile's own default construction gives them, so name every
// byte a test compares.
AtaTaskfile Taskfile(std::initializer_list<uint8_t> bytes)
{
    AtaTaskfile taskfile;
    std::memcpy(&taskfile, std::vector<uint8_t>(bytes).data(), std::min<size_t>(bytes.size(), 8));
    return taskfile;
}

// Gives the raw 8 bytes, so that two taskfiles compare with one expectation and a mismatch prints
// the register values.
std::vector<uint8_t> Bytes(const AtaTaskfile& taskfile)
{
    std::vector<uint8_t> bytes(8);
    std::memcpy(bytes.data(), &taskfile, 8);
    return bytes;
}

TEST(AtaPassThroughTest, BuildsTheCdbFromTheTaskfilesAndFlags)
{
    struct Case
    {
        const char* name;
        // A sum of protocol bits, as the rows show: 2 is data-in, 4 data-out, 8 non-data, 16 DMA,
        // 32 48-bit and 128 returned registers. For example 52 is 32 + 16 + 4, a 48-bit DMA
        // data-out.
        uint8_t flags;
        // Byte 1 is the SAT protocol shifted left by one, with bit 0 set for a 48-bit command: DMA
        // is protocol 6, so 0Ch in 28 bits and 0Dh in 48 bits. The opcode follows the same flag,
        // 85h for the 16-byte CDB and A1h for the 12-byte one.
        uint8_t opcode, byte1, byte2;
        // Rows that leave this out describe a 512-byte drive, where T_TYPE stays clear even for
        // media commands.
        uint32_t sectorSize = 512;
        // The default is a media command, so a row that gives only a sector size tests the media
        // rule. Rows for commands with fixed 512-byte blocks must name their own opcode.
        uint8_t command = 0x25;
    };
    // Byte 2 adds up from CK_COND 20h, T_TYPE 10h, T_DIR 08h (towards the host), BYT_BLOK 04h and
    // the two T_LENGTH bits, where 1 means Features holds the length, 2 means Count does and 3
    // means the SCSI transfer length does. A 512-byte data-in is 20h + 08h + 04h + 02h = 2Eh, and
    // 4K sectors add 10h for 3Eh. A length of 3 comes without BYT_BLOK, so data-out gives 23h and
    // data-in 2Bh. Non-data leaves just CK_COND, 20h, which still asks for the registers.
    const Case cases[] = {
        {"48-bit non-data", 40, 0x85, 0x07, 0x20},
        {"DMA data-in", 18, 0xA1, 0x0C, 0x2E},
        {"48-bit DMA data-out", 52, 0x85, 0x0D, 0x26},
        {"PIO data-out", 4, 0xA1, 0x0A, 0x26},
        {"PIO data-in", 2, 0xA1, 0x08, 0x2E},
        {"non-data", 8, 0xA1, 0x06, 0x20},
        {"48-bit PIO data-in", 34, 0x85, 0x09, 0x2E},
        {"48-bit DMA data-in", 50, 0x85, 0x0D, 0x2E},
        // Register-returning non-data commands (sanitize, request sense data) stay non-data:
        // protocol 8 is EXECUTE DEVICE DIAGNOSTIC, which Linux refuses.
        {"48-bit non-data returning registers", 168, 0x85, 0x07, 0x20},
        {"28-bit non-data returning registers", 136, 0xA1, 0x06, 0x20},
        // When several directions are set the ATA protocol follows the SCSI direction.
        {"non-data with DMA", 24, 0xA1, 0x06, 0x20},
        {"data-in and data-out", 6, 0xA1, 0x0A, 0x26},
        {"no flags", 0, 0xA1, 0x06, 0x20},
        // Media commands on drives with larger sectors count logical sectors (T_TYPE).
        {"48-bit DMA data-in, 4K sectors", 50, 0x85, 0x0D, 0x3E, 4096},
        {"DMA data-out, 4K sectors", 20, 0xA1, 0x0C, 0x36, 4096, 0xCA},
        {"PIO data-in, 4K sectors", 2, 0xA1, 0x08, 0x3E, 4096, 0x20},
        {"non-data ignores the sector size", 40, 0x85, 0x07, 0x20, 4096},
        {"IDENTIFY counts 512-byte blocks on a 4K drive", 2, 0xA1, 0x08, 0x2E, 4096, 0xEC},
        {"READ LOG EXT counts 512-byte blocks on a 4K drive", 34, 0x85, 0x09, 0x2E, 4096, 0x2F},
        // Queued commands keep their count in Features (Count holds the tag).
        {"READ FPDMA QUEUED, length in Features", 50, 0x85, 0x0D, 0x2D, 512, 0x60},
        {"WRITE FPDMA QUEUED, 4K sectors", 52, 0x85, 0x0D, 0x35, 4096, 0x61},
        // DOWNLOAD MICROCODE of 33h:22h blocks: Count alone cannot say it, the SCSI length does.
        {"DOWNLOAD MICROCODE beyond 255 blocks", 4, 0xA1, 0x0A, 0x23, 4096, 0x92},
        {"TRUSTED RECEIVE DMA beyond 255 blocks", 18, 0xA1, 0x0C, 0x2B, 512, 0x5D},
    };
    // Each register that matters holds a different value, so a byte put in the wrong CDB position
    // shows up. LbaLow 33h over Count 22h also makes the microcode and trusted rows exceed 255
    // blocks.
    const AtaTaskfile current = Taskfile({0x11, 0x22, 0x33, 0x44, 0x55, 0x40, 0x25, 0x00});
    // The high-order bytes repeat the low digit of their partner in `current` (01h with 11h),
    // which makes swapped halves easy to see in a failure.
    const AtaTaskfile previous = Taskfile({0x01, 0x02, 0x03, 0x04, 0x05, 0, 0, 0});
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        AtaTaskfile sent = current;
        sent.Command = c.command;
        std::vector<uint8_t> cdb = CommandPath_ATA_SCSI::BuildAtaPassThrough(sent, previous, c.flags, c.sectorSize);
        // The size is asserted, not just expected, because the following lines index into the
        // vector.
        ASSERT_EQ(c.opcode == 0x85 ? 16u : 12u, cdb.size());
        EXPECT_EQ(c.opcode, cdb[0]);
        EXPECT_EQ(c.byte1, cdb[1]);
        EXPECT_EQ(c.byte2, cdb[2]);
    }

    // The 16-byte form interleaves the two taskfiles from byte 3 on, high-order byte first:
    // Features 01h 11h, Count 02h 22h, then the three LBA pairs. Device, Command and a zero
    // control byte close it. The call also relies on the default sector size, giving 2Eh and not
    // 3Eh.
    std::vector<uint8_t> cdb16 = CommandPath_ATA_SCSI::BuildAtaPassThrough(current, previous, 50);
    EXPECT_EQ((std::vector<uint8_t>{0x85, 0x0D, 0x2E, 0x01, 0x11, 0x02, 0x22, 0x03, 0x33, 0x04, 0x44, 0x05, 0x55,
                                    0x40, 0x25, 0x00}),
              cdb16);
    // The 12-byte form has room for the current taskfile only. None of the 01h to 05h values may
    // appear, and the last two bytes stay zero.
    std::vector<uint8_t> cdb12 = CommandPath_ATA_SCSI::BuildAtaPassThrough(current, previous, 18);
    EXPECT_EQ((std::vector<uint8_t>{0xA1, 0x0C, 0x2E, 0x11, 0x22, 0x33, 0x44, 0x55, 0x40, 0x25, 0x00, 0x00}), cdb12);

    // LBA 1234_5678_9ABCh: 47:40 is 12h at byte 11.
    AtaTaskfile cur = Taskfile({0, 1, 0xBC, 0x9A, 0x78, 0x40, 0x25});
    AtaTaskfile prev = Taskfile({0, 0, 0x56, 0x34, 0x12});
    EXPECT_EQ(0x12, CommandPath_ATA_SCSI::BuildAtaPassThrough(cur, prev, 50)[11]);
}

TEST(AtaPassThroughTest, DeclaresTheBytesTheDeviceMoves)
{
    struct Case
    {
        const char* name;
        uint8_t count, countHigh, flags;
        // The expected product of blocks and block size. Zero is a valid answer and means that no
        // data phase is declared.
        uint32_t bytes;
        uint8_t command = 0;
        uint8_t lbaLow = 0;
        uint8_t features = 0, featuresHigh = 0;
        uint32_t sectorSize = 512;
    };
    // How many blocks a command moves depends on opcode and flags. Count 0 wraps to 256 sectors in
    // 28 bits (131072 bytes at 512 each) and to 65536 in 48 bits. Queued commands read Features in
    // place of Count, because Count carries the tag: 08h there is tag 1, not 8 sectors. Microcode
    // and trusted commands put LbaLow above Count, so 01h and 2Ch make 012Ch = 300 blocks, and for
    // microcode a zero in both really is no blocks, without the wrap.
    const Case cases[] = {
        {"one sector", 1, 0, ProtocolFlags::DataIn, 512},
        {"Count 0 is 256 sectors", 0, 0, ProtocolFlags::DataIn, 256 * 512},
        {"Count 0 with 48 bits is 65536 sectors", 0, 0, ProtocolFlags::DataIn | ProtocolFlags::Lba48, 65536u * 512u},
        {"high count byte counts with 48 bits", 0, 1, ProtocolFlags::DataOut | ProtocolFlags::Lba48, 256 * 512},
        {"high count byte is ignored for 28 bits", 2, 1, ProtocolFlags::DataOut, 2 * 512},
        {"non-data moves nothing", 0, 0, ProtocolFlags::NonData, 0},
        {"non-data wins over data-in", 1, 0, ProtocolFlags::NonData | ProtocolFlags::DataIn, 0},
        // Media commands move logical sectors, everything else 512-byte blocks.
        {"READ DMA EXT of 8 sectors on a 4K drive", 8, 0, 50, 8 * 4096, 0x25, 0, 0, 0, 4096},
        {"WRITE DMA EXT of 1234h sectors", 0x34, 0x12, 52, 0x1234u * 4096u, 0x35, 0, 0, 0, 4096},
        {"28-bit READ SECTORS Count 0 on a 4K drive", 0, 0, 2, 256 * 4096, 0x20, 0, 0, 0, 4096},
        {"IDENTIFY on a 4K drive", 1, 0, 2, 512, 0xEC, 0, 0, 0, 4096},
        {"READ LOG EXT of 256 pages on a 4K drive", 0, 1, 34, 256 * 512, 0x2F, 0, 0, 0, 4096},
        {"SMART READ LOG on a 4K drive", 2, 0, 2, 2 * 512, 0xB0, 0, 0xD5, 0, 4096},
        // The queued commands count in Features.
        {"READ FPDMA QUEUED of 16 sectors, tag 1", 0x08, 0, 50, 16 * 4096, 0x60, 0, 0x10, 0, 4096},
        {"WRITE FPDMA QUEUED Features 0 is 65536 sectors", 0x08, 0, 52, 65536u * 512u, 0x61},
        // DOWNLOAD MICROCODE and TRUSTED count LBA 7:0 over Count 7:0, 512-byte blocks.
        {"DOWNLOAD MICROCODE of 300 blocks", 0x2C, 0, 4, 300 * 512, 0x92, 0x01, 0x03, 0, 4096},
        {"DOWNLOAD MICROCODE of 256 blocks", 0, 0, 20, 256 * 512, 0x93, 0x01},
        {"DOWNLOAD MICROCODE Count 0 is no blocks", 0, 0, 4, 0, 0x92},
        {"TRUSTED RECEIVE of 512 blocks", 0, 0, 2, 512 * 512, 0x5C, 0x02},
        {"TRUSTED SEND of 3 blocks", 3, 0, 4, 3 * 512, 0x5E},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        AtaTaskfile cur = Taskfile({c.features, c.count, c.lbaLow, 0, 0, 0, c.command});
        AtaTaskfile prev = Taskfile({c.featuresHigh, c.countHigh});
        // Rows with 512-byte sectors also go through the call without a sector size, which pins
        // the default argument to 512.
        if (c.sectorSize == 512)
        {
            EXPECT_EQ(c.bytes, CommandPath_ATA_SCSI::DeclaredTransferBytes(cur, prev, c.flags));
        }
        EXPECT_EQ(c.bytes, CommandPath_ATA_SCSI::DeclaredTransferBytes(cur, prev, c.flags, c.sectorSize));
    }
}

// Fills with zeros up to `size`, to bring a short list up to the 18 bytes of ordinary fixed-format
// sense. A list longer than `size` would be cut.
std::vector<uint8_t> Padded(std::vector<uint8_t> bytes, size_t size)
{
    bytes.resize(size, 0);
    return bytes;
}

TEST(AtaStatusReturnTest, ReadsTheRegistersFromEverySenseForm)
{
    // The fill values EEh and DDh do not occur in the expected register values that come from the
    // sense data, so a register that was left alone can be told from one that was written.
    const AtaTaskfile sentCurrent = Taskfile({0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE});
    const AtaTaskfile sentPrevious = Taskfile({0xDD, 0xDD, 0xDD, 0xDD, 0xDD, 0xDD, 0xDD, 0xDD});
    struct Case
    {
        const char* name;
        // In the descriptor form byte 7 gives the length of what follows from byte 8. The ATA
        // descriptor is 09h, 0Ch, then the extend flag, the error, high and low bytes of Count and
        // the three LBA registers, and last device and status. It takes 14 bytes, so an additional
        // length of 6 cuts it off even though the buffer holds the rest. Another descriptor in
        // front is stepped over by its own length: 00h 02h AAh BBh moves the search on by 4 bytes.
        std::vector<uint8_t> sense;
        // False has to mean that no registers were taken, in which case both taskfiles must stay
        // exactly as they were sent.
        bool found;
        // When registers are found all eight bytes are replaced, and the last one becomes zero
        // whatever was sent.
        std::vector<uint8_t> current;
        // Changes only for a descriptor whose extend flag is set. Then its first five bytes are
        // written (Features as zero, followed by the high-order bytes) and the last three keep
        // their DDh. The AAh bytes of the 28-bit row must be ignored for the same reason.
        std::vector<uint8_t> previous;
    };
    // Fixed sense comes in two layouts. The SAT one has error, status, device and count in bytes 3
    // to 6 and the LBA in bytes 9 to 11. The older one has error, status, device and count in
    // bytes 8 to 11, while bytes 3 to 6 are zero in these rows. It continues past the sense codes,
    // with LbaLow at byte 17. An additional length of 0Ah ends the data at byte 18, so 99h at byte
    // 17 still counts and the two higher LBA registers read as zero. Neither layout can deliver
    // 48-bit high bytes here, so `previous` stays as sent.
    const Case cases[] = {
        {"descriptor, 28-bit",
         {0x72, 0x01, 0x00, 0x1D, 0, 0, 0, 14, 0x09, 0x0C, 0x00, 0x00, 0xAA, 0x01, 0xAA, 0x02, 0xAA, 0x03, 0xAA, 0x04,
          0x40, 0x50},
         true,
         {0x00, 0x01, 0x02, 0x03, 0x04, 0x40, 0x50, 0x00},
         {0xDD, 0xDD, 0xDD, 0xDD, 0xDD, 0xDD, 0xDD, 0xDD}},
        {"descriptor, 48-bit",
         {0x72, 0x01, 0x00, 0x1D, 0, 0, 0, 14, 0x09, 0x0C, 0x01, 0x04, 0x11, 0x01, 0x12, 0x02, 0x13, 0x03, 0x14, 0x04,
          0xE0, 0x51},
         true,
         {0x04, 0x01, 0x02, 0x03, 0x04, 0xE0, 0x51, 0x00},
         {0x00, 0x11, 0x12, 0x13, 0x14, 0xDD, 0xDD, 0xDD}},
        {"descriptor behind another descriptor",
         {0x72, 0x01, 0x00, 0x1D, 0, 0, 0, 18, 0x00, 0x02, 0xAA, 0xBB, 0x09, 0x0C, 0x00, 0x04, 0, 0x01, 0, 0x02, 0,
          0x03, 0, 0x04, 0xA0, 0x41},
         true,
         {0x04, 0x01, 0x02, 0x03, 0x04, 0xA0, 0x41, 0x00},
         {0xDD, 0xDD, 0xDD, 0xDD, 0xDD, 0xDD, 0xDD, 0xDD}},
        {"descriptor cut short by its additional length",
         {0x72, 0x01, 0x00, 0x1D, 0, 0, 0, 6, 0x09, 0x0C, 0x00, 0x04, 0, 0x01, 0, 0x02, 0, 0x03, 0, 0x04, 0xA0, 0x41},
         false,
         {},
         {}},
        {"descriptor without the ATA descriptor", {0x72, 0x05, 0x24, 0x00, 0, 0, 0, 0}, false, {}, {}},
        {"fixed, SAT layout (6.10 and later)",
         {0x70, 0x00, 0x0B, 0x04, 0x51, 0xA0, 0x00, 0x0A, 0x00, 0x21, 0x22, 0x23, 0x00, 0x00, 0, 0, 0, 0},
         true,
         {0x04, 0x00, 0x21, 0x22, 0x23, 0xA0, 0x51, 0x00},
         {0xDD, 0xDD, 0xDD, 0xDD, 0xDD, 0xDD, 0xDD, 0xDD}},
        {"fixed, SAT layout with VALID bit",
         {0xF0, 0x00, 0x0B, 0x04, 0x51, 0x40, 0x07, 0x0A, 0x80, 0x01, 0x02, 0x03, 0x00, 0x00, 0, 0, 0, 0},
         true,
         {0x04, 0x07, 0x01, 0x02, 0x03, 0x40, 0x51, 0x00},
         {0xDD, 0xDD, 0xDD, 0xDD, 0xDD, 0xDD, 0xDD, 0xDD}},
        {"fixed, older kernels (aborted NOP on 6.1)",
         {0x70, 0x00, 0x0B, 0x00, 0x00, 0x00, 0x00, 0x0A, 0x04, 0x41, 0xA0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
         true,
         {0x04, 0x00, 0x00, 0x00, 0x00, 0xA0, 0x41, 0x00},
         {0xDD, 0xDD, 0xDD, 0xDD, 0xDD, 0xDD, 0xDD, 0xDD}},
        {"fixed, older kernels, LBA 7:0 inside the length",
         {0x70, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x0A, 0x40, 0x51, 0xE0, 0x01, 0x11, 0x04, 0, 0, 0x00, 0x99},
         true,
         {0x40, 0x01, 0x99, 0x00, 0x00, 0xE0, 0x51, 0x00},
         {0xDD, 0xDD, 0xDD, 0xDD, 0xDD, 0xDD, 0xDD, 0xDD}},
        {"fixed without registers (a command the translation rejected)",
         Padded({0x70, 0x00, 0x05, 0, 0, 0, 0, 0x0A, 0, 0, 0, 0, 0x24}, 18),
         false,
         {},
         {}},
        {"fixed, too short for the older layout", {0x70, 0x00, 0x0B, 0, 0, 0, 0, 0x02, 0x04, 0x41}, false, {}, {}},
        {"no sense", {}, false, {}, {}},
        {"unknown response code", Padded({0x7F, 0, 0x0B, 0x04, 0x51}, 18), false, {}, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        AtaTaskfile current = sentCurrent;
        AtaTaskfile previous = sentPrevious;
        EXPECT_EQ(c.found, CommandPath_ATA_SCSI::ParseAtaStatusReturn(
                               c.sense.data(), static_cast<uint32_t>(c.sense.size()), current, previous));
        EXPECT_EQ(c.found ? c.current : Bytes(sentCurrent), Bytes(current));
        EXPECT_EQ(c.found ? c.previous : Bytes(sentPrevious), Bytes(previous));
    }
}

// A SATA drive behind the fake kernel's libata.
class AtaPathTest : public ::testing::TestWithParam<FakeSatDevice::Kernel>
{
protected:
    // The member order matters. `kernel` is built before `scope_` takes it, and the path is opened
    // in the body, once the scope and the node exist. Destruction runs backwards, so the path goes
    // first, while its kernel and scope are still alive.
    AtaPathTest() : scope_(kernel)
    {
        // The lambda looks up `answer` at the moment a command arrives, so a test may replace it
        // between two SendAta calls. `sat` itself ends with the constructor while the node goes on
        // answering, so what Responder returns must not need it to be alive.
        FakeSatDevice sat(GetParam(), [this](const FakeSatDevice::AtaCommand& command) {
            commands.push_back(command);
            return answer(command);
        });
        kernel.AddScsiNode("/dev/sg0", sat.Responder());
        path = std::make_unique<CommandPath_ATA_SCSI>("/dev/sg0");
    }

    FakeKernel kernel;
    // Holds the commands that got through to the drive, in order. A request that the path refuses
    // or that the node answers by itself does not appear here.
    std::vector<FakeSatDevice::AtaCommand> commands;
    // A drive that aborts everything is the default, which is just what the NOP probe of
    // TestDevice expects from an ATA device.
    std::function<FakeSatDevice::AtaResult(const FakeSatDevice::AtaCommand&)> answer = [](const auto&) {
        return FakeSatDevice::Aborted();
    };

private:
    OsInterface::Scope scope_;

protected:
    std::unique_ptr<CommandPath_ATA_SCSI> path;
};

// The probe sends a single NOP (command 00h) as a non-data command, protocol 3. An ATA drive
// aborts it, but the abort arrives with ATA registers, and that makes it a positive answer. A node
// that rejects the CDB as an invalid opcode (sense 05h, 20h) returns no registers and is therefore
// not ATA.
TEST_P(AtaPathTest, TestDeviceRecognisesAnAtaDeviceByTheAbortedNop)
{
    EXPECT_TRUE(path->TestDevice());
    ASSERT_EQ(1u, commands.size());
    EXPECT_EQ(0x00, commands[0].current.Command);
    EXPECT_EQ(3, commands[0].protocol);
    EXPECT_EQ(SG_DXFER_NONE, kernel.ScsiRequests().back().direction);

    // Linux answering for a SCSI drive (no ATA translation) rejects the pass-through CDB.
    FakeKernel scsi;
    scsi.AddScsiNode("/dev/sg5", [](const ScsiRequest&) { return ScsiReply::Fixed(0x05, 0x20, 0x00); });
    // Hides the fixture's kernel until the end of the test, so `sas` opens its node in `scsi`. It
    // has to come before `sas` is constructed.
    OsInterface::Scope scope(scsi);
    CommandPath_ATA_SCSI sas("/dev/sg5");
    EXPECT_FALSE(sas.TestDevice());
}

// The result follows the status register: 51h has the error bit set and gives 130, while 50h gives
// 0. 71h is 51h plus the device fault bit 20h; the result is still 130, but GetDeviceFault also
// turns true.
TEST_P(AtaPathTest, ReturnsRegistersAndJudgesTheStatus)
{
    struct Case
    {
        const char* name;
        uint8_t status;
        uint8_t error;
        int32_t expected;
        bool fault;
    };
    // The rows share one path and depend on their order. The last one follows a device fault and
    // proves that the fault flag is worked out anew for each command instead of sticking.
    const Case cases[] = {
        {"success", 0x50, 0x00, 0, false},
        {"error", 0x51, 0x04, 130, false},
        {"device fault", 0x71, 0x04, 130, true},
        {"device fault cleared again", 0x50, 0x00, 0, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        answer = [&c](const FakeSatDevice::AtaCommand&) {
            FakeSatDevice::AtaResult result;
            // Count and the LBA values differ from those sent below, so finding them afterwards
            // proves that they came from the drive.
            result.current = Taskfile({c.error, 0x07, 0x11, 0x22, 0x33, 0x40, c.status});
            return result;
        };
        AtaTaskfile current = Taskfile({0x00, 0x01, 0, 0, 0, 0x40, 0xE5});
        AtaTaskfile previous;
        EXPECT_EQ(c.expected, path->SendAta(current, previous, ProtocolFlags::NonData, DataBuffer()));
        EXPECT_EQ(c.status, current.Status());
        EXPECT_EQ(c.error, current.Error());
        EXPECT_EQ(0x07, current.Count);
        EXPECT_EQ(0x11, current.LbaLow);
        EXPECT_EQ(c.fault, path->GetDeviceFault());
        // The response image starts with the current taskfile in bytes 0 to 7 and the previous one
        // in bytes 8 to 15. Error is therefore byte 0 and status byte 6, and the rest up to byte
        // 63 must be zero.
        const uint8_t* image = path->GetLastResponse();
        EXPECT_EQ(c.error, image[0]);
        EXPECT_EQ(c.status, image[6]);
        for (int i = 16; i < 64; ++i)
            ASSERT_EQ(0, image[i]);
        // The command image holds the taskfiles as sent.
        EXPECT_EQ(0xE5, path->GetLastCommand()[6]);
    }
}

TEST_P(AtaPathTest, ExtendedResultsFillThePreviousTaskfile)
{
    answer = [](const FakeSatDevice::AtaCommand&) {
        FakeSatDevice::AtaResult result;
        // Together the two taskfiles spell LBA 3B806DAFh: 80h, 6Dh and AFh are bits 23:0, and 3Bh
        // in the previous LbaLow is bits 31:24. Losing the previous taskfile would quietly shorten
        // the address.
        result.current = Taskfile({0x00, 0x00, 0xAF, 0x6D, 0x80, 0x40, 0x50});
        result.previous = Taskfile({0x00, 0x00, 0x3B, 0x00, 0x00});
        return result;
    };
    AtaTaskfile current = Taskfile({0x00, 0x00, 0, 0, 0, 0x40, 0x78});
    AtaTaskfile previous = Taskfile({0x00, 0x00, 0, 0, 0, 0, 0, 0});
    ASSERT_EQ(0, path->SendAta(current, previous, 40 | ProtocolFlags::RegisterResult, DataBuffer()));
    EXPECT_EQ(0x3B, previous.LbaLow);
    EXPECT_EQ(0xAF, current.LbaLow);
    // Asking for returned registers must not change the protocol, which stays 3, non-data.
    EXPECT_EQ(3, commands.back().protocol);
    // Byte 10 is the previous taskfile's LbaLow: its 8 bytes begin at byte 8, and LbaLow is the
    // third of them.
    EXPECT_EQ(0x3B, path->GetLastResponse()[10]);
    // The text is the image in decimal, joined by "~": AFh is 175, 6Dh 109, 80h 128 and 3Bh 59.
    // Finding it at position 0 means that the text starts with it; what follows is not checked.
    EXPECT_EQ(0u, path->GetLastResponseText().find("0~0~175~109~128~64~80~0~0~0~59~0~0~0~0~0~0"));

    // A 28-bit result leaves the previous taskfile exactly as sent.
    answer = [](const FakeSatDevice::AtaCommand&) { return FakeSatDevice::Completed(); };
    AtaTaskfile cur28 = Taskfile({0, 1, 0, 0, 0, 0x40, 0xE5});
    AtaTaskfile prev28 = Taskfile({9, 8, 7, 6, 5, 4, 3, 2});
    ASSERT_EQ(0, path->SendAta(cur28, prev28, ProtocolFlags::NonData, DataBuffer()));
    EXPECT_EQ((std::vector<uint8_t>{9, 8, 7, 6, 5, 4, 3, 2}), Bytes(prev28));
}

TEST_P(AtaPathTest, TransfersExactlyWhatCountDeclaresAndNeverMoreThanTheBuffer)
{
    answer = [](const FakeSatDevice::AtaCommand& command) {
        return FakeSatDevice::Completed(std::vector<uint8_t>(command.transferLength, 0xA5));
    };
    // IDENTIFY into a 4096-byte buffer (a 4K-sector drive): the transfer is its one sector.
    std::vector<uint8_t> buffer(4096, 0);
    AtaTaskfile current = Taskfile({0, 1, 0, 0, 0, 0x40, 0xEC});
    AtaTaskfile previous;
    ASSERT_EQ(0, path->SendAta(current, previous, ProtocolFlags::DataIn, DataBuffer(buffer)));
    // The length comes from the command, 1 block of 512 bytes, and not from the 4096 bytes on
    // offer. The bytes on either side of position 512 show that the data stopped there.
    EXPECT_EQ(512u, kernel.ScsiRequests().back().transferLength);
    EXPECT_EQ(0xA5, buffer[511]);
    EXPECT_EQ(0x00, buffer[512]);

    struct Case
    {
        const char* name;
        uint8_t count;
        uint8_t flags;
        uint32_t bufferLength;
    };
    // Each row declares more than its buffer holds. Count 2 needs 1024 bytes but gets 512; Count 0
    // means 256 sectors and gets only 4096 bytes; 8 sectors would need 4096 bytes and get 3584.
    const Case refused[] = {
        {"two sectors into one", 2, ProtocolFlags::DataIn, 512},
        {"Count 0 means 256 sectors", 0, ProtocolFlags::DataIn | ProtocolFlags::Dma, 4096},
        {"data-out longer than the buffer", 8, ProtocolFlags::DataOut, 512 * 7},
        {"no buffer at all", 1, ProtocolFlags::DataOut, 0},
    };
    for (const Case& c : refused)
    {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> data(c.bufferLength);
        AtaTaskfile cur = Taskfile({0, c.count, 0, 0, 0, 0x40, 0xC8});
        AtaTaskfile prev;
        // Comparing the ioctl count shows that the refusal comes before anything reaches the
        // kernel. That matters most for data-out, where the drive would otherwise take bytes from
        // beyond the buffer.
        size_t before = kernel.Ioctls().size();
        EXPECT_EQ(141, path->SendAta(cur, prev, c.flags, DataBuffer(data)));
        EXPECT_EQ(before, kernel.Ioctls().size());
    }

    // Wrong block sizes are refused as well.
    uint8_t big[16] = {};
    AtaTaskfile prev;
    // Both register blocks must be exactly 8 bytes. Here the first is 16 and the second correct,
    // so the first size alone is enough for the refusal.
    EXPECT_EQ(141, path->SendOpcode(big, 16, &prev, 8, ProtocolFlags::NonData, DataBuffer()));
}

// The SCSI transfer and the pass-through's length fields follow the blocks the command really
// moves: the drive's logical sectors for media commands, 512-byte blocks for the rest, the full
// 16-bit count of 48-bit and microcode/trusted commands.
TEST_P(AtaPathTest, SizesTheTransferByTheCommandsOwnBlocks)
{
    struct Case
    {
        const char* name;
        AtaTaskfile current;
        AtaTaskfile previous;
        uint8_t flags;
        uint32_t driveSectorSize;
        // The expected transfer as well as the buffer size. SendAta has no parameter for the
        // sector size, so for a media command buffer and count have to agree: 8 sectors in 32768
        // bytes make 4096 each.
        uint32_t bufferLength;
        std::vector<uint8_t> cdbStart; // the leading CDB bytes: opcode, protocol, flags, ...
    };
    // The compared bytes reach as far as the length fields. The 300 microcode blocks appear as 2Ch
    // in Count and 01h in LbaLow with flag byte 23h, whereas 16 blocks fit in Count alone and give
    // 26h. The queued read carries its 16 sectors as 10h in Features and its tag as 08h in Count.
    // A 28-bit write of 256 sectors sends Count 0.
    const Case cases[] = {
        {"4K-sector READ DMA EXT of 8 sectors", Taskfile({0, 8, 0x10, 0, 0, 0x40, 0x25}), AtaTaskfile{}, 50, 4096,
         8 * 4096, {0x85, 0x0D, 0x3E, 0x00, 0x00, 0x00, 0x08}},
        {"4K-sector WRITE SECTORS of 256 sectors", Taskfile({0, 0, 0x10, 0, 0, 0x40, 0x30}), AtaTaskfile{}, 4, 4096,
         256 * 4096, {0xA1, 0x0A, 0x36, 0x00, 0x00}},
        {"READ DMA EXT of 123h sectors: Count 15:8 in byte 5", Taskfile({0, 0x23, 0, 0, 0, 0x40, 0x25}),
         Taskfile({0, 0x01}), 50, 512, 0x123 * 512, {0x85, 0x0D, 0x2E, 0x00, 0x00, 0x01, 0x23}},
        {"IDENTIFY on a 4K drive", Taskfile({0, 1, 0, 0, 0, 0x40, 0xEC}), AtaTaskfile{}, 2, 4096, 512,
         {0xA1, 0x08, 0x2E, 0x00, 0x01}},
        {"READ LOG EXT of 256 pages on a 4K drive", Taskfile({0, 0, 0x04, 0, 0, 0x40, 0x2F}), Taskfile({0, 1}), 34,
         4096, 256 * 512, {0x85, 0x09, 0x2E, 0x00, 0x00, 0x01, 0x00}},
        {"DOWNLOAD MICROCODE of 300 blocks", Taskfile({0x03, 0x2C, 0x01, 0, 0, 0x40, 0x92}), AtaTaskfile{}, 4, 4096,
         300 * 512, {0xA1, 0x0A, 0x23, 0x03, 0x2C, 0x01}},
        {"DOWNLOAD MICROCODE DMA of 16 blocks", Taskfile({0x03, 0x10, 0x00, 0, 0, 0x40, 0x93}), AtaTaskfile{}, 20,
         512, 16 * 512, {0xA1, 0x0C, 0x26, 0x03, 0x10, 0x00}},
        {"TRUSTED RECEIVE of 256 blocks", Taskfile({0x01, 0x00, 0x01, 0, 0, 0x40, 0x5C}), AtaTaskfile{}, 2, 512,
         256 * 512, {0xA1, 0x08, 0x2B, 0x01, 0x00, 0x01}},
        {"4K-sector READ FPDMA QUEUED of 16 sectors, tag 1", Taskfile({0x10, 0x08, 0, 0, 0, 0x40, 0x60}),
         AtaTaskfile{}, 50, 4096, 16 * 4096, {0x85, 0x0D, 0x3D, 0x00, 0x10, 0x00, 0x08}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        FakeKernel drive;
        FakeSatDevice sat(GetParam(), [](const FakeSatDevice::AtaCommand& command) {
            return FakeSatDevice::Completed(std::vector<uint8_t>(command.transferLength, 0x5A));
        });
        // Only the fake drive is told its sector size. The path under test has to reach the same
        // figure from the call alone.
        sat.SetLogicalSectorSize(c.driveSectorSize);
        drive.AddScsiNode("/dev/sg4", sat.Responder());
        OsInterface::Scope scope(drive);
        CommandPath_ATA_SCSI ata("/dev/sg4");

        std::vector<uint8_t> buffer(c.bufferLength, 0);
        AtaTaskfile current = c.current;
        AtaTaskfile previous = c.previous;
        EXPECT_EQ(0, ata.SendAta(current, previous, c.flags, DataBuffer(buffer)));
        // Exactly one request means that the path did not send an extra command to ask the drive
        // for its sector size.
        ASSERT_EQ(1u, drive.ScsiRequests().size());
        const ScsiRequest& sent = drive.ScsiRequests().back();
        EXPECT_EQ(c.bufferLength, sent.transferLength);
        // Guards the range built on the next line, which would run past the end of a shorter CDB.
        ASSERT_GE(sent.cdb.size(), c.cdbStart.size());
        EXPECT_EQ(c.cdbStart, std::vector<uint8_t>(sent.cdb.begin(), sent.cdb.begin() + c.cdbStart.size()));
        if ((c.flags & ProtocolFlags::DataOut) == 0)
        {
            // The drive filled as many bytes as it was asked for, so a 5Ah in the last position
            // shows that the whole buffer was covered.
            EXPECT_EQ(0x5A, buffer.back());
        }
    }
}

TEST_P(AtaPathTest, RefusesATransferTheCommandCannotStateExactly)
{
    struct Case
    {
        const char* name;
        AtaTaskfile current;
        AtaTaskfile previous;
        uint8_t flags;
        uint32_t bufferLength;
    };
    // For media commands the buffer must divide into whole sectors of a plausible size: 4096 bytes
    // over 3 sectors does not divide, and 1026 over 2 gives 513. The other rows fall short of
    // their count: 0101h sectors need 257 times 512 bytes but get 256 times, and 300 microcode
    // blocks get room for 299. A data phase of zero blocks is refused too, although its buffer is
    // large, since the command would move nothing.
    const Case cases[] = {
        {"media buffer of no whole number of sectors", Taskfile({0, 3, 0, 0, 0, 0x40, 0x25}), AtaTaskfile{}, 50,
         4096},
        {"media buffer of odd-sized sectors", Taskfile({0, 2, 0, 0, 0, 0x40, 0xC8}), AtaTaskfile{}, 18, 1026},
        {"28-bit Count 0 into fewer than 256 sectors", Taskfile({0, 0, 0, 0, 0, 0x40, 0x20}), AtaTaskfile{}, 2,
         255 * 512},
        {"48-bit Count 15:8 beyond the buffer", Taskfile({0, 0x01, 0, 0, 0, 0x40, 0x35}), Taskfile({0, 0x01}), 52,
         256 * 512},
        {"microcode of 300 blocks into 299", Taskfile({0x03, 0x2C, 0x01, 0, 0, 0x40, 0x92}), AtaTaskfile{}, 4,
         299 * 512},
        {"microcode data phase of no blocks", Taskfile({0x03, 0x00, 0x00, 0, 0, 0x40, 0x92}), AtaTaskfile{}, 4,
         128 * 1024},
        {"trusted receive of 512 blocks into 256", Taskfile({0x01, 0x00, 0x02, 0, 0, 0x40, 0x5C}), AtaTaskfile{}, 2,
         256 * 512},
        {"queued read of 65536 sectors (Features 0)", Taskfile({0x00, 0x08, 0, 0, 0, 0x40, 0x60}), AtaTaskfile{}, 50,
         64 * 1024},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> data(c.bufferLength);
        AtaTaskfile cur = c.current;
        AtaTaskfile prev = c.previous;
        size_t before = kernel.Ioctls().size();
        EXPECT_EQ(141, path->SendAta(cur, prev, c.flags, DataBuffer(data)));
        EXPECT_EQ(before, kernel.Ioctls().size());
    }
}

// The command set hands the path its buffer cut to blocks x block size; on a 4K-sector drive the
// media commands then go out in logical sectors and the rest in 512-byte blocks.
TEST_P(AtaPathTest, TheAtaCommandSetReachesA4KDriveExactly)
{
    FakeKernel drive;
    FakeSatDevice sat(GetParam(), [](const FakeSatDevice::AtaCommand& command) {
        return FakeSatDevice::Completed(std::vector<uint8_t>(command.transferLength, 0x5A));
    });
    sat.SetLogicalSectorSize(4096);
    drive.AddScsiNode("/dev/sg4", sat.Responder());
    OsInterface::Scope scope(drive);
    CommandPath_ATA_SCSI ata("/dev/sg4");
    AttributeCollection attributes;
    QuillonTest::SetSectorSize(attributes, 4096);
    // The set takes the sector size from the attributes and sends through `ata`, so both have to
    // outlive it. They are declared first for that reason.
    CommandSet_ATA set(&attributes, &ata);

    struct Case
    {
        const char* name;
        std::function<int32_t(DataBuffer)> call;
        uint32_t bytes;
        // Byte 2 of the CDB. It tells the two block sizes apart: 3Eh and 36h carry T_TYPE for
        // 4096-byte sectors, while 2Eh and 23h do not.
        uint8_t flagByte;
    };
    const Case cases[] = {
        {"READ DMA EXT of 8 sectors", [&](DataBuffer d) { return set.ataReadDmaExt(d, 0x1000, 8); }, 8 * 4096, 0x3E},
        {"WRITE DMA of 2 sectors", [&](DataBuffer d) { return set.ataWriteDma(d, 0x10, 2); }, 2 * 4096, 0x36},
        {"IDENTIFY DEVICE", [&](DataBuffer d) { return set.ataIdentifyDevice(d); }, 512, 0x2E},
        {"DOWNLOAD MICROCODE of 300 blocks",
         [&](DataBuffer d) { return set.ataDownloadMicrocode(d, 0x03, 300, 0); }, 300 * 512, 0x23},
        {"TRUSTED RECEIVE of 2 blocks", [&](DataBuffer d) { return set.ataTrustedReceive(d, 0x01, 0x0001, 2); },
         2 * 512, 0x2E},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The buffer is deliberately 8192 bytes too large. If the set passed it on whole, the
        // 8-sector read would offer 40960 bytes, or 5120 per sector, in place of 32768.
        std::vector<uint8_t> buffer(c.bytes + 8192, 0);
        EXPECT_EQ(0, c.call(DataBuffer(buffer)));
        const ScsiRequest& sent = drive.ScsiRequests().back();
        EXPECT_EQ(c.bytes, sent.transferLength);
        ASSERT_GE(sent.cdb.size(), 3u);
        EXPECT_EQ(c.flagByte, sent.cdb[2]);
    }
}

TEST_P(AtaPathTest, FailuresOfTheLayersBelowPassThroughUnchanged)
{
    struct Case
    {
        const char* name;
        ScsiReply reply;
        int32_t expected;
    };
    ScsiReply good; // GOOD and no sense although CK_COND asked for the registers
    // The codes separate the layers. A refused ioctl comes back as the negative errno, and a SCSI
    // or transport failure without registers as 131. If the exchange itself went through but
    // brought no ATA registers, the result is 137, whether there was no sense at all or descriptor
    // sense with nothing in it.
    const Case cases[] = {
        {"ioctl refused", ScsiReply::Errno(EIO), -EIO},
        {"translation rejected the CDB", ScsiReply::Fixed(0x05, 0x24, 0x00), 131},
        {"transport timed out", ScsiReply::HostStatus(FakeKernel::DidTimeOut), 131},
        {"no registers came back", good, 137},
        {"descriptor sense without the ATA descriptor", ScsiReply::Descriptor(0x01, 0x00, 0x1D), 137},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        FakeKernel bare;
        ScsiReply reply = c.reply;
        bare.AddScsiNode("/dev/sg3", [reply](const ScsiRequest&) { return reply; });
        OsInterface::Scope scope(bare);
        CommandPath_ATA_SCSI ata("/dev/sg3");
        AtaTaskfile current = Taskfile({0, 1, 0, 0, 0, 0x40, 0xE5});
        AtaTaskfile previous;
        EXPECT_EQ(c.expected, ata.SendAta(current, previous, ProtocolFlags::NonData, DataBuffer()));
        // The taskfiles stay as sent, and the images say so.
        EXPECT_EQ(0xE5, current.Command);
        // With no registers to show, the response image repeats the taskfile that was sent. Byte 6
        // is then the command E5h and must not be read as a status.
        EXPECT_EQ(0xE5, ata.GetLastResponse()[6]);
        EXPECT_EQ(0xE5, ata.GetLastCommand()[6]);
        EXPECT_FALSE(ata.GetDeviceFault());
    }
}

// Error 40h comes back as 131, where the aborted commands above give 130. The registers must still
// be written back, because they tell the caller what went wrong and where.
TEST_P(AtaPathTest, AMediumErrorStillReturnsItsRegisters)
{
    answer = [](const FakeSatDevice::AtaCommand&) {
        FakeSatDevice::AtaResult result;
        result.current = Taskfile({0x40, 0x00, 0x10, 0x00, 0x00, 0xE0, 0x51});
        return result;
    };
    std::vector<uint8_t> data(512);
    AtaTaskfile current = Taskfile({0, 1, 0x10, 0, 0, 0xE0, 0xC8});
    AtaTaskfile previous;
    EXPECT_EQ(131, path->SendAta(current, previous, 18, DataBuffer(data)));
    EXPECT_EQ(0x51, current.Status());
    EXPECT_EQ(0x40, current.Error());
}

TEST_P(AtaPathTest, APassThroughMetByAUnitAttentionGoesOutOnceMore)
{
    // IDENTIFY DEVICE behind a translation layer that first reports a unit attention of its bus.
    std::vector<uint8_t> identify(512);
    // The pattern 0 to 255, twice over, makes misplaced or missing data visible, which a constant
    // fill would not.
    for (size_t i = 0; i < identify.size(); ++i)
        identify[i] = static_cast<uint8_t>(i);
    answer = [&identify](const FakeSatDevice::AtaCommand&) { return FakeSatDevice::Completed(identify); };
    FakeSatDevice sat(GetParam(), [this](const FakeSatDevice::AtaCommand& command) {
        commands.push_back(command);
        return answer(command);
    });
    struct Case
    {
        const char* name;
        std::vector<ScsiReply> before; // what the node answers before the device gets the command
        int32_t expected;
        size_t sends;
        // Lower than `sends` when the node answers by itself: a send that meets a unit attention
        // is not carried out by the drive. That is why a retry cannot run a command twice here.
        size_t reachedDevice;
        bool retried;
    };
    // Only sense key 06h with 3Fh/0Eh leads to a second send, in fixed and in descriptor form
    // alike. Other unit attentions, such as 29h/00h after a reset, are returned to the caller as
    // 131. There is one retry at most: a second 3Fh/0Eh also ends in 131, after two sends and with
    // nothing having reached the drive.
    const Case cases[] = {
        {"power on or reset stands", {ScsiReply::Fixed(0x06, 0x29, 0x00)}, 131, 1, 0, false},
        {"microcode changed stands", {ScsiReply::Descriptor(0x06, 0x3F, 0x01)}, 131, 1, 0, false},
        {"reported LUNs changed", {ScsiReply::Descriptor(0x06, 0x3F, 0x0E)}, 0, 2, 1, true},
        {"a second unit attention stands", {ScsiReply::Fixed(0x06, 0x3F, 0x0E), ScsiReply::Fixed(0x06, 0x3F, 0x0E)},
         131, 2, 0, true},
        {"illegal request is not retried", {ScsiReply::Fixed(0x05, 0x24, 0x00)}, 131, 1, 0, false},
        {"medium error is not retried", {ScsiReply::Fixed(0x03, 0x11, 0x00)}, 131, 1, 0, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        FakeKernel bus;
        size_t next = 0;
        bus.AddScsiNode("/dev/sg4", [&](const ScsiRequest& request) {
            // Uses up the prepared replies first and then hands over to the drive. `next` belongs
            // to this round, so each row starts again with its own first reply.
            return next < c.before.size() ? c.before[next++] : sat(request);
        });
        OsInterface::Scope scope(bus);
        CommandPath_ATA_SCSI ata("/dev/sg4");
        commands.clear();
        // Created after the path is open, so that what is collected below belongs to SendAta.
        PathTestLog log;

        std::vector<uint8_t> data(512, 0xEE);
        AtaTaskfile current = Taskfile({0, 1, 0, 0, 0, 0xA0, 0xEC});
        AtaTaskfile previous;
        EXPECT_EQ(c.expected, ata.SendAta(current, previous, ProtocolFlags::DataIn, DataBuffer(data)));
        ASSERT_EQ(c.sends, bus.ScsiRequests().size());
        EXPECT_EQ(c.reachedDevice, commands.size());
        // The second send must be the same command byte for byte. For rows with a single send this
        // compares the request with itself.
        EXPECT_EQ(bus.ScsiRequests().front().cdb, bus.ScsiRequests().back().cdb);
        EXPECT_EQ(0xEC, ata.GetLastCommand()[6]); // the taskfile as sent

        std::vector<std::string> seen;
        // Reduces the log to its order of events. LogCommand records are cut at the first colon,
        // leaving "Sent" or "Received", and info messages are kept whole; other records are passed
        // over.
        for (const LogRecord& record : log.records)
        {
            if (record.functionName == "LogCommand")
                seen.push_back(record.message.substr(0, record.message.find(':')));
            else if (record.levelText == Logger::LevelText(LogInfo))
                seen.push_back(record.message);
        }
        std::vector<std::string> expected;
        if (c.retried)
        {
            // The codes as the replies above carry them (only the bus's 3Fh/0Eh is resent),
            // written out rather than decoded.
            expected = {"Sent", "Received",
                        "ATA command ECh met a unit attention (sense key 06h, additional sense 3Fh/0Eh); "
                        "sending it once more"};
        }
        // The final exchange, which is there with or without a retry. The notice has to stand
        // between the two pairs, after the first answer and before the second send.
        expected.push_back("Sent");
        expected.push_back("Received");
        EXPECT_EQ(expected, seen) << log.All();
        if (c.expected == 0)
        {
            // The retry's answer: its data and its registers.
            EXPECT_EQ(identify, data);
            EXPECT_EQ(0x50, current.Status());
            EXPECT_EQ(0x50, ata.GetLastResponse()[6]);
        }
        else
        {
            // Command and status share byte 6, so finding ECh there shows that no status was
            // written over it.
            EXPECT_EQ(0xEC, current.Command);
        }
    }
}

// The ATA path judges the command inside its pass-through: a read goes out again after a unit
// attention of the bus, a command that changes the drive never does, nor anything met by
// deferred sense.
TEST_P(AtaPathTest, OnlyAnAtaReadMetByAUnitAttentionOfTheBusGoesOutAgain)
{
    FakeSatDevice sat(GetParam(), [this](const FakeSatDevice::AtaCommand& command) {
        commands.push_back(command);
        return FakeSatDevice::Completed(std::vector<uint8_t>(512, 0x22));
    });
    ScsiReply deferred = ScsiReply::Fixed(0x06, 0x3F, 0x0E);
    // Response code 71h marks deferred sense, which concerns an earlier command. The key and codes
    // are the same as in `bus`, so this byte alone must be what prevents the retry.
    deferred.sense[0] = 0x71;
    struct Case
    {
        const char* name;
        AtaTaskfile current;
        uint8_t flags;
        ScsiReply first;
        bool again;
    };
    const ScsiReply bus = ScsiReply::Fixed(0x06, 0x3F, 0x0E);
    const uint8_t in = ProtocolFlags::DataIn, out = ProtocolFlags::DataOut, nonData = ProtocolFlags::NonData;
    const uint8_t lba48 = ProtocolFlags::Lba48, dma = ProtocolFlags::Dma;
    // The status read and the erasing sanitize commands go out with the same flags, so flags
    // cannot tell them apart.
    const uint8_t sanitizeFlags = static_cast<uint8_t>(nonData | lba48 | ProtocolFlags::RegisterResult);
    // The opcode does not settle it either. B4h is a harmless status read with Features 0 and
    // Count 0, but clears a failed sanitize with Count 1 and starts an erase with Features 12h.
    // B0h reads with Features D0h and writes a log with D6h. A new row for such an opcode
    // therefore needs its real Features and Count values.
    const Case cases[] = {
        {"IDENTIFY DEVICE", Taskfile({0, 1, 0, 0, 0, 0xA0, 0xEC}), in, bus, true},
        {"SMART READ DATA", Taskfile({0xD0, 1, 0, 0x4F, 0xC2, 0xA0, 0xB0}), in, bus, true},
        {"READ LOG EXT", Taskfile({0, 1, 0x30, 0, 0, 0xA0, 0x2F}), static_cast<uint8_t>(in | lba48), bus, true},
        {"CHECK POWER MODE", Taskfile({0, 0, 0, 0, 0, 0xA0, 0xE5}), nonData, bus, true},
        // A running sanitize is polled with its status read: a bus event must not end the poll.
        {"SANITIZE STATUS EXT", Taskfile({0, 0, 0, 0, 0, 0x40, 0xB4}), sanitizeFlags, bus, true},
        {"SANITIZE STATUS EXT clearing a failed sanitize", Taskfile({0, 0x01, 0, 0, 0, 0x40, 0xB4}), sanitizeFlags,
         bus, false},
        {"SANITIZE STATUS EXT met by a reset", Taskfile({0, 0, 0, 0, 0, 0x40, 0xB4}), sanitizeFlags,
         ScsiReply::Fixed(0x06, 0x29, 0x00), false},
        {"SANITIZE BLOCK ERASE EXT", Taskfile({0x12, 0, 0x72, 0x45, 0x6B, 0x40, 0xB4}), sanitizeFlags, bus, false},
        {"SANITIZE CRYPTO SCRAMBLE EXT", Taskfile({0x11, 0, 0x70, 0x79, 0x72, 0x40, 0xB4}), sanitizeFlags, bus,
         false},
        {"IDENTIFY DEVICE met by deferred sense", Taskfile({0, 1, 0, 0, 0, 0xA0, 0xEC}), in, deferred, false},
        {"IDENTIFY DEVICE met by a reset", Taskfile({0, 1, 0, 0, 0, 0xA0, 0xEC}), in,
         ScsiReply::Fixed(0x06, 0x29, 0x00), false},
        {"SECURITY ERASE UNIT", Taskfile({0, 1, 0, 0, 0, 0xA0, 0xF4}), out, bus, false},
        {"DOWNLOAD MICROCODE", Taskfile({0x07, 1, 0, 0, 0, 0xA0, 0x92}), out, bus, false},
        {"SMART WRITE LOG", Taskfile({0xD6, 1, 0xE0, 0x4F, 0xC2, 0xA0, 0xB0}), out, bus, false},
        {"WRITE LOG EXT", Taskfile({0, 1, 0xE0, 0, 0, 0xA0, 0x3F}), static_cast<uint8_t>(out | lba48), bus, false},
        {"DATA SET MANAGEMENT", Taskfile({0x01, 1, 0, 0, 0, 0xA0, 0x06}), static_cast<uint8_t>(out | lba48 | dma),
         bus, false},
        {"SET MAX ADDRESS", Taskfile({0, 0, 0, 0, 0, 0xE0, 0xF9}), nonData, bus, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        FakeKernel node;
        size_t sent = 0;
        // Only the first request gets the prepared reply. From the second on the drive answers, so
        // a wrongly repeated command would succeed and show up in `commands`.
        node.AddScsiNode("/dev/sg4", [&](const ScsiRequest& request) { return sent++ == 0 ? c.first : sat(request); });
        OsInterface::Scope scope(node);
        CommandPath_ATA_SCSI ata("/dev/sg4");
        commands.clear();
        PathTestLog log;

        // Non-data commands get an empty buffer and the others one 512-byte block, matching the
        // Count of 1 in their rows.
        std::vector<uint8_t> data(c.flags & nonData ? 0 : 512, 0);
        AtaTaskfile current = c.current;
        AtaTaskfile previous;
        const int32_t status = ata.SendAta(current, previous, c.flags, DataBuffer(data));
        EXPECT_EQ(c.again ? 2u : 1u, node.ScsiRequests().size());
        // Zero for the commands that change the drive is the point of the test: the unit attention
        // kept them from running, and the path must leave it to the caller to send them again.
        EXPECT_EQ(c.again ? 1u : 0u, commands.size()) << "commands that reached the device";
        EXPECT_EQ(c.again ? 0 : 131, status);
        EXPECT_EQ(c.again, log.Contains("sending it once more")) << log.All();
    }
}

// Runs every AtaPathTest case against both kernel flavours. GoogleTest allows only letters, digits
// and underscores in these names, hence 6_10 and not 6.10.
INSTANTIATE_TEST_SUITE_P(Kernels, AtaPathTest,
                         ::testing::Values(FakeSatDevice::Kernel::Legacy, FakeSatDevice::Kernel::Sat),
                         [](const ::testing::TestParamInfo<FakeSatDevice::Kernel>& info) {
                             return info.param == FakeSatDevice::Kernel::Legacy ? std::string("Before6_10")
                                                                                 : std::string("Since6_10");
                         });

TEST(CommandPathDetectTest, GivesSataDrivesTheAtaPathAndScsiDrivesTheScsiPath)
{
    FakeKernel kernel;
    OsInterface::Scope scope(kernel);
    // Both flavours must be recognised, since the aborted NOP brings its registers in a different
    // layout on each. The path of one round is released before the next round registers the node
    // again.
    for (auto flavour : {FakeSatDevice::Kernel::Legacy, FakeSatDevice::Kernel::Sat})
    {
        FakeSatDevice sata(flavour, [](const FakeSatDevice::AtaCommand&) { return FakeSatDevice::Aborted(); });
        kernel.AddScsiNode("/dev/sg0", sata.Responder());
        AttributeCollection attributes;
        attributes.Add(new Attribute(DevAttr::DevicePath, std::string("/dev/sg0")));
        // Detect hands over a raw pointer that the caller has to delete, or null if nothing
        // answers.
        std::unique_ptr<CommandPath> path(CommandPath::Detect(&attributes));
        ASSERT_NE(nullptr, path);
        EXPECT_EQ("ATA", path->GetType());
        EXPECT_EQ("ATA over SCSI", path->GetName());
    }

    // Answers REQUEST SENSE (03h) with 18 zero bytes and rejects other opcodes, including the ATA
    // pass-through. The ATA probe therefore fails and detection has to go on to the SCSI path.
    kernel.AddScsiNode("/dev/sg1", [](const ScsiRequest& request) {
        return request.cdb[0] == 0x03 ? ScsiReply::Good(std::vector<uint8_t>(18)) : ScsiReply::Fixed(0x05, 0x20, 0);
    });
    AttributeCollection scsi;
    scsi.Add(new Attribute(DevAttr::DevicePath, std::string("/dev/sg1")));
    std::unique_ptr<CommandPath> path(CommandPath::Detect(&scsi));
    ASSERT_NE(nullptr, path);
    EXPECT_EQ("SCSI", path->GetType());

    // This node can be opened but fails every command, so neither kind of path may claim it. The
    // one after it does not exist at all, and a null collection must give null as well.
    kernel.AddScsiNode("/dev/sg2", [](const ScsiRequest&) { return ScsiReply::Errno(EIO); });
    AttributeCollection dead;
    dead.Add(new Attribute(DevAttr::DevicePath, std::string("/dev/sg2")));
    EXPECT_EQ(nullptr, CommandPath::Detect(&dead));
    AttributeCollection missing;
    missing.Add(new Attribute(DevAttr::DevicePath, std::string("/dev/sg7")));
    EXPECT_EQ(nullptr, CommandPath::Detect(&missing));
    EXPECT_EQ(nullptr, CommandPath::Detect(nullptr));
    // One descriptor must remain in total. One left behind by the rejected ATA probe of sg1, by
    // the dead node or by the loop would raise the number.
    EXPECT_EQ(0u, kernel.OpenDescriptors() - 1); // only `path` is still open
}

} // namespace
