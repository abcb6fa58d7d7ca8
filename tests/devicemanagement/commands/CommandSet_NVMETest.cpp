/*
 * Checks that the NVMe command builders put the right command block on the right queue, and that
 * what comes back is turned into the right result code. Table rows hold a builder call and the
 * expected block; a shared routine runs the call against a simulated drive and compares what
 * arrived. Later tests cover refusals, status mapping, the completion block and the debug text,
 * then run the builders through the real command path on a fake kernel. The last group covers the
 * asynchronous event worker, whose callbacks report through atomics at file scope, so a test
 * resets the order counter before it starts a request and waits for the worker before it reads
 * them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "CommandSetTestSupport.h"
#include "support/FakeKernel.h"
#include "support/SimNvmeDrive.h"
#include "devicemanagement/commands/CommandPath_NVME.h"
#include "devicemanagement/commands/CommandSet_NVME.h"
#include "devicemanagement/commands/OsInterface.h"
#include "devicemanagement/commands/QueuedCompletionRecord.h"

using namespace DeviceManagement;
using namespace QuillonTest;

namespace
{

using N = CommandSet_NVME;

// One builder call and the block that must reach the controller.
struct NvmeCase
{
    const char* name;
    // Receives the fixture's command set, so the lambdas in the tables capture nothing and can be
    // built before the call is made.
    std::function<int32_t(N&, NvmeCompletion*, DataBuffer)> call;
    SimRoute route;
    uint8_t opcode;
    uint32_t nsid;
    uint32_t cdw2;
    std::array<uint32_t, 6> cdw; // cdw10 to cdw15
    // In the tables 4 goes with data read from the drive, 2 with data sent to it and 0 with
    // neither. Namespace delete is the exception: it keeps 2 although it moves 0 bytes.
    uint8_t flags;               // ProtocolFlags value passed (admin queue only)
    // Expected transfer length; it also sizes the buffer that Check hands to the builder.
    uint32_t bytes;
};

class NvmeBuilders : public ::testing::Test
{
protected:
    // Compare works out its transfer from the sector size, so the size must be set before any
    // table runs. With 512 bytes, two blocks give 1024.
    void SetUp() override { SetSectorSize(attributes, 512); }

    // Runs one row and compares each part of what the drive received. The recorded commands are
    // cleared first, so the count of one belongs to this call alone.
    void Check(const NvmeCase& c)
    {
        drive.ClearCommands();
        // The buffer is 4096 bytes longer than the expected transfer. A builder that passed on the
        // whole buffer instead of the command's own length would fail the dataLength check, even
        // in rows that move 0 bytes.
        std::vector<uint8_t> buffer(c.bytes + 4096, 0);
        NvmeCompletion completion;
        EXPECT_EQ(c.call(set, &completion, buffer), 0) << c.name;
        // A fatal check, because Last() needs a recorded command. It leaves only this Check call;
        // the loop over the table goes on with the next row.
        ASSERT_EQ(drive.CommandCount(), 1u) << c.name;
        const SimCommand& sent = drive.Last();
        const NvmeAdminCmd block = sent.Nvme();
        EXPECT_EQ(sent.route, c.route) << c.name;
        EXPECT_EQ(block.opcode, c.opcode) << c.name;
        EXPECT_EQ(block.nsid, c.nsid) << c.name;
        EXPECT_EQ(block.cdw2, c.cdw2) << c.name;
        EXPECT_EQ(block.cdw3, 0u) << c.name;
        // Gathered into an array so that one comparison covers cdw10 to cdw15 and catches a value
        // placed in the wrong dword.
        const std::array<uint32_t, 6> cdw = {block.cdw10, block.cdw11, block.cdw12,
                                             block.cdw13, block.cdw14, block.cdw15};
        EXPECT_EQ(cdw, c.cdw) << c.name;
        // I/O rows carry 0 in flags as a filler, so the value is compared for the admin queue
        // only.
        if (c.route == SimRoute::NvmeAdmin)
        {
            EXPECT_EQ(sent.protocolFlags, c.flags) << c.name;
        }
        // The length travels beside the block, not in it: dataLength holds the byte count while
        // data_len in the block is still 0.
        EXPECT_EQ(sent.dataLength, c.bytes) << c.name;
        // Builders leave the data pointer, data length and timeout to the path.
        EXPECT_EQ(block.addr, 0u) << c.name;
        EXPECT_EQ(block.data_len, 0u) << c.name;
        EXPECT_EQ(block.timeout_ms, 0u) << c.name;
    }

    AttributeCollection attributes;
    SimNvmeDrive drive;
    // Declared last because it holds pointers to the two members above: they are constructed
    // before it and destroyed after it.
    CommandSet_NVME set{&attributes, &drive};
};

constexpr SimRoute Admin = SimRoute::NvmeAdmin;
constexpr SimRoute Io = SimRoute::NvmeIo;

// Counts are given in dwords and sent less one where the field counts from 0: a firmware piece of
// 1024 dwords puts 1023 in cdw10 and moves 4096 bytes. Commit packs the slot below the action, so
// slot 2 with action 1 is 2 + (1 << 3) = 0x0A. Security commands put the protocol in the top byte:
// 0x01 << 24 with 0x0102 << 8 gives 0x01010200.
TEST_F(NvmeBuilders, AdminCommands)
{
    drive.SetIdentifyNamespace(1, std::vector<uint8_t>(4096, 0));
    // The first format row packs 2, 1, 3, 1, 2 at bits 0, 4, 5, 8 and 9: 2 + 16 + 96 + 256 + 1024
    // = 0x572. The masking row passes values too wide for their fields and must fill just the low
    // twelve bits, 0xFFF. A format index above 15 is split: 31 leaves 15 in the low four bits and
    // 1 at bit 12, giving 0x100F, and 63 leaves 15 and 3 << 12, which with the other two arguments
    // makes 0x321F.
    const NvmeCase cases[] = {
        {"identify controller", [](N& s, NvmeCompletion* c, DataBuffer d) { return s.nvmeIdentify(1, 0, 0, c, d); },
         Admin, 0x06, 0, 0, {0x00000001, 0, 0, 0, 0, 0}, 4, 4096},
        {"identify with a controller id", [](N& s, NvmeCompletion* c, DataBuffer d) { return s.nvmeIdentify(2, 0, 5, c, d); },
         Admin, 0x06, 0, 0, {0x00050002, 0, 0, 0, 0, 0}, 4, 4096},
        {"identify namespace", [](N& s, NvmeCompletion* c, DataBuffer d) { return s.nvmeIdentify(0, 1, 0, c, d); },
         Admin, 0x06, 1, 0, {0, 0, 0, 0, 0, 0}, 4, 4096},
        {"get features without data", [](N& s, NvmeCompletion* c, DataBuffer d) { return s.nvmeGetFeatures(7, 0, 0, 0, c, d); },
         Admin, 0x0A, 0, 0, {7, 0, 0, 0, 0, 0}, 0, 0},
        {"get features with data", [](N& s, NvmeCompletion* c, DataBuffer d) { return s.nvmeGetFeatures(3, 1, 9, 1024, c, d); },
         Admin, 0x0A, 1, 0, {3, 9, 0, 0, 0, 0}, 4, 4096},
        {"set features", [](N& s, NvmeCompletion* c, DataBuffer d) { return s.nvmeSetFeatures(6, 0, 1, 2, 3, 4, 5, 0, c, d); },
         Admin, 0x09, 0, 0, {6, 1, 2, 3, 4, 5}, 0, 0},
        {"set features with data", [](N& s, NvmeCompletion* c, DataBuffer d) { return s.nvmeSetFeatures(0xE2, 1, 1, 0, 0, 0, 0, 128, c, d); },
         Admin, 0x09, 1, 0, {0xE2, 1, 0, 0, 0, 0}, 2, 512},
        {"firmware image download", [](N& s, NvmeCompletion* c, DataBuffer d) { return s.nvmeFirmwareImageDownload(1024, 0, c, d); },
         Admin, 0x11, 0, 0, {1023, 0, 0, 0, 0, 0}, 2, 4096},
        {"firmware piece at an offset", [](N& s, NvmeCompletion* c, DataBuffer d) { return s.nvmeFirmwareImageDownload(256, 0x400, c, d); },
         Admin, 0x11, 0, 0, {255, 0x400, 0, 0, 0, 0}, 2, 1024},
        {"firmware commit", [](N& s, NvmeCompletion* c, DataBuffer d) { return s.nvmeFirmwareActivate(2, 1, c, d); },
         Admin, 0x10, 0, 0, {0x0A, 0, 0, 0, 0, 0}, 0, 0},
        {"firmware commit keeps the three-bit action", [](N& s, NvmeCompletion* c, DataBuffer d) { return s.nvmeFirmwareActivate(7, 5, c, d); },
         Admin, 0x10, 0, 0, {0x2F, 0, 0, 0, 0, 0}, 0, 0},
        {"format", [](N& s, NvmeCompletion* c, DataBuffer d) { return s.nvmeFormatNVM(1, 2, 1, 3, 1, 2, c, d); },
         Admin, 0x80, 1, 0, {0x572, 0, 0, 0, 0, 0}, 0, 0},
        {"format masks its fields", [](N& s, NvmeCompletion* c, DataBuffer d) { return s.nvmeFormatNVM(1, 0x0F, 3, 0xFF, 3, 0xFF, c, d); },
         Admin, 0x80, 1, 0, {0xFFF, 0, 0, 0, 0, 0}, 0, 0},
        {"format index 31 keeps its upper bits", [](N& s, NvmeCompletion* c, DataBuffer d) { return s.nvmeFormatNVM(1, 0x1F, 0, 0, 0, 0, c, d); },
         Admin, 0x80, 1, 0, {0x100F, 0, 0, 0, 0, 0}, 0, 0},
        {"format index 63", [](N& s, NvmeCompletion* c, DataBuffer d) { return s.nvmeFormatNVM(0xFFFFFFFF, 63, 1, 0, 0, 1, c, d); },
         Admin, 0x80, 0xFFFFFFFF, 0, {0x321F, 0, 0, 0, 0, 0}, 0, 0},
        {"namespace create", [](N& s, NvmeCompletion* c, DataBuffer d) { return s.nvmeNamespaceManagement(0, 0, c, d); },
         Admin, 0x0D, 0, 0, {0, 0, 0, 0, 0, 0}, 2, 4096},
        {"namespace delete moves no data", [](N& s, NvmeCompletion* c, DataBuffer d) { return s.nvmeNamespaceManagement(5, 1, c, d); },
         Admin, 0x0D, 5, 0, {1, 0, 0, 0, 0, 0}, 2, 0},
        {"namespace attach", [](N& s, NvmeCompletion* c, DataBuffer d) { return s.nvmeNamespaceAttachment(1, 0, c, d); },
         Admin, 0x15, 1, 0, {0, 0, 0, 0, 0, 0}, 2, 4096},
        {"security send", [](N& s, NvmeCompletion* c, DataBuffer d) { return s.nvmeSecuritySend(512, 0x0102, 0x01, c, d); },
         Admin, 0x81, 0, 0, {0x01010200, 512, 0, 0, 0, 0}, 2, 512},
        {"security receive", [](N& s, NvmeCompletion* c, DataBuffer d) { return s.nvmeSecurityReceive(2048, 1, 0xEF, c, d); },
         Admin, 0x82, 0, 0, {0xEF000100, 2048, 0, 0, 0, 0}, 4, 2048},
        {"abort", [](N& s, NvmeCompletion* c, DataBuffer d) { return s.nvmeAbort(0x1234, 1, c, d); },
         Admin, 0x08, 0, 0, {0x12340001, 0, 0, 0, 0, 0}, 0, 0},
        {"vendor specific", [](N& s, NvmeCompletion* c, DataBuffer d) { return s.nvmeVendorSpecific(0x000500C2, 1, 1, 2, 3, 4, 5, 6, 2, 4096, c, d); },
         Admin, 0xC2, 1, 0, {1, 2, 3, 4, 5, 6}, 4, 4096},
        {"test write", [](N& s, NvmeCompletion* c, DataBuffer d) { return s.nvmeTestCmdWrite(0x12, 0x34, 0x56, 16, c, d); },
         Admin, 0xE1, 0, 0, {16, 0x56, 0x12, 0x34, 0, 0}, 2, 64},
        {"test read", [](N& s, NvmeCompletion* c, DataBuffer d) { return s.nvmeTestCmdRead(0x12, 0x34, 0x56, 16, c, d); },
         Admin, 0xE2, 0, 0, {16, 0x56, 0x12, 0x34, 0, 0}, 4, 64},
    };
    for (const NvmeCase& c : cases)
        Check(c);
}

// The first argument is a whole dword, not just an opcode. 0x0005A1C2 splits from the low end into
// opcode 0xC2, flags 0xA1 and the upper half 0x0005, and none of these may be dropped.
TEST_F(NvmeBuilders, VendorCommandCarriesItsWholeFirstDword)
{
    std::vector<uint8_t> buffer(512);
    EXPECT_EQ(set.nvmeVendorSpecific(0x0005A1C2, 0, 0, 0, 0, 0, 0, 0, 1, 512, nullptr, buffer), 0);
    const NvmeAdminCmd block = drive.Last().Nvme();
    EXPECT_EQ(block.opcode, 0xC2);
    EXPECT_EQ(block.flags, 0xA1);
    EXPECT_EQ(block.rsvd1, 0x0005);
    // Direction argument 1 becomes protocol flag 2; the vendor row in the admin table passes 2 and
    // expects 4.
    EXPECT_EQ(drive.Last().protocolFlags, 2);
}

// The dword count is sent less one, its low 16 bits in the upper half of cdw10 and the rest in
// cdw11. 128 becomes 0x7F and, with log id 0x02, 0x007F0002. 65537 becomes 0x10000, so the low
// part is 0 and cdw11 is 1; losing cdw11 would turn that request into a single dword.
TEST_F(NvmeBuilders, GetLogPageDwordCounts)
{
    // The pages hold 64 bytes while the rows ask for 4 to 262148. What is tested is the requested
    // length, not how much log data exists.
    for (uint8_t logId : {0x02, 0x03, 0x07, 0xCA})
        drive.SetLogPage(logId, std::vector<uint8_t>(64, 1));
    const NvmeCase cases[] = {
        {"128 dwords", [](N& s, NvmeCompletion* c, DataBuffer d) { return s.nvmeGetLogPage(0x02, 128, 0xFFFFFFFF, c, d); },
         Admin, 0x02, 0xFFFFFFFF, 0, {0x007F0002, 0, 0, 0, 0, 0}, 4, 512},
        {"one dword", [](N& s, NvmeCompletion* c, DataBuffer d) { return s.nvmeGetLogPage(0x03, 1, 0, c, d); },
         Admin, 0x02, 0, 0, {0x00000003, 0, 0, 0, 0, 0}, 4, 4},
        {"4096 dwords still fit the short field", [](N& s, NvmeCompletion* c, DataBuffer d) { return s.nvmeGetLogPage(0xCA, 4096, 0, c, d); },
         Admin, 0x02, 0, 0, {0x0FFF00CA, 0, 0, 0, 0, 0}, 4, 16384},
        {"4097 dwords use NUMDL", [](N& s, NvmeCompletion* c, DataBuffer d) { return s.nvmeGetLogPage(0x07, 4097, 0, c, d); },
         Admin, 0x02, 0, 0, {0x10000007, 0, 0, 0, 0, 0}, 4, 16388},
        {"65537 dwords use NUMDU", [](N& s, NvmeCompletion* c, DataBuffer d) { return s.nvmeGetLogPage(0x07, 65537, 0, c, d); },
         Admin, 0x02, 0, 0, {0x00000007, 1, 0, 0, 0, 0}, 4, 262148},
    };
    for (const NvmeCase& c : cases)
        Check(c);
}

// Transfer lengths follow from the arguments. Compare takes its block count from 0, so 1 means two
// blocks, 1024 bytes. Dataset management also counts from 0, at 16 bytes a range: 0 gives 16 bytes
// and 255 gives 4096. The reservation report takes a true dword count, so 256 is sent as 255 and
// moves 1024 bytes. Write zeroes moves nothing whatever its block count.
TEST_F(NvmeBuilders, NvmCommandsGoToTheIoQueueOfTheirNamespace)
{
    // A 64-bit block address is split low half first: 0x100000002 gives cdw10 = 2 and cdw11 = 1.
    // In write zeroes the two true flags take bits 31 and 30, 0xF starts at bit 26 and the count 7
    // sits at the bottom, which makes 0xFC000007. Reservation register packs 2 << 30, 1 << 3 and 1
    // into 0x80000009; release packs 3 << 8, 1 << 3 and 1 into 0x0309.
    const NvmeCase cases[] = {
        {"flush", [](N& s, NvmeCompletion* c, DataBuffer d) { return s.nvmeFlush(0xAA, 1, c, d); },
         Io, 0x00, 1, 0xAA, {0, 0, 0, 0, 0, 0}, 0, 0},
        {"write uncorrectable", [](N& s, NvmeCompletion* c, DataBuffer d) { return s.nvmeWriteUncorrectable(0, 1, 0x100000002, 7, c, d); },
         Io, 0x04, 1, 0, {2, 1, 7, 0, 0, 0}, 0, 0},
        {"write zeroes",
         [](N& s, NvmeCompletion* c, DataBuffer d) {
             return s.nvmeWriteZeroes(0, 2, 0x10, true, true, 0xF, 7, 0x11223344, 0xFFFF, 0x1234, c, d);
         },
         Io, 0x08, 2, 0, {0x10, 0, 0xFC000007, 0, 0x11223344, 0xFFFF1234}, 0, 0},
        {"compare moves its blocks",
         [](N& s, NvmeCompletion* c, DataBuffer d) { return s.nvmeCompare(0, 1, 0x20, 1, 0, false, false, 0, 0, 0, c, d); },
         Io, 0x05, 1, 0, {0x20, 0, 1, 0, 0, 0}, 0, 1024},
        {"dataset management, one range",
         [](N& s, NvmeCompletion* c, DataBuffer d) { return s.nvmeDatasetManagement(0, 1, 0, false, false, true, c, d); },
         Io, 0x09, 1, 0, {0, 4, 0, 0, 0, 0}, 0, 16},
        {"dataset management, 256 ranges",
         [](N& s, NvmeCompletion* c, DataBuffer d) { return s.nvmeDatasetManagement(0, 1, 255, true, true, false, c, d); },
         Io, 0x09, 1, 0, {255, 3, 0, 0, 0, 0}, 0, 4096},
        {"reservation register",
         [](N& s, NvmeCompletion* c, DataBuffer d) { return s.nvmeReservationRegister(0, 1, 2, true, 1, c, d); },
         Io, 0x0D, 1, 0, {0x80000009, 0, 0, 0, 0, 0}, 0, 16},
        {"reservation report counts from 0",
         [](N& s, NvmeCompletion* c, DataBuffer d) { return s.nvmeReservationReport(0, 1, 256, c, d); },
         Io, 0x0E, 1, 0, {255, 0, 0, 0, 0, 0}, 0, 1024},
        {"reservation acquire",
         [](N& s, NvmeCompletion* c, DataBuffer d) { return s.nvmeReservationAcquire(0, 1, 3, false, 2, c, d); },
         Io, 0x11, 1, 0, {0x0302, 0, 0, 0, 0, 0}, 0, 16},
        {"reservation release",
         [](N& s, NvmeCompletion* c, DataBuffer d) { return s.nvmeReservationRelease(0, 1, 3, true, 1, c, d); },
         Io, 0x15, 1, 0, {0x0309, 0, 0, 0, 0, 0}, 0, 8},
    };
    for (const NvmeCase& c : cases)
        Check(c);
}

// The two queues reuse opcode numbers, so falling back to the admin queue would run a different
// command. By the tables above, dataset management (0x09) would be Set Features, write zeroes
// (0x08) Abort, and reservation release (0x15) Namespace Attachment.
TEST_F(NvmeBuilders, WithoutAnIoRouteNvmCommandsAreRefusedAndNeverReachTheAdminQueue)
{
    drive.SetIoRoute(false);
    std::vector<uint8_t> buffer(4096);
    const std::function<int32_t()> calls[] = {
        [&] { return set.nvmeFlush(0, 1, nullptr, buffer); },
        [&] { return set.nvmeDatasetManagement(0, 1, 0, false, false, true, nullptr, buffer); },
        [&] { return set.nvmeWriteZeroes(0, 1, 0, false, false, 0, 0, 0, 0, 0, nullptr, buffer); },
        [&] { return set.nvmeReservationRelease(0, 1, 0, false, 0, nullptr, buffer); },
    };
    for (const auto& call : calls)
        EXPECT_EQ(call(), 247);
    // A refused command may or may not be recorded; the rule is only that nothing recorded went by
    // another route.
    for (const SimCommand& sent : drive.Commands())
        EXPECT_EQ(sent.route, SimRoute::NvmeIo);
}

// The operating system's driver owns the queues, so these four builders refuse with 247, the code
// also used for a missing I/O route, and send nothing even with plausible arguments.
TEST_F(NvmeBuilders, KernelQueuesAreNeverCreatedOrDeleted)
{
    std::vector<uint8_t> buffer(4096);
    EXPECT_EQ(set.nvmeCreateIOSubmissionQueue(64, 9, 9, 1, true, 0x1000, nullptr, buffer), 247);
    EXPECT_EQ(set.nvmeCreateIOCompletionQueue(64, 9, 3, true, true, 0x2000, nullptr, buffer), 247);
    EXPECT_EQ(set.nvmeDeleteIOSubmissionQueue(1, nullptr, buffer), 247);
    EXPECT_EQ(set.nvmeDeleteIOCompletionQueue(1, nullptr, buffer), 247);
    EXPECT_EQ(drive.CommandCount(), 0u);
}

// The first three counts are sent less one, so 0 has no encoding and would wrap to the largest
// value. The format index has six bits, which makes 63 the highest one accepted. All four calls
// return 73 before anything is sent.
TEST_F(NvmeBuilders, RefusesCountsTheCommandCannotCarry)
{
    std::vector<uint8_t> buffer(4096);
    NvmeCompletion completion;
    EXPECT_EQ(set.nvmeGetLogPage(2, 0, 0, &completion, buffer), 73);
    EXPECT_EQ(set.nvmeFirmwareImageDownload(0, 0, &completion, buffer), 73);
    EXPECT_EQ(set.nvmeReservationReport(0, 1, 0, &completion, buffer), 73);
    // Index 64 would reach the controller as format 0.
    EXPECT_EQ(set.nvmeFormatNVM(1, 64, 0, 0, 0, 0, &completion, buffer), 73);
    EXPECT_EQ(drive.CommandCount(), 0u);
}

TEST_F(NvmeBuilders, ABufferShorterThanTheTransferIsNotSent)
{
    std::vector<uint8_t> small(512);
    NvmeCompletion completion;
    EXPECT_EQ(set.nvmeIdentify(1, 0, 0, &completion, small), 141);
    // 129 dwords are 516 bytes, 4 more than the buffer holds.
    EXPECT_EQ(set.nvmeGetLogPage(2, 129, 0, &completion, small), 141);
    // The range count starts from 0, so 32 means 33 ranges, 528 bytes; 31 would fit exactly.
    EXPECT_EQ(set.nvmeDatasetManagement(0, 1, 32, false, false, true, &completion, small), 141);
    EXPECT_EQ(set.nvmeSetFeatures(3, 0, 0, 0, 0, 0, 0, 1024, &completion, small), 141);
    EXPECT_EQ(drive.CommandCount(), 0u);
    // The part of the buffer that a command does not move stays untouched.
    std::vector<uint8_t> large(8192, 0xEE);
    EXPECT_EQ(set.nvmeIdentify(1, 0, 0, &completion, large), 0);
    // The length comes from the command, not from the buffer, although the buffer is twice as
    // long.
    EXPECT_EQ(drive.Last().dataLength, 4096u);
    EXPECT_EQ(large[4096], 0xEE);
}

TEST_F(NvmeBuilders, CompareMovesLogicalBlocksOfTheNamespace)
{
    // The command set and the simulated drive each hold a block size, so both are changed
    // together. Two blocks of 4096 bytes then make 8192.
    SetSectorSize(attributes, 4096);
    drive.SetLbaSize(4096);
    std::vector<uint8_t> buffer(8192);
    EXPECT_EQ(set.nvmeCompare(0, 1, 0, 1, 0, false, false, 0, 0, 0, nullptr, buffer), 0);
    EXPECT_EQ(drive.Last().dataLength, 8192u);
    // With a sector size of 0 the transfer length cannot be worked out, and the call returns 141,
    // the same code as for a buffer that is too short.
    SetSectorSize(attributes, 0);
    EXPECT_EQ(set.nvmeCompare(0, 1, 0, 1, 0, false, false, 0, 0, 0, nullptr, buffer), 141);
}

// ---- Results ----

TEST_F(NvmeBuilders, GetLogPageTurnsOnlyTheInvalidLogPageStatusInto325)
{
    struct Case
    {
        const char* name;
        SimNvmeReply reply;
        int32_t result;
    };
    // Status takes the status type, then the code. Both must match for 325: type 1 with code 09h.
    // The same code under type 0 or 2, or another code under type 1, gives the general 191. A
    // transport failure is negative and comes back unchanged.
    const Case cases[] = {
        {"success", SimNvmeReply::Data({1, 2, 3}), 0},
        {"command specific 09h: invalid log page", SimNvmeReply::Status(1, 0x09), 325},
        {"generic 09h is another status", SimNvmeReply::Status(0, 0x09), 191},
        {"invalid field", SimNvmeReply::Status(0, 0x02), 191},
        {"another command specific code", SimNvmeReply::Status(1, 0x0A), 191},
        {"media error type", SimNvmeReply::Status(2, 0x09), 191},
        {"ioctl failure", SimNvmeReply::Fail(-5), -5},
    };
    std::vector<uint8_t> buffer(512);
    for (const Case& c : cases)
    {
        drive.AddReply({false, 0x02}, c.reply, true);
        // A fresh block for each row, so no status is left over from the row before.
        NvmeCompletion completion;
        EXPECT_EQ(set.nvmeGetLogPage(0x02, 128, 0xFFFFFFFF, &completion, buffer), c.result) << c.name;
    }
}

TEST_F(NvmeBuilders, TheCompletionCarriesStatusAndTheWholeResult)
{
    NvmeCompletion completion;
    // The result is wider than 32 bits, so a path that kept only the first dword would lose the
    // leading 1: dw0 holds 0x23456789 and Result() must give all of it.
    drive.AddReply({false, 0x0A, 0xCD}, SimNvmeReply::Result(0x0000000123456789ull));
    EXPECT_EQ(set.nvmeGetFeatures(0xCD, 0, 0, 0, &completion, DataBuffer()), 0);
    EXPECT_EQ(completion.dw0, 0x23456789u);
    EXPECT_EQ(completion.Result(), 0x0000000123456789ull);

    drive.AddReply({false, 0x06}, SimNvmeReply::Status(0, 0x02));
    std::vector<uint8_t> buffer(4096);
    EXPECT_EQ(set.nvmeIdentify(1, 0, 0, &completion, buffer), 191);
    // The status field starts at bit 17 of dw3, above the phase bit, so type 0 with code 2 is 2 <<
    // 17 = 0x00040000.
    EXPECT_EQ(completion.dw3, 0x00040000u);
    // A caller without a completion block still gets the status.
    EXPECT_EQ(set.nvmeIdentify(1, 0, 0, nullptr, buffer), 191);
}

TEST_F(NvmeBuilders, IdentifyDataLandsInTheCallersBuffer)
{
    std::vector<uint8_t> page(4096, 0);
    // The first and last bytes are marked, so a shifted or shortened copy shows up.
    page[0] = 0xCD;
    page[4095] = 0x42;
    drive.SetIdentifyController(page);
    // Filled with 0xFF because the page is mostly 0; bytes that were never written would otherwise
    // look right.
    std::vector<uint8_t> buffer(4096, 0xFF);
    EXPECT_EQ(set.nvmeIdentify(1, 0, 0, nullptr, buffer), 0);
    EXPECT_EQ(buffer, page);
}

// ---- Debug records ----

TEST(NvmeCommandText, ShowsTheSubmissionFields)
{
    NvmeAdminCmd command;
    command.opcode = 0x06;
    command.cdw10 = 1;
    const std::string text = CommandSet_NVME::FormatNvmeCommand(command);
    // rfind with position 0 matches only at the start, so this tests the prefix without searching
    // the rest of the text.
    EXPECT_EQ(text.rfind("NVMe Admin Command: \n  OPCODE    : 6(0x06) \n  FUSE      : 0(0x0) \n", 0), 0u) << text;
    EXPECT_NE(text.find("  CDW10     : 1(0x00000001) \n"), std::string::npos);
    EXPECT_NE(text.find("  PRP1      : 0(0x0000000000000000) \n"), std::string::npos);
    // Fixes the number of lines, so a field added to or dropped from the text fails here.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 15);

    // The fused operation is the low two bits of flags: 0xFE ends in binary 10, so the text shows
    // 2 and not the whole byte.
    command.flags = 0xFE;
    command.nsid = 0xFFFFFFFF;
    // Eight different bytes, so swapped halves or a cut to 32 bits would change both the decimal
    // and the hex text.
    command.metadata = 0x0102030405060708ull;
    const std::string other = CommandSet_NVME::FormatNvmeCommand(command);
    EXPECT_NE(other.find("  FUSE      : 2(0x2) \n"), std::string::npos);
    EXPECT_NE(other.find("  NSID      : 4294967295(0xFFFFFFFF) \n"), std::string::npos);
    EXPECT_NE(other.find("  MPTR      : 72623859790382856(0x0102030405060708) \n"), std::string::npos);
}

// The I/O command is logged under the same "NVMe Admin Command" heading as the admin ones, so the
// heading does not tell the queue.
TEST_F(NvmeBuilders, EveryBuilderButSetFeaturesWritesOneDebugRecord)
{
    // Must exist before the calls, since it collects what they log.
    CapturedLog log;
    std::vector<uint8_t> buffer(4096);
    EXPECT_EQ(set.nvmeIdentify(1, 0, 0, nullptr, buffer), 0);
    EXPECT_EQ(set.nvmeFormatNVM(1, 0, 0, 0, 0, 0, nullptr, buffer), 0);
    EXPECT_EQ(set.nvmeDatasetManagement(0, 1, 0, false, false, true, nullptr, buffer), 0);
    EXPECT_EQ(set.nvmeSetFeatures(6, 0, 1, 0, 0, 0, 0, 0, nullptr, buffer), 0);
    for (const char* builder : {"nvmeIdentify", "nvmeFormatNVM", "nvmeDatasetManagement"})
    {
        const std::vector<LogRecord> records = log.From(builder);
        ASSERT_EQ(records.size(), 1u) << builder;
        EXPECT_EQ(records[0].fileName, "CommandSet_NVME");
        EXPECT_EQ(records[0].levelText, Logger::LevelText(LogDebug));
        EXPECT_EQ(records[0].message.rfind("NVMe Admin Command: \n", 0), 0u);
    }
    EXPECT_TRUE(log.From("nvmeSetFeatures").empty());
    // Counts by text rather than by function name, so a Set Features block logged under some other
    // name would still raise the total above 3.
    size_t commandTexts = 0;
    for (const LogRecord& record : log.records)
        commandTexts += record.message.rfind("NVMe Admin Command: \n", 0) == 0 ? 1 : 0;
    EXPECT_EQ(commandTexts, 3u) << "Set Features was logged";
}

// ---- Over the real NVMe path ----

TEST(NvmeOverTheDriver, NvmCommandsUseTheIoPassthroughOfTheNamespaceNode)
{
    FakeKernel kernel;
    kernel.AddNvmeController("/dev/nvme0", [](const NvmeRequest&) { return NvmeReply{}; });
    kernel.AddNvmeNamespace("/dev/nvme0n1", "/dev/nvme0", 1);
    // Puts the fake kernel in place before the path is built; being declared earlier, it is also
    // destroyed after the path.
    OsInterface::Scope scope(kernel);
    AttributeCollection attributes;
    CommandPath_NVME path("/dev/nvme0n1");
    CommandSet_NVME set(&attributes, &path);

    std::vector<uint8_t> ranges(16, 0);
    NvmeCompletion completion;
    EXPECT_EQ(set.nvmeDatasetManagement(0, 1, 0, false, false, true, &completion, ranges), 0);
    ASSERT_FALSE(kernel.NvmeRequests().empty());
    // Looks at the latest request, so the test does not depend on how many came before it.
    const NvmeRequest& request = kernel.NvmeRequests().back();
    EXPECT_TRUE(request.ioQueue);
    EXPECT_EQ(request.command.opcode, 0x09);
    EXPECT_EQ(request.command.nsid, 1u);
    // The builder leaves data_len at 0; here the path has filled it in from the 16-byte transfer.
    EXPECT_EQ(request.command.data_len, 16u);

    std::vector<uint8_t> page(4096);
    EXPECT_EQ(set.nvmeIdentify(1, 0, 0, &completion, page), 0);
    // The node of a namespace still takes admin commands: Identify through the same path goes to
    // the admin queue.
    EXPECT_FALSE(kernel.NvmeRequests().back().ioQueue);
}

TEST(NvmeOverTheDriver, AControllerWithoutANamespaceNodeRefusesNvmCommands)
{
    FakeKernel kernel;
    kernel.AddNvmeController("/dev/nvme0", [](const NvmeRequest&) { return NvmeReply{}; });
    OsInterface::Scope scope(kernel);
    AttributeCollection attributes;
    CommandPath_NVME path("/dev/nvme0");
    CommandSet_NVME set(&attributes, &path);
    std::vector<uint8_t> ranges(16, 0);
    // The controller node has no I/O queue to offer, so the real path gives the same 247 as the
    // simulated drive without an I/O route.
    EXPECT_EQ(set.nvmeDatasetManagement(0, 1, 0, false, false, true, nullptr, ranges), 247);
    for (const NvmeRequest& request : kernel.NvmeRequests())
        EXPECT_NE(request.command.opcode, 0x09) << "reached the admin queue as Set Features";
}

// ---- Asynchronous events ----

std::atomic<int> callbackOrder{0};
// The callbacks are plain functions and cannot capture, so they report through these globals. They
// are atomic because the worker thread writes them. Each holds the position at which its callback
// last ran, counted from 1 after callbackOrder is reset.
std::atomic<int> firstCallbackAt{0};
std::atomic<int> secondCallbackAt{0};

void FirstCallback(QueuedCompletionRecord*)
{
    firstCallbackAt = ++callbackOrder;
}
void SecondCallback(QueuedCompletionRecord*)
{
    secondCallbackAt = ++callbackOrder;
}

// Follows one request from start to callbacks: the factory makes a separate path, the worker sends
// on it, stores status and completion in the record, then calls Callback1 before Callback2.
TEST(NvmeAsynchronousEvents, OneRequestOnItsOwnPathThenBothCallbacks)
{
    AttributeCollection attributes;
    SimNvmeDrive devicePath;
    CommandSet_NVME set(&attributes, &devicePath);
    SimNvmeDrive* eventPath = nullptr;
    QueuedCompletionRecord record;
    record.Callback1 = &FirstCallback;
    record.Callback2 = &SecondCallback;
    callbackOrder = 0;

    ASSERT_TRUE(set.StartAsynchronousEventRequest(
        [&eventPath]() -> std::unique_ptr<CommandPath> {
            auto path = std::make_unique<SimNvmeDrive>();
            path->AddReply({false, 0x0C}, SimNvmeReply::Result(0x00010002));
            // Taken before ownership is handed over. The worker may have deleted the path by the
            // time the test checks this pointer, so it is compared with null, never dereferenced.
            eventPath = path.get();
            return path;
        },
        &record));
    // The record and the callback counters are read only after this returns; until then the worker
    // may still be writing them.
    set.WaitForAsynchronousEvent();

    EXPECT_EQ(record.Status, 0);
    NvmeCompletion completion;
    // Response holds the completion as raw bytes, so it is copied into a typed block instead of
    // being cast.
    std::memcpy(&completion, record.Response, sizeof(completion));
    EXPECT_EQ(completion.dw0, 0x00010002u);
    EXPECT_EQ(firstCallbackAt.load(), 1);
    EXPECT_EQ(secondCallbackAt.load(), 2);
    EXPECT_EQ(devicePath.CommandCount(), 0u) << "the device's own path stays free";
    EXPECT_NE(eventPath, nullptr);
    EXPECT_FALSE(CommandSet_NVME::IsAerRunning());
}

TEST(NvmeAsynchronousEvents, AFailedRequestStillCallsBack)
{
    AttributeCollection attributes;
    SimNvmeDrive devicePath;
    QueuedCompletionRecord record;
    record.Callback1 = &FirstCallback;
    callbackOrder = 0;
    {
        // The inner scope destroys the command set while the record is still alive, because the
        // worker writes to the record until it ends.
        CommandSet_NVME set(&attributes, &devicePath);
        ASSERT_TRUE(set.StartAsynchronousEventRequest(
            []() -> std::unique_ptr<CommandPath> {
                auto path = std::make_unique<SimNvmeDrive>();
                // The transport's own negative code must reach record.Status unchanged.
                path->FailNextSend(-4);
                return path;
            },
            &record));
        // The destructor waits for the request before the record goes away.
    }
    EXPECT_EQ(record.Status, -4);
    EXPECT_EQ(firstCallbackAt.load(), 1);
}

// A drive path whose transport throws (no memory for the request, say).
struct ThrowingPath : public SimNvmeDrive
{
    // Replaces the send itself, so the path is made normally and the exception starts in the
    // middle of the request.
    int32_t SendOpcodeCore(void*, uint8_t, void*, uint8_t, uint8_t, DataBuffer) override
    {
        throw std::bad_alloc();
    }
};

// Keeps the status as the second callback saw it, which shows that the failure was stored before
// that callback ran. It starts at -1, a value no row expects.
std::atomic<int> secondCallbackStatus{-1};
void ThrowingFirstCallback(QueuedCompletionRecord*)
{
    // Takes its position before throwing, so the test can tell that it ran.
    firstCallbackAt = ++callbackOrder;
    throw std::runtime_error("the event's work failed");
}
void StatusSecondCallback(QueuedCompletionRecord* record)
{
    secondCallbackAt = ++callbackOrder;
    secondCallbackStatus = record->Status;
}

// An exception on the event worker's thread fails the request; the callbacks still run, the
// worker ends, and nothing ends the process.
TEST(NvmeAsynchronousEvents, AThrowOnTheWorkerEndsTheRequestAsFailed)
{
    struct Case
    {
        const char* name;
        std::function<std::unique_ptr<CommandPath>()> makePath;
        bool firstThrows;
        int32_t status;
    };
    // An exception at any of the three stages gives status 4. In the last row the send itself does
    // not throw, so the 4 comes from the callback's exception.
    const Case cases[] = {
        {"the path cannot be made", []() -> std::unique_ptr<CommandPath> { throw std::bad_alloc(); }, false, 4},
        {"the send throws", []() -> std::unique_ptr<CommandPath> { return std::make_unique<ThrowingPath>(); },
         false, 4},
        {"the first callback throws",
         []() -> std::unique_ptr<CommandPath> { return std::make_unique<SimNvmeDrive>(); }, true, 4},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        AttributeCollection attributes;
        SimNvmeDrive devicePath;
        CommandSet_NVME set(&attributes, &devicePath);
        QueuedCompletionRecord record;
        record.Callback1 = c.firstThrows ? &ThrowingFirstCallback : &FirstCallback;
        record.Callback2 = &StatusSecondCallback;
        callbackOrder = 0;
        secondCallbackStatus = -1;
        ASSERT_TRUE(set.StartAsynchronousEventRequest(c.makePath, &record));
        set.WaitForAsynchronousEvent();
        EXPECT_EQ(record.Status, c.status);
        // The first callback runs even when the path could not be made and nothing was sent.
        EXPECT_EQ(firstCallbackAt.load(), 1);
        // A throw from the first callback must not keep the second from running.
        EXPECT_EQ(secondCallbackAt.load(), 2);
        EXPECT_EQ(secondCallbackStatus.load(), c.status);
        EXPECT_FALSE(CommandSet_NVME::IsAerRunning());
    }
}

// Calls the worker body directly on the test's own thread, so there is nothing to wait for. The
// body owns the path and deletes it, which is why the commands have to be saved on destruction.
TEST(NvmeAsynchronousEvents, TheWorkerBodyBuildsAnEventRequest)
{
    // The drive hands over what it received when the worker body deletes it.
    std::vector<SimCommand> received;
    struct Keep : public SimNvmeDrive
    {
        std::vector<SimCommand>* out = nullptr;
        // Runs before the base class is destroyed, so the list of commands can still be read here.
        ~Keep() override
        {
            if (out)
                *out = Commands();
        }
    };
    auto keep = std::make_unique<Keep>();
    // Points at a vector declared before the path, so it is still there when the destructor writes
    // to it.
    keep->out = &received;
    QueuedCompletionRecord record;
    CommandSet_NVME::RunAsynchronousEventRequest(std::move(keep), &record);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].route, SimRoute::NvmeAdmin);
    const NvmeAdminCmd block = received[0].Nvme();
    EXPECT_EQ(block.opcode, 0x0C);
    EXPECT_EQ(block.cdw10, 0u);
    EXPECT_EQ(received[0].dataLength, 0u);
}

} // namespace
