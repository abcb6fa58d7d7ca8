/*
 * Exercises the simulated ATA, NVMe and SCSI drives, mostly by sending real command-set calls to
 * them and comparing the status and the data that come back. Each test builds its own drive,
 * stores replies, sectors or log pages in it, and hands its address to a command set, so what was
 * stored decides what the set returns. The page builders are checked byte by byte against fixed
 * offsets. Nothing is shared between the tests, but inside a test the order of sends matters,
 * because some replies are used up and the drive remembers its last command.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "CommandSetTestSupport.h"
#include "support/SimAtaDrive.h"
#include "support/SimNvmeDrive.h"
#include "support/SimPages.h"
#include "support/SimScsiDrive.h"
#include "devicemanagement/commands/CommandSet_ATA.h"
#include "devicemanagement/commands/CommandSet_NVME.h"
#include "devicemanagement/commands/CommandSet_SCSI.h"

using namespace DeviceManagement;
using namespace QuillonTest;

namespace
{

// The simulated drives are what every later test stands on; these check the behaviour those
// tests rely on.

TEST(SimulatedDrives, StrictTransfersRefuseALengthTheCommandDoesNotMove)
{
    SimAtaDrive drive;
    AtaTaskfile current{0, 1, 0, 0, 0, 0x40, 0xEC, 0};
    AtaTaskfile previous;
    // The buffer is eight times what this command moves: ECh with a count of 1 transfers one
    // sector of 512 bytes, so 4096 against 512 must be refused.
    std::vector<uint8_t> buffer(4096);
    EXPECT_EQ(drive.SendOpcode(&current, 8, &previous, 8, 2, DataBuffer(buffer)), SimulatedDrive::TransferMismatch);
    EXPECT_EQ(drive.Last().dataLength, 4096u);
    EXPECT_EQ(drive.Last().expectedLength, 512u);
    // The same oversized buffer now passes, which shows that the refusal above came from the
    // length check alone.
    drive.SetStrictTransfers(false);
    EXPECT_EQ(drive.SendOpcode(&current, 8, &previous, 8, 2, DataBuffer(buffer)), 0);
}

TEST(SimulatedDrives, NewestReplyWinsAndOnceRepliesAreUsedUp)
{
    SimAtaDrive drive;
    AttributeCollection attributes;
    CommandSet_ATA set(&attributes, &drive);
    uint8_t sector[512] = {};
    drive.AddReply({0xE0}, SimAtaReply::Abort());
    // Both replies match E0h. This later one is asked first, and the last argument limits it to
    // one use, so the calls give -19 and then 130 from the abort beneath it.
    drive.AddReply({0xE0}, SimAtaReply::Fail(-19), true);
    EXPECT_EQ(set.ataStandbyImmediate(sector), -19);
    EXPECT_EQ(set.ataStandbyImmediate(sector), 130);
    EXPECT_EQ(set.ataStandbyImmediate(sector), 130);
    // A match on the sub-command leaves other sub-commands alone.
    drive.AddReply({0xB0, 0xD8}, SimAtaReply::Abort());
    EXPECT_EQ(set.ataSmartEnableOperations(sector), 130);
    EXPECT_EQ(set.ataSmartDisableOperations(sector), 0);
    // The failure applies to one send whatever its opcode, so the first call gives -5 and the
    // second is answered normally again.
    drive.FailNextSend(-5);
    EXPECT_EQ(set.ataSmartDisableOperations(sector), -5);
    EXPECT_EQ(set.ataSmartDisableOperations(sector), 0);
}

TEST(SimulatedDrives, AtaMediumAndLogsAnswerWhatWasStored)
{
    SimAtaDrive drive;
    AttributeCollection attributes;
    // Two sectors of 512 bytes fill the 1024-byte buffers used below.
    SetSectorSize(attributes, 512);
    CommandSet_ATA set(&attributes, &drive);
    std::vector<uint8_t> written(1024);
    for (size_t i = 0; i < written.size(); ++i)
        written[i] = static_cast<uint8_t>(i);
    // Sector 2^32 does not fit in 32 bits, so this needs the 48-bit address form.
    EXPECT_EQ(set.ataWriteDmaExt(written, 0x100000000, 2), 0);
    std::vector<uint8_t> read(1024);
    EXPECT_EQ(set.ataReadDmaExt(read, 0x100000000, 2), 0);
    EXPECT_EQ(read, written);
    // These two sectors directly follow the written ones. They must read as zeros and replace what
    // the previous read left in the buffer.
    EXPECT_EQ(set.ataReadDmaExt(read, 0x100000002, 2), 0);
    EXPECT_EQ(read, std::vector<uint8_t>(1024, 0));

    std::vector<uint8_t> log(3 * 512, 0);
    // Only the first byte of the third page is marked, so an answer taken from page 0 or 1 would
    // show 0.
    log[2 * 512] = 0x99;
    drive.SetGeneralLog(0x04, log);
    std::vector<uint8_t> page(512);
    EXPECT_EQ(set.ataReadLogExt(page, 0x0204, 1, 0), 0); // page 2 of log 04h
    EXPECT_EQ(page[0], 0x99);
}

TEST(SimulatedDrives, IdentifyPagesFollowTheStandardLayout)
{
    SimPages::AtaIdentifyFields fields;
    fields.model = "VEXEL SSD";
    fields.logicalSectorSize = 4096;
    const std::vector<uint8_t> page = SimPages::AtaIdentifyDevice(fields);
    ASSERT_EQ(page.size(), 512u);
    // Model in words 27-46, two characters a word, first in the high byte.
    EXPECT_EQ(page[54], 'E');
    // Word 27 starts at byte 54 (27 * 2) and is stored low byte first, so the first character
    // lands in byte 55.
    EXPECT_EQ(page[55], 'V');
    // Bit 14 marks the word as valid and bit 12 says that the logical sector is longer than 256
    // words: 0x4000 + 0x1000.
    EXPECT_EQ(SimPages::GetAtaWord(page, 106), 0x5000);
    // The sector size is counted in 16-bit words: 4096 / 2 = 2048.
    EXPECT_EQ(SimPages::GetAtaWord(page, 117), 2048);
    uint8_t sum = 0;
    for (uint8_t byte : page)
        sum = static_cast<uint8_t>(sum + byte);
    // The last byte is chosen so that all 512 bytes add up to 0 modulo 256, and it counts only
    // with the A5h signature before it.
    EXPECT_EQ(sum, 0);
    EXPECT_EQ(page[510], 0xA5);

    const std::vector<uint8_t> ns = SimPages::NvmeIdentifyNamespace(1000, 1, {{0, 9, 0}, {8, 12, 1}});
    // The number of formats is stored less one, so two formats give 1.
    EXPECT_EQ(ns[25], 1);
    EXPECT_EQ(ns[26], 1);
    // Formats are four bytes each from byte 128: two of metadata size, then the sector size as a
    // power of two. The second one has 8 metadata bytes and 2^12 = 4096 byte sectors.
    EXPECT_EQ(ns[128 + 4 + 2], 12);
    EXPECT_EQ(ns[128 + 4], 8);
}

TEST(SimulatedDrives, NvmeLogPagesAreServedFromTheirOffset)
{
    SimNvmeDrive drive;
    AttributeCollection attributes;
    CommandSet_NVME set(&attributes, &drive);
    std::vector<uint8_t> log(1024);
    for (size_t i = 0; i < log.size(); ++i)
        log[i] = static_cast<uint8_t>(i / 4);
    drive.SetLogPage(0xC0, log);
    // A controller answers from the offset in cdw12/13; vendor-specific reads ask for it directly.
    std::vector<uint8_t> part(16);
    // Byte 512 of the log holds 512 / 4 = 128, while an answer that ignored the offset would begin
    // with 0. The 3 in cdw10 is a count of dwords less one, so 16 bytes.
    EXPECT_EQ(set.nvmeVendorSpecific(0x02, 0, 0x000300C0, 0, 512, 0, 0, 0, 1, 16, nullptr, part), 0);
    EXPECT_EQ(part[0], 128);
    EXPECT_EQ(set.nvmeGetLogPage(0xC1, 4, 0, nullptr, part), 325) << "a log the drive does not have";
}

TEST(SimulatedDrives, ClonesKeepTheRepliesButNotTheCommands)
{
    SimScsiDrive drive;
    drive.SetInquiry(SimPages::ScsiStandardInquiry("V", "P", "R"));
    AttributeCollection attributes;
    CommandSet_SCSI set(&attributes, &drive);
    std::vector<uint8_t> data(36);
    EXPECT_EQ(set.scsiInquiry(data, false, 0, 36), 0);
    std::unique_ptr<CommandPath> clone(drive.Clone());
    auto* copy = dynamic_cast<SimScsiDrive*>(clone.get());
    ASSERT_NE(copy, nullptr);
    // The original has already handled an INQUIRY, so a count of zero shows that the history was
    // not copied.
    EXPECT_EQ(copy->CommandCount(), 0u);
    EXPECT_EQ(copy->GetType(), drive.GetType());
    CommandSet_SCSI other(&attributes, copy);
    std::vector<uint8_t> again(36);
    EXPECT_EQ(other.scsiInquiry(again, false, 0, 36), 0);
    EXPECT_EQ(again, data);
}

} // namespace
