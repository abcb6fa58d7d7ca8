/*
 * Runs the ATA command builders against a simulated drive and compares the registers, protocol
 * flags and data length that reach it. Most tests are tables: a row holds a lambda that calls one
 * builder, and a loop clears the drive's log, makes the call and inspects what was logged. Rows
 * for refused calls expect an error status and an empty log. The fixture sets 512-byte sectors,
 * and a derived fixture adds attributes under which non-data commands go out as DMA reads. The
 * last tests look at registers, data and errors coming back, and at the pass-through block made
 * from a sent command.
 */
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "CommandSetTestSupport.h"
#include "support/SimAtaDrive.h"
#include "core/Status.h"
#include "devicemanagement/commands/CommandPath_ATA_SCSI.h"
#include "devicemanagement/commands/CommandSet_ATA.h"
#include "devicemanagement/commands/ProtocolFlags.h"

using namespace DeviceManagement;
using namespace QuillonTest;

namespace
{

using Bytes8 = std::array<uint8_t, 8>;
// The expected previous taskfile when no value needs a high byte. That covers 28-bit rows and also
// 48-bit rows with small values, such as LBA 7 with a count of 1.
constexpr Bytes8 Zero{};

// One builder call and what must reach the drive: the current and previous taskfiles as sent
// (Features, Count, LBA low, mid, high, Device, Command, Control), the ProtocolFlags and the
// bytes of the data phase.
struct AtaCase
{
    const char* name;
    // The set and the buffer come in as arguments, so the rows need no captures and one table can
    // run against whichever fixture owns the set.
    std::function<int32_t(CommandSet_ATA&, DataBuffer)> call;
    Bytes8 current;
    Bytes8 previous;
    // A sum of bits: 2 for data in, 4 for data out, 8 for no data, 16 for DMA, 32 on the extended
    // forms and 128 where the resulting registers are asked back. For example 50 = 32 + 16 + 2 is
    // an extended DMA read, and 168 = 128 + 32 + 8 is an extended non-data command that returns
    // its registers.
    uint8_t flags;
    // The length the builder must work out by itself. It is 0 for non-data rows, and 256 blocks
    // where a 28-bit count of 0 is given.
    uint32_t bytes;
};

class AtaBuilders : public ::testing::Test
{
protected:
    void SetUp() override { SetSectorSize(attributes, 512); }

    // Runs one row and compares everything the drive logged. The log is cleared first, so the
    // count of 1 also proves that the builder sent a single command with no retry or helper
    // command beside it.
    void Check(const AtaCase& c)
    {
        drive.ClearCommands();
        // A buffer larger than any case: the builder cuts it to its own transfer.
        std::vector<uint8_t> buffer(c.bytes + 4096, 0);
        EXPECT_EQ(c.call(set, buffer), 0) << c.name;
        // A failed ASSERT leaves only this function. The caller's loop goes on with the next row,
        // and the name tells which one failed.
        ASSERT_EQ(drive.CommandCount(), 1u) << c.name;
        const SimCommand& sent = drive.Last();
        EXPECT_EQ(sent.route, SimRoute::Ata) << c.name;
        EXPECT_EQ(TaskfileBytes(sent.command.data()), c.current) << c.name;
        // The simulated command keeps the previous taskfile in its response bytes, the second of
        // the two blocks handed to the path.
        EXPECT_EQ(TaskfileBytes(sent.response.data()), c.previous) << c.name;
        EXPECT_EQ(sent.protocolFlags, c.flags) << c.name;
        EXPECT_EQ(sent.dataLength, c.bytes) << c.name;
        // The drive reads the registers the way the pass-through does and agrees on the length.
        EXPECT_EQ(sent.expectedLength, c.bytes) << c.name;
    }

    AttributeCollection attributes;
    SimAtaDrive drive;
    // Built after the attributes and the drive, since it holds pointers to both.
    CommandSet_ATA set{&attributes, &drive};
};

using S = CommandSet_ATA;

// Rows differ mainly in how values are spread over the registers. A 28-bit LBA puts its top four
// bits in Device: 0BCDEF12h becomes 12, EF, CD and 40h | 0Bh = 4Bh. A 48-bit LBA splits between
// the taskfiles instead: 123456789ABCh gives BC, 9A, 78 in the current one and 56, 34, 12 in the
// previous one, and Device stays 40h. A 16-bit count splits the same way, so 0102h is 02 and 01,
// or 258 blocks.
TEST_F(AtaBuilders, DataTransferCommands)
{
    // Some commands use the registers differently. The queued read and write carry the block count
    // in Features and the tag, shifted left by three, in Count: tag 5 gives 28h and tag 31 gives
    // F8h. The final true of the queued read raises Device from 40h to C0h. Microcode download
    // splits its block count over Count and LBA low, so 300 = 012Ch gives 2C and 01, and its
    // offset over LBA mid, LBA high and the low bits of Device, so 70000h gives 00, 00 and 47h. A
    // count of zero turns microcode activation and trusted receive into non-data commands.
    const AtaCase cases[] = {
        {"ataReadSectors", [](S& s, DataBuffer d) { return s.ataReadSectors(d, 0x0BCDEF12, 2); },
         {0, 0x02, 0x12, 0xEF, 0xCD, 0x4B, 0x20, 0}, Zero, 2, 1024},
        {"ataReadSectorsExt", [](S& s, DataBuffer d) { return s.ataReadSectorsExt(d, 0x123456789ABC, 0x0102); },
         {0, 0x02, 0xBC, 0x9A, 0x78, 0x40, 0x24, 0}, {0, 0x01, 0x56, 0x34, 0x12, 0, 0, 0}, 34, 258 * 512},
        {"ataReadMultiple count 0 reads 256", [](S& s, DataBuffer d) { return s.ataReadMultiple(d, 5, 0); },
         {0, 0, 0x05, 0, 0, 0x40, 0xC4, 0}, Zero, 2, 256 * 512},
        {"ataReadMultipleExt", [](S& s, DataBuffer d) { return s.ataReadMultipleExt(d, 1, 1); },
         {0, 1, 1, 0, 0, 0x40, 0x29, 0}, Zero, 34, 512},
        {"ataReadDma", [](S& s, DataBuffer d) { return s.ataReadDma(d, 0x0FFFFFFF, 8); },
         {0, 8, 0xFF, 0xFF, 0xFF, 0x4F, 0xC8, 0}, Zero, 18, 4096},
        {"ataReadDma count 0 reads 256", [](S& s, DataBuffer d) { return s.ataReadDma(d, 0, 0); },
         {0, 0, 0, 0, 0, 0x40, 0xC8, 0}, Zero, 18, 256 * 512},
        {"ataReadDmaExt", [](S& s, DataBuffer d) { return s.ataReadDmaExt(d, 0x1000000, 3); },
         {0, 3, 0, 0, 0, 0x40, 0x25, 0}, {0, 0, 0x01, 0, 0, 0, 0, 0}, 50, 1536},
        {"ataVendorReadDma", [](S& s, DataBuffer d) { return s.ataVendorReadDma(d, 0x10, 1); },
         {0x01, 1, 0x10, 0, 0, 0x40, 0x83, 0}, Zero, 18, 512},
        {"ataVendorReadDmaExt", [](S& s, DataBuffer d) { return s.ataVendorReadDmaExt(d, 0x10, 1); },
         {0x01, 1, 0x10, 0, 0, 0x40, 0x82, 0}, Zero, 50, 512},
        {"ataReadFpdmaQueued", [](S& s, DataBuffer d) { return s.ataReadFpdmaQueued(d, 0x100, 8, 5, 1, true); },
         {0x08, 0x28, 0x00, 0x01, 0x00, 0xC0, 0x60, 0}, {0, 0x80, 0, 0, 0, 0, 0, 0}, 50, 4096},
        {"ataWriteSectors", [](S& s, DataBuffer d) { return s.ataWriteSectors(d, 7, 1); },
         {0, 1, 7, 0, 0, 0x40, 0x30, 0}, Zero, 4, 512},
        {"ataWriteSectorsExt", [](S& s, DataBuffer d) { return s.ataWriteSectorsExt(d, 7, 1); },
         {0, 1, 7, 0, 0, 0x40, 0x34, 0}, Zero, 36, 512},
        {"ataWriteMultiple", [](S& s, DataBuffer d) { return s.ataWriteMultiple(d, 7, 2); },
         {0, 2, 7, 0, 0, 0x40, 0xC5, 0}, Zero, 4, 1024},
        {"ataWriteMultipleExt", [](S& s, DataBuffer d) { return s.ataWriteMultipleExt(d, 7, 1); },
         {0, 1, 7, 0, 0, 0x40, 0x39, 0}, Zero, 36, 512},
        {"ataWriteMultipleFuaExt", [](S& s, DataBuffer d) { return s.ataWriteMultipleFuaExt(d, 7, 1); },
         {0, 1, 7, 0, 0, 0x40, 0xCE, 0}, Zero, 36, 512},
        {"ataWriteDma", [](S& s, DataBuffer d) { return s.ataWriteDma(d, 0x01020304, 1); },
         {0, 1, 0x04, 0x03, 0x02, 0x41, 0xCA, 0}, Zero, 20, 512},
        {"ataWriteDmaExt", [](S& s, DataBuffer d) { return s.ataWriteDmaExt(d, 0x0000FF0000000001, 1); },
         {0, 1, 1, 0, 0, 0x40, 0x35, 0}, {0, 0, 0, 0, 0xFF, 0, 0, 0}, 52, 512},
        {"ataWriteDmaExt at the last 48-bit LBA", [](S& s, DataBuffer d) { return s.ataWriteDmaExt(d, 0xFFFFFFFFFFFF, 1); },
         {0, 1, 0xFF, 0xFF, 0xFF, 0x40, 0x35, 0}, {0, 0, 0xFF, 0xFF, 0xFF, 0, 0, 0}, 52, 512},
        {"ataWriteDmaFuaExt", [](S& s, DataBuffer d) { return s.ataWriteDmaFuaExt(d, 7, 1); },
         {0, 1, 7, 0, 0, 0x40, 0x3D, 0}, Zero, 52, 512},
        {"ataWriteFpdmaQueued", [](S& s, DataBuffer d) { return s.ataWriteFpdmaQueued(d, 7, 1, 31, 0, false); },
         {0x01, 0xF8, 7, 0, 0, 0x40, 0x61, 0}, Zero, 52, 512},
        {"ataReadLogExt", [](S& s, DataBuffer d) { return s.ataReadLogExt(d, 0x0104, 1, 0); },
         {0, 1, 0x04, 0x01, 0, 0x40, 0x2F, 0}, Zero, 34, 512},
        {"ataReadLogExt high page and features",
         [](S& s, DataBuffer d) { return s.ataReadLogExt(d, 0x0000020000000330, 2, 0x0102); },
         {0x02, 2, 0x30, 0x03, 0, 0x40, 0x2F, 0}, {0x01, 0, 0, 0, 0x02, 0, 0, 0}, 34, 1024},
        {"ataReadLogDmaExt", [](S& s, DataBuffer d) { return s.ataReadLogDmaExt(d, 0x30, 1, 0); },
         {0, 1, 0x30, 0, 0, 0x40, 0x47, 0}, Zero, 50, 512},
        {"ataWriteLogExt", [](S& s, DataBuffer d) { return s.ataWriteLogExt(d, 0x80, 2); },
         {0, 2, 0x80, 0, 0, 0x40, 0x3F, 0}, Zero, 36, 1024},
        {"ataWriteLogDmaExt", [](S& s, DataBuffer d) { return s.ataWriteLogDmaExt(d, 0x80, 1); },
         {0, 1, 0x80, 0, 0, 0x40, 0x57, 0}, Zero, 52, 512},
        {"ataIdentifyDevice", [](S& s, DataBuffer d) { return s.ataIdentifyDevice(d); },
         {0, 1, 0, 0, 0, 0x40, 0xEC, 0}, Zero, 2, 512},
        {"ataReadBuffer", [](S& s, DataBuffer d) { return s.ataReadBuffer(d); },
         {0, 1, 0, 0, 0, 0x40, 0xE4, 0}, Zero, 2, 512},
        {"ataWriteBuffer", [](S& s, DataBuffer d) { return s.ataWriteBuffer(d); },
         {0, 1, 0, 0, 0, 0x40, 0xE8, 0}, Zero, 4, 512},
        {"ataDownloadMicrocode 300 blocks at 70000h",
         [](S& s, DataBuffer d) { return s.ataDownloadMicrocode(d, 0x03, 300, 0x70000); },
         {0x03, 0x2C, 0x01, 0x00, 0x00, 0x47, 0x92, 0}, Zero, 4, 300 * 512},
        {"ataDownloadMicrocode offset bytes",
         [](S& s, DataBuffer d) { return s.ataDownloadMicrocode(d, 0x0E, 1, 0x1234); },
         {0x0E, 0x01, 0x00, 0x34, 0x12, 0x40, 0x92, 0}, Zero, 4, 512},
        {"ataDownloadMicrocode activate moves no data",
         [](S& s, DataBuffer d) { return s.ataDownloadMicrocode(d, 0x0F, 0, 0); },
         {0x0F, 0, 0, 0, 0, 0x40, 0x92, 0}, Zero, 8, 0},
        {"ataDownloadMicrocodeDma", [](S& s, DataBuffer d) { return s.ataDownloadMicrocodeDma(d, 0x03, 1, 0); },
         {0x03, 1, 0, 0, 0, 0x40, 0x93, 0}, Zero, 20, 512},
        {"ataDcoIdentify", [](S& s, DataBuffer d) { return s.ataDcoIdentify(d); },
         {0xC2, 1, 0, 0, 0, 0x40, 0xB1, 0}, Zero, 2, 512},
        {"ataDcoIdentifyDma", [](S& s, DataBuffer d) { return s.ataDcoIdentifyDma(d); },
         {0xC4, 1, 0, 0, 0, 0x40, 0xB1, 0}, Zero, 18, 512},
        {"ataDcoSet", [](S& s, DataBuffer d) { return s.ataDcoSet(d); },
         {0xC3, 1, 0, 0, 0, 0x40, 0xB1, 0}, Zero, 4, 512},
        {"ataDcoSetDma", [](S& s, DataBuffer d) { return s.ataDcoSetDma(d); },
         {0xC5, 1, 0, 0, 0, 0x40, 0xB1, 0}, Zero, 20, 512},
        {"ataSecuritySetPassword", [](S& s, DataBuffer d) { return s.ataSecuritySetPassword(d); },
         {0, 1, 0, 0, 0, 0x40, 0xF1, 0}, Zero, 4, 512},
        {"ataSecurityUnlock", [](S& s, DataBuffer d) { return s.ataSecurityUnlock(d); },
         {0, 1, 0, 0, 0, 0x40, 0xF2, 0}, Zero, 4, 512},
        {"ataSecurityEraseUnit", [](S& s, DataBuffer d) { return s.ataSecurityEraseUnit(d); },
         {0, 1, 0, 0, 0, 0x40, 0xF4, 0}, Zero, 4, 512},
        {"ataSecurityDisablePassword", [](S& s, DataBuffer d) { return s.ataSecurityDisablePassword(d); },
         {0, 1, 0, 0, 0, 0x40, 0xF6, 0}, Zero, 4, 512},
        {"ataTrustedReceive", [](S& s, DataBuffer d) { return s.ataTrustedReceive(d, 0x01, 0x0102, 2); },
         {0x01, 0x02, 0x00, 0x02, 0x01, 0x40, 0x5C, 0}, Zero, 2, 1024},
        {"ataTrustedReceiveDma", [](S& s, DataBuffer d) { return s.ataTrustedReceiveDma(d, 0xEF, 0, 1); },
         {0xEF, 1, 0, 0, 0, 0x40, 0x5D, 0}, Zero, 18, 512},
        {"ataTrustedSend", [](S& s, DataBuffer d) { return s.ataTrustedSend(d, 0x02, 0x0004, 1); },
         {0x02, 1, 0, 0x04, 0, 0x40, 0x5E, 0}, Zero, 4, 512},
        {"ataTrustedSendDma", [](S& s, DataBuffer d) { return s.ataTrustedSendDma(d, 0x02, 0, 1); },
         {0x02, 1, 0, 0, 0, 0x40, 0x5F, 0}, Zero, 20, 512},
        {"ataTrustedReceive of nothing is non-data", [](S& s, DataBuffer d) { return s.ataTrustedReceive(d, 0, 0, 0); },
         {0, 0, 0, 0, 0, 0x40, 0x5C, 0}, Zero, 8, 0},
        {"ataDataSetManagement", [](S& s, DataBuffer d) { return s.ataDataSetManagement(d, 2); },
         {0x01, 2, 0, 0, 0, 0x40, 0x06, 0}, Zero, 52, 1024},
        {"ataDataSetManagement28", [](S& s, DataBuffer d) { return s.ataDataSetManagement28(d, 1); },
         {0x01, 1, 0, 0, 0, 0x40, 0x84, 0}, Zero, 20, 512},
    };
    for (const AtaCase& c : cases)
        Check(c);
}

// These rows expect flag 8 and a length of 0 even though Check passes a large buffer: the builder
// must ignore the buffer, not size a transfer from it. A nonzero Count is no block count to
// transfer here. READ VERIFY with Count 2 still moves nothing to the host.
TEST_F(AtaBuilders, NonDataCommands)
{
    // The sanitize rows put bits 31:24 of a 32-bit value in the previous LBA low, not in Device as
    // a 28-bit address would. The overwrite pattern DEADBEEFh becomes EF, BE, AD in the current
    // taskfile and DE in the previous one, whose next two bytes are fixed. SET FEATURES does use
    // the 28-bit layout: 01234567h gives 67, 45, 23 and Device 41h. CONFIGURE STREAM splits its
    // 16-bit Features value 0102h into 02 and 01 and leaves Device at 0, without the usual 40h.
    const AtaCase cases[] = {
        {"ataNop", [](S& s, DataBuffer d) { return s.ataNop(d, 0); }, {0, 0, 0, 0, 0, 0x40, 0x00, 0}, Zero, 8, 0},
        {"ataCheckPowerMode", [](S& s, DataBuffer d) { return s.ataCheckPowerMode(d); },
         {0, 1, 0, 0, 0, 0x40, 0xE5, 0}, Zero, 8, 0},
        {"ataStandbyImmediate", [](S& s, DataBuffer d) { return s.ataStandbyImmediate(d); },
         {0, 1, 0, 0, 0, 0x40, 0xE0, 0}, Zero, 8, 0},
        {"ataStandby", [](S& s, DataBuffer d) { return s.ataStandby(d, 0x10); },
         {0, 0x10, 0, 0, 0, 0x40, 0xE2, 0}, Zero, 8, 0},
        {"ataIdleImmediate", [](S& s, DataBuffer d) { return s.ataIdleImmediate(d, 0x44); },
         {0x44, 0, 0, 0, 0, 0x40, 0xE1, 0}, Zero, 8, 0},
        {"ataIdle", [](S& s, DataBuffer d) { return s.ataIdle(d, 0x20); },
         {0, 0x20, 0, 0, 0, 0x40, 0xE3, 0}, Zero, 8, 0},
        {"ataSleep", [](S& s, DataBuffer d) { return s.ataSleep(d); }, {0, 1, 0, 0, 0, 0x40, 0xE6, 0}, Zero, 8, 0},
        {"ataFlushCache", [](S& s, DataBuffer d) { return s.ataFlushCache(d); },
         {0, 1, 0, 0, 0, 0x40, 0xE7, 0}, Zero, 8, 0},
        {"ataFlushCacheExt", [](S& s, DataBuffer d) { return s.ataFlushCacheExt(d); },
         {0, 1, 0, 0, 0, 0x40, 0xEA, 0}, Zero, 40, 0},
        {"ataSetFeatures", [](S& s, DataBuffer d) { return s.ataSetFeatures(d, 0x02, 0x03, 0x01234567); },
         {0x02, 0x03, 0x67, 0x45, 0x23, 0x41, 0xEF, 0}, Zero, 8, 0},
        {"ataSetMultipleMode", [](S& s, DataBuffer d) { return s.ataSetMultipleMode(d, 16); },
         {0, 0x10, 0, 0, 0, 0x40, 0xC6, 0}, Zero, 8, 0},
        {"ataSeek", [](S& s, DataBuffer d) { return s.ataSeek(d, 0x0ABCDEF0); },
         {0, 0, 0xF0, 0xDE, 0xBC, 0x4A, 0x70, 0}, Zero, 8, 0},
        {"ataRecalibrate", [](S& s, DataBuffer d) { return s.ataRecalibrate(d); },
         {0, 0, 0, 0, 0, 0x40, 0x10, 0}, Zero, 8, 0},
        {"ataExecuteDeviceDiagnostic", [](S& s, DataBuffer d) { return s.ataExecuteDeviceDiagnostic(d); },
         {0, 0, 0, 0, 0, 0x40, 0x90, 0}, Zero, 8, 0},
        {"ataReadVerifySectors", [](S& s, DataBuffer d) { return s.ataReadVerifySectors(d, 1, 2); },
         {0, 2, 1, 0, 0, 0x40, 0x40, 0}, Zero, 8, 0},
        {"ataReadVerifySectorsExt", [](S& s, DataBuffer d) { return s.ataReadVerifySectorsExt(d, 1, 2); },
         {0, 2, 1, 0, 0, 0x40, 0x42, 0}, Zero, 40, 0},
        {"ataWriteUncorrectableExt", [](S& s, DataBuffer d) { return s.ataWriteUncorrectableExt(d, 0x55, 1, 0x10); },
         {0x55, 1, 0x10, 0, 0, 0x40, 0x45, 0}, Zero, 40, 0},
        {"ataReadNativeMaxAddress", [](S& s, DataBuffer d) { return s.ataReadNativeMaxAddress(d); },
         {0, 0, 0, 0, 0, 0x40, 0xF8, 0}, Zero, 8, 0},
        {"ataReadNativeMaxAddressExt", [](S& s, DataBuffer d) { return s.ataReadNativeMaxAddressExt(d); },
         {0, 0, 0, 0, 0, 0x40, 0x27, 0}, Zero, 40, 0},
        {"ataSetMaxAddress 0FFFFFFFh", [](S& s, DataBuffer d) { return s.ataSetMaxAddress(d, 1, 0x0FFFFFFF); },
         {0, 1, 0xFF, 0xFF, 0xFF, 0x4F, 0xF9, 0}, Zero, 8, 0},
        {"ataSetMaxAddressExt", [](S& s, DataBuffer d) { return s.ataSetMaxAddressExt(d, 1, 0x123456789ABC); },
         {0, 1, 0xBC, 0x9A, 0x78, 0x40, 0x37, 0}, {0, 0, 0x56, 0x34, 0x12, 0, 0, 0}, 40, 0},
        {"ataGetNativeMaxAddress", [](S& s, DataBuffer d) { return s.ataGetNativeMaxAddress(d); },
         {0x00, 0, 0, 0, 0, 0x40, 0x78, 0}, Zero, 40, 0},
        {"ataSetAccessibleMaxAddress", [](S& s, DataBuffer d) { return s.ataSetAccessibleMaxAddress(d, 0x123456789ABC); },
         {0x01, 0, 0xBC, 0x9A, 0x78, 0x40, 0x78, 0}, {0, 0, 0x56, 0x34, 0x12, 0, 0, 0}, 40, 0},
        {"ataFreezeAccessibleMaxAddress", [](S& s, DataBuffer d) { return s.ataFreezeAccessibleMaxAddress(d); },
         {0x02, 0, 0, 0, 0, 0x40, 0x78, 0}, Zero, 8, 0},
        {"ataSetDateTimeExt", [](S& s, DataBuffer d) { return s.ataSetDateTimeExt(d, 0x010203040506); },
         {0, 0, 0x06, 0x05, 0x04, 0x40, 0x77, 0}, {0, 0, 0x03, 0x02, 0x01, 0, 0, 0}, 40, 0},
        {"ataConfigureStream keeps Features 15:8", [](S& s, DataBuffer d) { return s.ataConfigureStream(d, 0x0102, 3); },
         {0x02, 0x03, 0, 0, 0, 0x00, 0x51, 0}, {0x01, 0, 0, 0, 0, 0, 0, 0}, 40, 0},
        {"ataCfaRequestExtendedErrorCode", [](S& s, DataBuffer d) { return s.ataCfaRequestExtendedErrorCode(d); },
         {0, 0, 0, 0, 0, 0x00, 0x03, 0}, Zero, 8, 0},
        {"ataCfaEraseSectors", [](S& s, DataBuffer d) { return s.ataCfaEraseSectors(d, 0x100, 4); },
         {0, 4, 0, 0x01, 0, 0x40, 0xC0, 0}, Zero, 8, 0},
        {"ataRequestSenseDataExt", [](S& s, DataBuffer d) { return s.ataRequestSenseDataExt(d); },
         {0, 0, 0, 0, 0, 0x40, 0x0B, 0}, Zero, 168, 0},
        {"ataSecurityFreezeLock", [](S& s, DataBuffer d) { return s.ataSecurityFreezeLock(d); },
         {0, 0, 0, 0, 0, 0x40, 0xF5, 0}, Zero, 8, 0},
        {"ataSecurityErasePrepare", [](S& s, DataBuffer d) { return s.ataSecurityErasePrepare(d); },
         {0, 0, 0, 0, 0, 0x40, 0xF3, 0}, Zero, 8, 0},
        {"ataDcoRestore", [](S& s, DataBuffer d) { return s.ataDcoRestore(d); },
         {0xC0, 0, 0, 0, 0, 0x40, 0xB1, 0}, Zero, 8, 0},
        {"ataDcoFreezeLock", [](S& s, DataBuffer d) { return s.ataDcoFreezeLock(d); },
         {0xC1, 0, 0, 0, 0, 0x40, 0xB1, 0}, Zero, 8, 0},
        {"ataSanitize", [](S& s, DataBuffer d) { return s.ataSanitize(d, 1); },
         {0x00, 1, 0, 0, 0, 0x40, 0xB4, 0}, Zero, 168, 0},
        {"ataSanitizeCryptoScramble", [](S& s, DataBuffer d) { return s.ataSanitizeCryptoScramble(d, true); },
         {0x11, 0x10, 0x70, 0x79, 0x72, 0x40, 0xB4, 0}, {0, 0, 0x43, 0, 0, 0, 0, 0}, 168, 0},
        {"ataSanitizeBlockErase", [](S& s, DataBuffer d) { return s.ataSanitizeBlockErase(d, false); },
         {0x12, 0, 0x72, 0x45, 0x6B, 0x40, 0xB4, 0}, {0, 0, 0x42, 0, 0, 0, 0, 0}, 168, 0},
        {"ataSanitizeOverwrite",
         [](S& s, DataBuffer d) { return s.ataSanitizeOverwrite(d, 0xDEADBEEF, true, 0x13, true); },
         {0x14, 0x93, 0xEF, 0xBE, 0xAD, 0x40, 0xB4, 0}, {0, 0, 0xDE, 0x57, 0x4F, 0, 0, 0}, 168, 0},
        {"ataSanitizeFreezeLock", [](S& s, DataBuffer d) { return s.ataSanitizeFreezeLock(d); },
         {0x20, 0, 0x6B, 0x4C, 0x72, 0x40, 0xB4, 0}, {0, 0, 0x46, 0, 0, 0, 0, 0}, 168, 0},
        {"ataSanitizeAntifreezeLock", [](S& s, DataBuffer d) { return s.ataSanitizeAntifreezeLock(d); },
         {0x40, 0, 0x69, 0x74, 0x6E, 0x40, 0xB4, 0}, {0, 0, 0x41, 0, 0, 0, 0, 0}, 168, 0},
        {"ataDeviceReset is non-data", [](S& s, DataBuffer d) { return s.ataDeviceReset(d); },
         {0, 0, 0, 0, 0, 0x40, 0x08, 0}, Zero, 8, 0},
        {"ataInitializeDeviceParameters is non-data",
         [](S& s, DataBuffer d) { return s.ataInitializeDeviceParameters(d, 63, 15); },
         {0, 0x3F, 0, 0, 0, 0x4F, 0x91, 0}, Zero, 8, 0},
        {"ataRawNonData",
         [](S& s, DataBuffer d) {
             // Each register has a value of its own, so a swapped or rebuilt register would show.
             // Device E6h in particular must pass through as given, without being reduced to 40h.
             AtaTaskfile tf{0x01, 0x02, 0x03, 0x04, 0x05, 0xE6, 0xEF, 0x00};
             return s.ataRawNonData(d, tf, false);
         },
         {0x01, 0x02, 0x03, 0x04, 0x05, 0xE6, 0xEF, 0}, Zero, 8, 0},
    };
    for (const AtaCase& c : cases)
        Check(c);
}

TEST_F(AtaBuilders, SmartAndRawCommands)
{
    // SMART commands share opcode B0h and are told apart by Features, with 4Fh and C2h required in
    // LBA mid and high. That leaves LBA low for the log address or the self-test number. Attribute
    // autosave uses one Features value, D2h, for both directions, and Count decides: F1h enables
    // it and 00h disables it.
    const AtaCase cases[] = {
        {"ataSmartReadData", [](S& s, DataBuffer d) { return s.ataSmartReadData(d); },
         {0xD0, 1, 0, 0x4F, 0xC2, 0x40, 0xB0, 0}, Zero, 2, 512},
        {"ataSmartReadThresholds", [](S& s, DataBuffer d) { return s.ataSmartReadThresholds(d); },
         {0xD1, 1, 0, 0x4F, 0xC2, 0x40, 0xB0, 0}, Zero, 2, 512},
        {"ataSmartReadLog", [](S& s, DataBuffer d) { return s.ataSmartReadLog(d, 0xE0, 2); },
         {0xD5, 2, 0xE0, 0x4F, 0xC2, 0x40, 0xB0, 0}, Zero, 2, 1024},
        {"ataSmartWriteLog", [](S& s, DataBuffer d) { return s.ataSmartWriteLog(d, 0xE0, 1); },
         {0xD6, 1, 0xE0, 0x4F, 0xC2, 0x40, 0xB0, 0}, Zero, 4, 512},
        {"ataSmartExecuteOfflineImmediate", [](S& s, DataBuffer d) { return s.ataSmartExecuteOfflineImmediate(d, 2); },
         {0xD4, 0, 0x02, 0x4F, 0xC2, 0x40, 0xB0, 0}, Zero, 8, 0},
        {"ataSmartReturnStatus", [](S& s, DataBuffer d) { return s.ataSmartReturnStatus(d); },
         {0xDA, 0, 0, 0x4F, 0xC2, 0x40, 0xB0, 0}, Zero, 8, 0},
        {"ataSmartEnableOperations", [](S& s, DataBuffer d) { return s.ataSmartEnableOperations(d); },
         {0xD8, 0, 0, 0x4F, 0xC2, 0x40, 0xB0, 0}, Zero, 8, 0},
        {"ataSmartDisableOperations", [](S& s, DataBuffer d) { return s.ataSmartDisableOperations(d); },
         {0xD9, 0, 0, 0x4F, 0xC2, 0x40, 0xB0, 0}, Zero, 8, 0},
        {"ataSmartEnableAttributeAutosave", [](S& s, DataBuffer d) { return s.ataSmartEnableAttributeAutosave(d); },
         {0xD2, 0xF1, 0, 0x4F, 0xC2, 0x40, 0xB0, 0}, Zero, 8, 0},
        {"ataSmartDisableAttributeAutosave", [](S& s, DataBuffer d) { return s.ataSmartDisableAttributeAutosave(d); },
         {0xD2, 0x00, 0, 0x4F, 0xC2, 0x40, 0xB0, 0}, Zero, 8, 0},
        {"ataRawCommand DMA read takes Count",
         [](S& s, DataBuffer d) {
             // Count is 2 and the block count argument below is 0, so the builder takes the length
             // from the register: 2 x 512 = 1024 bytes.
             AtaTaskfile tf{0, 2, 0, 0, 0, 0x40, 0xC8, 0};
             return s.ataRawCommand(d, false, true, tf, 0);
         },
         {0, 2, 0, 0, 0, 0x40, 0xC8, 0}, Zero, 18, 1024},
        {"ataRawCommandExt data-out",
         [](S& s, DataBuffer d) {
             AtaTaskfile tf{0, 1, 0, 0, 0, 0x40, 0x34, 0};
             // The last three bytes are filled with 77h on purpose. Only the first five registers
             // of the previous taskfile carry high bytes, and the expected row shows Device,
             // Command and Control sent as 0.
             AtaTaskfile high{0, 0, 0x01, 0, 0, 0x77, 0x77, 0x77};
             // The second argument selects the direction: 1 is data-out here and 2 is non-data in
             // the next row. The trailing 0 again leaves the length to Count, which gives one
             // block.
             return s.ataRawCommandExt(d, 1, false, tf, high, 0);
         },
         {0, 1, 0, 0, 0, 0x40, 0x34, 0}, {0, 0, 0x01, 0, 0, 0, 0, 0}, 36, 512},
        {"ataRawCommandExt non-data moves nothing",
         [](S& s, DataBuffer d) {
             AtaTaskfile tf{0, 0, 0, 0, 0, 0x40, 0xEA, 0};
             // Count is 0, but in the non-data direction that means no transfer and not 256
             // blocks.
             return s.ataRawCommandExt(d, 2, false, tf, AtaTaskfile{}, 0);
         },
         {0, 0, 0, 0, 0, 0x40, 0xEA, 0}, Zero, 40, 0},
    };
    for (const AtaCase& c : cases)
        Check(c);
}

// ---- The non-data rule ----

struct NonDataAttributes
{
    const char* manufacturer; // null: absent
    // Three states are needed because an absent attribute and a false one are separate inputs,
    // even if the rule treats them alike.
    int nonDataSupported;     // -1 absent, 0 false, 1 true
    bool allowed;
};

TEST(AtaNonDataRule, OnlyAnLsiDriveWithoutNonDataSupportIsRefused)
{
    // The manufacturer must match the full string exactly: the shorter form and the one with a
    // trailing blank are both allowed. For the matching string an absent support attribute counts
    // as false, and only an explicit true lifts the refusal. With another manufacturer, or none,
    // the support attribute has no effect.
    const NonDataAttributes cases[] = {
        {nullptr, -1, true},  {"LSI API", -1, false}, {"LSI API", 0, false}, {"LSI API", 1, true},
        {"LSI", 0, true},     {"LSI API ", 0, true},  {"", 0, true},         {"Linux", 1, true},
    };
    for (const NonDataAttributes& c : cases)
    {
        AttributeCollection attributes;
        if (c.manufacturer)
            attributes.Add(new Attribute(DevAttr::DriverManufacturer, c.manufacturer));
        // The comparison yields a bool, so the attribute is stored as a bool and not as the int
        // from the table.
        if (c.nonDataSupported >= 0)
            attributes.Add(new Attribute(DevAttr::NonDataSupported, c.nonDataSupported == 1));
        // The rule reads nothing but attributes, so a null path will do.
        CommandSet_ATA set(&attributes, nullptr);
        EXPECT_EQ(set.IsNonDataAllowed(), c.allowed) << (c.manufacturer ? c.manufacturer : "(none)") << " "
                                                     << c.nonDataSupported;
    }
}

// Reuses the builder fixture with the two attributes that make the non-data rule refuse, so the
// same builders take their fallback route.
class AtaLsiDrive : public AtaBuilders
{
protected:
    void SetUp() override
    {
        // Comes first because the base sets the sector size. An override that left it out would
        // have no size for media commands.
        AtaBuilders::SetUp();
        attributes.Add(new Attribute(DevAttr::DriverManufacturer, "LSI API"));
        attributes.Add(new Attribute(DevAttr::NonDataSupported, false));
        // The LSI path moves what the flags say, not what Count says.
        drive.SetStrictTransfers(false);
    }
};

TEST_F(AtaLsiDrive, NonDataCommandsBecomeOneBlockDmaReads)
{
    // The fallback changes the flags and the length and mostly leaves the registers alone. STANDBY
    // IMMEDIATE goes from 8 to 18 and from 0 to 512 bytes, and an extended command from 40 to 50.
    // A sanitize command goes from 168 to 50, losing the 128 that asks for its registers. SMART
    // rows that normally send Count 0 now send 1. READ VERIFY takes its own count, so 0 means 256
    // blocks. The last argument of ataRawNonData set to true bypasses the fallback and sends flag
    // 8 with no data.
    const AtaCase cases[] = {
        {"N28 keeps the registers", [](S& s, DataBuffer d) { return s.ataStandbyImmediate(d); },
         {0, 1, 0, 0, 0, 0x40, 0xE0, 0}, Zero, 18, 512},
        {"N48", [](S& s, DataBuffer d) { return s.ataFlushCacheExt(d); },
         {0, 1, 0, 0, 0, 0x40, 0xEA, 0}, Zero, 50, 512},
        {"N48R drops the register result", [](S& s, DataBuffer d) { return s.ataSanitizeCryptoScramble(d, true); },
         {0x11, 0x10, 0x70, 0x79, 0x72, 0x40, 0xB4, 0}, {0, 0, 0x43, 0, 0, 0, 0, 0}, 50, 512},
        {"SMART non-data takes Count 1", [](S& s, DataBuffer d) { return s.ataSmartEnableOperations(d); },
         {0xD8, 1, 0, 0x4F, 0xC2, 0x40, 0xB0, 0}, Zero, 18, 512},
        {"SMART self-test", [](S& s, DataBuffer d) { return s.ataSmartExecuteOfflineImmediate(d, 1); },
         {0xD4, 1, 0x01, 0x4F, 0xC2, 0x40, 0xB0, 0}, Zero, 18, 512},
        {"READ VERIFY reads its count", [](S& s, DataBuffer d) { return s.ataReadVerifySectors(d, 0, 0); },
         {0, 0, 0, 0, 0, 0x40, 0x40, 0}, Zero, 18, 256 * 512},
        {"raw non-data", [](S& s, DataBuffer d) { return s.ataRawNonData(d, AtaTaskfile{0, 0, 0, 0, 0, 0x40, 0xE7, 0}, false); },
         {0, 0, 0, 0, 0, 0x40, 0xE7, 0}, Zero, 18, 512},
        {"forced raw non-data", [](S& s, DataBuffer d) { return s.ataRawNonData(d, AtaTaskfile{0, 0, 0, 0, 0, 0x40, 0xE7, 0}, true); },
         {0, 0, 0, 0, 0, 0x40, 0xE7, 0}, Zero, 8, 0},
        {"data commands are unchanged", [](S& s, DataBuffer d) { return s.ataIdentifyDevice(d); },
         {0, 1, 0, 0, 0, 0x40, 0xEC, 0}, Zero, 2, 512},
    };
    // Check is not used here because it also compares the length the drive derives from the
    // registers. On this route the flags decide the length: the raw row moves 512 bytes with a
    // Count of 0.
    for (const AtaCase& c : cases)
    {
        drive.ClearCommands();
        // The extra 512 bytes give even the row with no data a block to read into, so the forced
        // command is seen to leave an available buffer unused.
        std::vector<uint8_t> buffer(c.bytes + 512, 0);
        EXPECT_EQ(c.call(set, buffer), 0) << c.name;
        ASSERT_EQ(drive.CommandCount(), 1u) << c.name;
        EXPECT_EQ(TaskfileBytes(drive.Last().command.data()), c.current) << c.name;
        EXPECT_EQ(TaskfileBytes(drive.Last().response.data()), c.previous) << c.name;
        EXPECT_EQ(drive.Last().protocolFlags, c.flags) << c.name;
        EXPECT_EQ(drive.Last().dataLength, c.bytes) << c.name;
    }
}

TEST_F(AtaLsiDrive, TheFallbackNeedsOneBlockInTheBuffer)
{
    // The same call needs no buffer when non-data commands are allowed. Callers that may meet such
    // a drive therefore have to pass at least 512 bytes even to commands that return nothing.
    EXPECT_EQ(set.ataStandbyImmediate(DataBuffer()), Status::BufferTooSmall);
    EXPECT_EQ(drive.CommandCount(), 0u);
}

TEST_F(AtaBuilders, SecurityErasePrepareInIdeModeIsAOneBlockPioRead)
{
    // This attribute alone switches the command from flag 8 with no bytes to a read of one block.
    // The opcode stays F3h, and the missing DMA bit makes it PIO, unlike the DMA fallback for
    // refused non-data commands.
    attributes.Add(new Attribute(DevAttr::ControllerIDEMode, true));
    uint8_t sector[512] = {};
    EXPECT_EQ(set.ataSecurityErasePrepare(sector), 0);
    EXPECT_EQ(drive.Last().protocolFlags, ProtocolFlags::DataIn);
    EXPECT_EQ(drive.Last().dataLength, 512u);
    EXPECT_EQ(drive.Last().Current().Command, 0xF3);
}

// ---- Transfer lengths ----

TEST_F(AtaBuilders, NonMediaCommandsMove512ByteUnitsWhateverTheSectorSize)
{
    // Replaces the 512 from SetUp. The drive is given the same size on the next line, since it
    // works out the expected length of media commands for itself.
    SetSectorSize(attributes, 4096);
    drive.SetLogicalSectorSize(4096);
    std::vector<uint8_t> buffer(16384, 0);
    struct Case
    {
        const char* name;
        std::function<int32_t(CommandSet_ATA&, DataBuffer)> call;
        uint32_t bytes;
    };
    // With 4096-byte sectors the two units give different results. Two SMART log pages are 2 x 512
    // = 1024 bytes, while two sectors of READ DMA are 2 x 4096 = 8192. Multiplying a log,
    // microcode or trim count by the sector size would ask for eight times the intended data.
    const Case cases[] = {
        {"identify", [](S& s, DataBuffer d) { return s.ataIdentifyDevice(d); }, 512},
        {"smart data", [](S& s, DataBuffer d) { return s.ataSmartReadData(d); }, 512},
        {"smart log", [](S& s, DataBuffer d) { return s.ataSmartReadLog(d, 0xE0, 2); }, 1024},
        {"general log", [](S& s, DataBuffer d) { return s.ataReadLogExt(d, 0x30, 1, 0); }, 512},
        {"microcode", [](S& s, DataBuffer d) { return s.ataDownloadMicrocode(d, 3, 2, 0); }, 1024},
        {"trim", [](S& s, DataBuffer d) { return s.ataDataSetManagement(d, 1); }, 512},
        {"security", [](S& s, DataBuffer d) { return s.ataSecurityUnlock(d); }, 512},
        {"media read counts logical sectors", [](S& s, DataBuffer d) { return s.ataReadDma(d, 0, 2); }, 8192},
        {"media write counts logical sectors", [](S& s, DataBuffer d) { return s.ataWriteDmaExt(d, 0, 1); }, 4096},
    };
    for (const Case& c : cases)
    {
        drive.ClearCommands();
        EXPECT_EQ(c.call(set, buffer), 0) << c.name;
        ASSERT_EQ(drive.CommandCount(), 1u) << c.name;
        EXPECT_EQ(drive.Last().dataLength, c.bytes) << c.name;
    }
}

TEST_F(AtaBuilders, ACommandNeverDeclaresMoreThanItsBufferHolds)
{
    // One sector exactly, so each row below asks for at least twice what the buffer holds.
    std::vector<uint8_t> sector(512, 0);
    struct Case
    {
        const char* name;
        std::function<int32_t(CommandSet_ATA&, DataBuffer)> call;
    };
    // Eight sectors need 4096 bytes, and the two-unit rows need 1024. A count of 0 is the row to
    // watch: it stands for 256 blocks, or 131072 bytes. Reading it as zero bytes would let the
    // command through while the drive goes on to send the full amount.
    const Case cases[] = {
        {"read of 8 sectors into one", [](S& s, DataBuffer d) { return s.ataReadDma(d, 0, 8); }},
        {"read of 256 sectors", [](S& s, DataBuffer d) { return s.ataReadSectors(d, 0, 0); }},
        {"smart log of 2 pages", [](S& s, DataBuffer d) { return s.ataSmartReadLog(d, 0xE0, 2); }},
        {"microcode of 2 blocks", [](S& s, DataBuffer d) { return s.ataDownloadMicrocode(d, 3, 2, 0); }},
        {"trusted receive of 2 blocks", [](S& s, DataBuffer d) { return s.ataTrustedReceive(d, 1, 0, 2); }},
        {"raw read taking Count 0 as 256", [](S& s, DataBuffer d) {
             // A raw command has no count argument of its own to check, since the trailing 0
             // defers to the register. The length check must therefore come after Count has been
             // turned into a number of blocks.
             return s.ataRawCommand(d, false, false, AtaTaskfile{0, 0, 0, 0, 0, 0x40, 0x20, 0}, 0);
         }},
    };
    for (const Case& c : cases)
    {
        drive.ClearCommands();
        EXPECT_EQ(c.call(set, sector), Status::BufferTooSmall) << c.name;
        EXPECT_EQ(drive.CommandCount(), 0u) << c.name;
    }
}

TEST_F(AtaBuilders, AnAddressBeyondTheCommandsFormIsNeverCutToFit)
{
    // Cut to its registers each of these would read, write, erase or hide blocks the caller never
    // named (LBA 10000000h as a 28-bit address is block 0).
    std::vector<uint8_t> buffer(4096, 0);
    // The first value that does not fit in 28 bits. One less, 0FFFFFFFh, is accepted in the tables
    // above, so together they pin the limit from both sides. Being constexpr, both constants can
    // be used in the lambdas without a capture.
    constexpr uint32_t Past28 = 0x10000000;
    // Two to the power of 48, one more than the last address that ataWriteDmaExt accepts above.
    constexpr uint64_t Past48 = 0x1000000000000;
    struct Case
    {
        const char* name;
        std::function<int32_t(CommandSet_ATA&, DataBuffer)> call;
    };
    // The check belongs to every builder that takes an address, not just to those that move data:
    // verify, erase and the maximum address commands are here too. FFFFFFFFh in the WRITE MULTIPLE
    // row shows that all the upper bits count, not only the first one past the limit.
    // ataWriteLogExt is held to 48 bits for its log address as well.
    const Case cases[] = {
        {"ataReadDma", [](S& s, DataBuffer d) { return s.ataReadDma(d, Past28, 1); }},
        {"ataWriteSectors", [](S& s, DataBuffer d) { return s.ataWriteSectors(d, Past28, 1); }},
        {"ataWriteMultiple", [](S& s, DataBuffer d) { return s.ataWriteMultiple(d, 0xFFFFFFFF, 1); }},
        {"ataWriteDma", [](S& s, DataBuffer d) { return s.ataWriteDma(d, Past28, 1); }},
        {"ataReadVerifySectors", [](S& s, DataBuffer d) { return s.ataReadVerifySectors(d, Past28, 1); }},
        {"ataCfaEraseSectors", [](S& s, DataBuffer d) { return s.ataCfaEraseSectors(d, Past28, 1); }},
        {"ataSetMaxAddress", [](S& s, DataBuffer d) { return s.ataSetMaxAddress(d, 0, Past28); }},
        {"ataReadDmaExt", [](S& s, DataBuffer d) { return s.ataReadDmaExt(d, Past48, 1); }},
        {"ataWriteSectorsExt", [](S& s, DataBuffer d) { return s.ataWriteSectorsExt(d, Past48, 1); }},
        {"ataWriteDmaExt", [](S& s, DataBuffer d) { return s.ataWriteDmaExt(d, Past48, 1); }},
        {"ataWriteDmaFuaExt", [](S& s, DataBuffer d) { return s.ataWriteDmaFuaExt(d, Past48, 1); }},
        {"ataWriteMultipleFuaExt", [](S& s, DataBuffer d) { return s.ataWriteMultipleFuaExt(d, Past48, 1); }},
        {"ataWriteFpdmaQueued", [](S& s, DataBuffer d) { return s.ataWriteFpdmaQueued(d, Past48, 1, 0, 0, false); }},
        {"ataWriteLogExt", [](S& s, DataBuffer d) { return s.ataWriteLogExt(d, Past48, 1); }},
        {"ataReadVerifySectorsExt", [](S& s, DataBuffer d) { return s.ataReadVerifySectorsExt(d, Past48, 1); }},
        {"ataWriteUncorrectableExt", [](S& s, DataBuffer d) { return s.ataWriteUncorrectableExt(d, 0x55, 1, Past48); }},
        {"ataSetMaxAddressExt", [](S& s, DataBuffer d) { return s.ataSetMaxAddressExt(d, 0, Past48); }},
        {"ataSetAccessibleMaxAddress", [](S& s, DataBuffer d) { return s.ataSetAccessibleMaxAddress(d, Past48); }},
    };
    for (const Case& c : cases)
    {
        drive.ClearCommands();
        // The 4096-byte buffer is ample for the single block requested, so the refusal can only
        // come from the address.
        EXPECT_EQ(c.call(set, buffer), Status::InvalidArguments) << c.name;
        EXPECT_EQ(drive.CommandCount(), 0u) << c.name;
    }
}

TEST_F(AtaBuilders, MediaCommandsNeedAKnownSectorSize)
{
    // Removes the attribute, which leaves the block size unknown.
    SetSectorSize(attributes, 0);
    std::vector<uint8_t> buffer(4096, 0);
    // The buffer has room for a sector of 512 or 4096 bytes. The send is still refused, because
    // without a sector size the builder cannot tell how much the drive would transfer.
    EXPECT_EQ(set.ataReadDma(buffer, 0, 1), Status::BufferTooSmall);
    EXPECT_EQ(drive.CommandCount(), 0u);
    // Commands that move 512-byte units do not depend on it.
    EXPECT_EQ(set.ataIdentifyDevice(buffer), 0);
    EXPECT_EQ(drive.Last().dataLength, 512u);
}

// ---- Returned registers and the wire ----

TEST_F(AtaBuilders, ReturnedRegistersReachTheLastResponseImage)
{
    uint8_t sector[512] = {};
    drive.SetPowerMode(0x00);
    EXPECT_EQ(set.ataCheckPowerMode(sector), 0);
    // In the returned image, as in a taskfile, byte 1 is Count, which carries the power mode. Byte
    // 6 is the status register, where 50h means the command ended without an error.
    EXPECT_EQ(drive.GetLastResponse()[1], 0x00);
    EXPECT_EQ(drive.GetLastResponse()[6], 0x50);

    drive.SetNativeMaxAddress(0x123456789ABC);
    EXPECT_EQ(set.ataGetNativeMaxAddress(sector), 0);
    // The image holds both register sets, eight bytes each. Bytes 2 to 4 are the low half of the
    // address and bytes 10 to 12 the high half, so 123456789ABCh reads BC, 9A, 78 and then 56, 34,
    // 12.
    const uint8_t* image = drive.GetLastResponse();
    EXPECT_EQ(image[2], 0xBC);
    EXPECT_EQ(image[3], 0x9A);
    EXPECT_EQ(image[4], 0x78);
    EXPECT_EQ(image[10], 0x56);
    EXPECT_EQ(image[11], 0x34);
    EXPECT_EQ(image[12], 0x12);

    // The reply is matched on the opcode, E0h for STANDBY IMMEDIATE, and takes the place of the
    // drive's normal answer.
    drive.AddReply({0xE0}, SimAtaReply::Abort());
    // An aborted command gives a return value of 130 and still leaves its registers behind: error
    // 04h in byte 0, and status 51h with the error bit set in byte 6. A caller can therefore look
    // up the reason after a failure.
    EXPECT_EQ(set.ataStandbyImmediate(sector), 130);
    EXPECT_EQ(drive.GetLastResponse()[0], 0x04);
    EXPECT_EQ(drive.GetLastResponse()[6], 0x51);
}

TEST_F(AtaBuilders, DataInLandsInTheCallersBuffer)
{
    std::vector<uint8_t> page(512, 0);
    // Marks the first and the last byte, so a page that arrives shifted or cut short fails the
    // comparison.
    page[0] = 0x40;
    page[511] = 0x77;
    drive.SetIdentify(page);
    // The fill differs from the page in every byte, so the buffer can match only if the whole page
    // was copied.
    std::vector<uint8_t> buffer(512, 0xFF);
    EXPECT_EQ(set.ataIdentifyDevice(buffer), 0);
    EXPECT_EQ(buffer, page);

    // The final true makes the reply apply once. The first call below returns the path's own -5
    // unchanged, and the second succeeds, so a failure leaves nothing behind in the set.
    drive.AddReply({0xEC}, SimAtaReply::Fail(-5), true);
    EXPECT_EQ(set.ataIdentifyDevice(buffer), -5);
    EXPECT_EQ(set.ataIdentifyDevice(buffer), 0);
}

TEST_F(AtaBuilders, RegisterResultCommandsGoOutNonDataWithCheckCondition)
{
    // What the pass-through makes of the blocks these builders send: protocol 3 (non-data) with
    // the registers asked back, never a protocol that moves data.
    uint8_t sector[512] = {};
    // The lambdas capture the fixture and the sector by reference, so they may run only while this
    // test is active. Both values of the flag that the block erase and crypto commands take are
    // covered between this table and the earlier ones.
    const std::function<int32_t()> calls[] = {
        [&] { return set.ataSanitize(sector, 0); },
        [&] { return set.ataSanitizeBlockErase(sector, true); },
        [&] { return set.ataSanitizeCryptoScramble(sector, false); },
        [&] { return set.ataSanitizeOverwrite(sector, 0, false, 1, false); },
        [&] { return set.ataSanitizeFreezeLock(sector); },
        [&] { return set.ataSanitizeAntifreezeLock(sector); },
        [&] { return set.ataRequestSenseDataExt(sector); },
    };
    for (const auto& call : calls)
    {
        drive.ClearCommands();
        EXPECT_EQ(call(), 0);
        const SimCommand& sent = drive.Last();
        // Feeds the taskfiles and flags that were really sent into the pass-through builder, so
        // the test covers the step from flags to protocol and not just the flag value 168.
        const std::vector<uint8_t> cdb =
            CommandPath_ATA_SCSI::BuildAtaPassThrough(sent.Current(), sent.Previous(), sent.protocolFlags);
        // ASSERT, because the lines below index up to byte 14. The 16-byte form is the one with
        // room for both register sets.
        ASSERT_EQ(cdb.size(), 16u);
        EXPECT_EQ(cdb[0], 0x85);
        // The protocol sits above the extend bit, so the byte is 3 x 2 + 1 = 7. Without that
        // lowest bit the device would not be given the previous registers, which hold part of the
        // sanitize commands' values.
        EXPECT_EQ(cdb[1], (3 << 1) | 1) << "protocol 3, extended";
        EXPECT_EQ(cdb[2], 0x20) << "CK_COND, no transfer";
        EXPECT_EQ(cdb[14], sent.Current().Command);
    }
}

} // namespace
