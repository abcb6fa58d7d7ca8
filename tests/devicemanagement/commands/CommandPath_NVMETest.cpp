/*
 * Checks how CommandPath_NVME turns a command block into kernel requests, and the kernel's answer
 * back into a status, a completion, stored images and log text. The tests run the path against a
 * FakeKernel that records what it receives and takes its replies from a function the test can
 * replace, so both ends of a send can be compared. Sizes and the target node are settled before
 * the kernel is called, which the tests show by counting requests. Device nodes must be registered
 * before a path is built, because the constructor opens its node at once.
 */
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "PathTestLog.h"
#include "devicemanagement/commands/CommandPath_NVME.h"
#include "devicemanagement/commands/NvmeSubmissionImage.h"
#include "tests/support/FakeKernel.h"

using namespace DeviceManagement;
using QuillonTest::FakeKernel;
using QuillonTest::NvmeReply;
using QuillonTest::NvmeRequest;
using QuillonTest::PathTestLog;

namespace
{

// Member order matters: kernel is built first and destroyed last, scope_ refers to it, and path,
// declared last, is destroyed while both still exist. Moving path above scope_ would keep it alive
// after the scope has ended.
class NvmePathTest : public ::testing::Test
{
protected:
    NvmePathTest() : scope_(kernel)
    {
        // The handler calls answer through this at send time instead of copying it, so a test can
        // assign a new answer after the path is open and have it used for the next command.
        kernel.AddNvmeController("/dev/nvme0", [this](const NvmeRequest& request) { return answer(request); });
        kernel.AddNvmeNamespace("/dev/nvme0n1", "/dev/nvme0", 1);
        kernel.AddNvmeNamespace("/dev/nvme0n2", "/dev/nvme0", 2);
        kernel.AddDirectory("/sys/class/nvme/nvme0/nvme0n1");
        kernel.AddDirectory("/sys/class/nvme/nvme0/nvme0n2");
        kernel.AddFile("/sys/class/nvme/nvme0/serial", "S1\n");
        kernel.AddFile("/sys/class/block/nvme0n1/nsid", "1\n");
        kernel.AddFile("/sys/class/block/nvme0n2/nsid", "2\n");
        kernel.AddFile("/sys/class/block/nvme0n1/queue/logical_block_size", "512\n");
        path = std::make_unique<CommandPath_NVME>("/dev/nvme0");
    }

    FakeKernel kernel;
    std::function<NvmeReply(const NvmeRequest&)> answer = [](const NvmeRequest&) { return NvmeReply{}; };

private:
    OsInterface::Scope scope_;

protected:
    std::unique_ptr<CommandPath_NVME> path;
};

// Builds a log page command for a number of 32-bit words. The count is stored less one: 128 words
// become 7Fh in the upper half of cdw10, and with log 02h the field reads 007F0002h. A count of 0
// would wrap to FFFh, so callers must pass at least 1.
NvmeAdminCmd GetLogPage(uint8_t log, uint16_t dwords)
{
    NvmeAdminCmd command;
    command.opcode = 0x02;
    command.nsid = 0xFFFFFFFF;
    command.cdw10 = (static_cast<uint32_t>((dwords - 1) & 0xFFF) << 16) | log;
    command.cdw12 = 0x12345678;
    command.cdw15 = 0xCAFEF00D;
    return command;
}

TEST_F(NvmePathTest, AdminSendFillsAddressLengthAndTimeoutAndReturnsTheResult)
{
    answer = [](const NvmeRequest& request) {
        NvmeReply reply;
        // Different values in the two halves show whether the upper 32 bits survive; a small
        // result would pass even if they were lost.
        reply.result = 0x0000000100000002ull;
        // Sized from the length the path put in the request, not from the buffer, so the check of
        // byte 511 also depends on data_len being right.
        reply.dataIn.assign(request.command.data_len, 0x7E);
        return reply;
    };
    std::vector<uint8_t> buffer(512, 0);
    NvmeAdminCmd command = GetLogPage(0x02, 128);
    NvmeCompletion completion;
    ASSERT_EQ(0, path->SendNvmeAdmin(command, completion, DataBuffer(buffer)));

    const NvmeRequest& sent = kernel.NvmeRequests().back();
    EXPECT_EQ(CommandPath_NVME::IoctlAdmin64Cmd, sent.ioctl);
    EXPECT_FALSE(sent.ioQueue);
    EXPECT_EQ(0x007F0002u, sent.command.cdw10);
    EXPECT_EQ(512u, sent.command.data_len);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(buffer.data()), sent.command.addr);
    EXPECT_EQ(60000u, sent.command.timeout_ms);
    EXPECT_EQ(0x7E, buffer[511]);

    // The 64-bit result reaches the completion whole.
    EXPECT_EQ(0x0000000100000002ull, completion.Result());
    EXPECT_EQ(0u, completion.dw3);
    // The caller's block is updated in place with the address, the length and the low 32 bits of
    // the result, which is why 100000002h reads back as 2.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(buffer.data()), command.addr);
    EXPECT_EQ(512u, command.data_len);
    EXPECT_EQ(2u, command.result);

    // The command image is the submission entry; the response image starts with the completion.
    NvmeSubmissionImage image;
    std::memcpy(&image, path->GetLastCommand(), sizeof(image));
    EXPECT_EQ(0x02u, image.cdw0);
    EXPECT_EQ(0xFFFFFFFFu, image.nsid);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(buffer.data()), image.prp1);
    EXPECT_EQ(0u, image.prp2);
    EXPECT_EQ(0x007F0002u, image.cdw10);
    EXPECT_EQ(0x12345678u, image.cdw12);
    EXPECT_EQ(0xCAFEF00Du, image.cdw15);
    EXPECT_EQ(0, std::memcmp(path->GetLastResponse(), &completion, sizeof(completion)));

    // A timeout the builder set is kept; otherwise the path's own goes out.
    struct Timeout
    {
        int32_t pathSeconds;
        uint32_t commandMs;
        uint32_t sentMs;
    };
    for (const Timeout& t : {Timeout{60, 1234, 1234}, Timeout{5, 0, 5000}, Timeout{0, 0, 0}})
    {
        path->SetTimeout(t.pathSeconds);
        NvmeAdminCmd again = GetLogPage(0x02, 128);
        again.timeout_ms = t.commandMs;
        ASSERT_EQ(0, path->SendNvmeAdmin(again, completion, DataBuffer(buffer)));
        EXPECT_EQ(t.sentMs, kernel.NvmeRequests().back().command.timeout_ms);
        // The timeout that was sent must not be written back. A block reused after SetTimeout
        // would otherwise carry the earlier value as if the builder had set it.
        EXPECT_EQ(t.commandMs, again.timeout_ms);
    }
}

TEST_F(NvmePathTest, MapsTheKernelsReturnToStatusAndCompletion)
{
    struct Case
    {
        const char* name;
        NvmeReply reply;
        int32_t expected;
        uint32_t dw3;
        const char* log;
    };
    auto status = [](uint16_t s) {
        NvmeReply reply;
        reply.status = s;
        return reply;
    };
    auto error = [](int e) {
        NvmeReply reply;
        reply.error = e;
        return reply;
    };
    // The status sits in dw3 from bit 17 up: 0106h shifted left by 17 is 020C0000h. For 4002h the
    // do-not-retry bit is dropped, leaving the same 00040000h as 0002h. A failed ioctl brings no
    // status from the controller, so the field is filled with 7FFh, which shifts to 0FFE0000h.
    const Case cases[] = {
        {"success", status(0x0000), 0, 0, nullptr},
        {"invalid field", status(0x0002), 191, 0x00040000, "Completion Queue Entry status: 00040000"},
        {"invalid field, do not retry", status(0x4002), 191, 0x00040000, "Completion Queue Entry status: 00040000"},
        {"invalid format", status(0x0106), 191, 0x020C0000, "Completion Queue Entry status: 020C0000"},
        {"invalid log page", status(0x0109), 191, 0x02120000, "Completion Queue Entry status: 02120000"},
        {"permission", error(EACCES), -EACCES, 0x0FFE0000, "Ioctl Error: Permission denied (13)"},
        {"timed out", error(EINTR), -EINTR, 0x0FFE0000, "Ioctl Error: Interrupted system call (4)"},
        {"refused", error(EINVAL), -EINVAL, 0x0FFE0000, "Ioctl Error: Invalid argument (22)"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        PathTestLog log;
        answer = [&c](const NvmeRequest&) { return c.reply; };
        std::vector<uint8_t> buffer(4096);
        NvmeAdminCmd command;
        command.opcode = 0x06;
        command.cdw10 = 1;
        NvmeCompletion completion;
        // Filled with ones so that a completion the path leaves untouched cannot match an expected
        // dw3, the 0 for success included.
        completion.dw3 = 0xFFFFFFFF;
        // 72 and 16 are the sizes of the admin block and the completion. SendOpcode takes the
        // block untyped and goes by its length; the 48-byte form further down is the user I/O one.
        EXPECT_EQ(c.expected, path->SendOpcode(&command, 72, &completion, 16, 4, DataBuffer(buffer)));
        EXPECT_EQ(c.dw3, completion.dw3);
        EXPECT_EQ(c.dw3, reinterpret_cast<const NvmeCompletion*>(path->GetLastResponse())->dw3);
        if (c.log)
        {
            EXPECT_TRUE(log.Contains(c.log)) << log.All();
        }
        // Every send is logged as a command, whatever its outcome.
        EXPECT_TRUE(log.Contains("Sent:\n")) << log.All();
        EXPECT_TRUE(log.Contains("Received:\n")) << log.All();
    }
}

TEST_F(NvmePathTest, FallsBackToThe32BitPassthroughOnOlderKernels)
{
    kernel.SetWidePassthrough(false);
    answer = [](const NvmeRequest&) {
        NvmeReply reply;
        reply.result = 0xAAAAAAAABBBBBBBBull;
        return reply;
    };
    NvmeAdminCmd command;
    command.opcode = 0x0A;
    command.cdw10 = 0x07;
    NvmeCompletion completion;
    ASSERT_EQ(0, path->SendNvmeAdmin(command, completion, DataBuffer()));
    EXPECT_EQ((std::vector<unsigned long>{CommandPath_NVME::IoctlAdmin64Cmd, CommandPath_NVME::IoctlAdminCmd}),
              kernel.Ioctls());
    // The 32-bit form has room for the lower half of the result only, so AAAAAAAAh is lost and dw1
    // must read 0.
    EXPECT_EQ(0xBBBBBBBBu, completion.dw0);
    EXPECT_EQ(0u, completion.dw1);

    // The path remembers: the next command goes straight to the 32-bit form.
    ASSERT_EQ(0, path->SendNvmeAdmin(command, completion, DataBuffer()));
    // Two requests from the first command plus one from the second; a path that tried the wide
    // form again would reach four.
    EXPECT_EQ(3u, kernel.Ioctls().size());
    EXPECT_EQ(CommandPath_NVME::IoctlAdminCmd, kernel.Ioctls().back());
}

TEST_F(NvmePathTest, RefusesBadBlocksAndBuffersBeforeAnyIoctl)
{
    struct Case
    {
        const char* name;
        uint8_t opcode;
        uint32_t cdw10;
        bool io;
        uint32_t bufferLength;
    };
    // The counts are zero-based: cdw10 1023 means 1024 words or 4096 bytes, and 255 means 256
    // ranges of 16 bytes, 4096 in all, so 4095 falls one byte short. The queue is part of the
    // choice, as 0Dh is namespace management on the admin queue and reservation register on the
    // I/O queue.
    const Case cases[] = {
        {"identify into 512 bytes", 0x06, 1, false, 512},
        {"log page of 512 bytes into 256", 0x02, 0x007F0002, false, 256},
        {"firmware chunk of 4096 bytes into 2048", 0x11, 1023, false, 2048},
        {"namespace create without its data", 0x0D, 0, false, 0},
        {"one dataset range into 8 bytes", 0x09, 0, true, 8},
        {"256 dataset ranges into 4095 bytes", 0x09, 255, true, 4095},
        {"reservation register without its keys", 0x0D, 0, true, 8},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> buffer(c.bufferLength);
        NvmeAdminCmd command;
        command.opcode = c.opcode;
        command.nsid = 1;
        command.cdw10 = c.cdw10;
        NvmeCompletion completion;
        // The ioctl list also holds attempts the kernel turned down, as the fallback test shows,
        // so an unchanged count means nothing was tried.
        size_t before = kernel.Ioctls().size();
        int32_t status = c.io ? path->SendNvmeIo(command, completion, DataBuffer(buffer))
                              : path->SendNvmeAdmin(command, completion, DataBuffer(buffer));
        EXPECT_EQ(141, status);
        EXPECT_EQ(before, kernel.Ioctls().size());
    }

    // What fits goes out, including commands whose size the opcode does not fix.
    std::vector<uint8_t> exact(4096);
    NvmeAdminCmd download;
    download.opcode = 0x11;
    download.cdw10 = 1023;
    NvmeCompletion completion;
    EXPECT_EQ(0, path->SendNvmeAdmin(download, completion, DataBuffer(exact)));
    NvmeAdminCmd setFeatures;
    setFeatures.opcode = 0x09;
    // On the admin queue 09h is not tied to a data length, so an empty buffer is accepted, while
    // the same opcode on the I/O queue was refused above for 8 bytes.
    EXPECT_EQ(0, path->SendNvmeAdmin(setFeatures, completion, DataBuffer()));

    // Wrong block and completion sizes, a closed path, an invalid buffer.
    uint8_t block[72] = {};
    uint8_t small[8] = {};
    size_t before = kernel.Ioctls().size();
    EXPECT_EQ(141, path->SendOpcode(block, 64, &completion, 16, 0, DataBuffer()));
    EXPECT_EQ(141, path->SendOpcode(block, 72, small, 8, 0, DataBuffer()));
    EXPECT_EQ(141, path->SendOpcode(block, 72, &completion, 16, 0, DataBuffer(nullptr, 4096)));
    EXPECT_EQ(before, kernel.Ioctls().size());
    CommandPath_NVME closed("/dev/nvme7");
    EXPECT_FALSE(closed.IsOpen());
    EXPECT_EQ(4, closed.SendOpcode(block, 72, &completion, 16, 0, DataBuffer()));
    EXPECT_EQ(4, closed.SendNvmeIo(download, completion, DataBuffer()));
    EXPECT_FALSE(closed.TestDevice());
    EXPECT_EQ(before, kernel.Ioctls().size());
}

// An NVM command has to reach the block node of the namespace it names. A controller path finds
// that node by nsid and sends there; a namespace path accepts only its own id. Ids 0 and FFFFFFFFh
// name no single namespace and end in 247, just like the unknown id 3.
TEST_F(NvmePathTest, NvmCommandsGoToTheNamespacesIoQueueOrNowhere)
{
    kernel.AddNvmeController("/dev/nvme1", [](const NvmeRequest&) { return NvmeReply{}; });
    kernel.AddNvmeNamespace("/dev/nvme1n1", "/dev/nvme1", 5);
    // The directory name carries a controller part, c1, that the block node lacks, so the path has
    // to get from nvme1c1n1 to /dev/nvme1n1.
    kernel.AddDirectory("/sys/class/nvme/nvme1/nvme1c1n1"); // a multipath namespace
    kernel.AddFile("/sys/class/block/nvme1n1/nsid", "5\n");
    kernel.AddNvmeController("/dev/nvme2", [](const NvmeRequest&) { return NvmeReply{}; }); // no sysfs

    struct Case
    {
        const char* name;
        const char* pathNode;
        uint32_t nsid;
        int32_t expected;
        const char* node;
    };
    const Case cases[] = {
        {"controller, first namespace", "/dev/nvme0", 1, 0, "/dev/nvme0n1"},
        {"controller, second namespace", "/dev/nvme0", 2, 0, "/dev/nvme0n2"},
        {"controller, unknown namespace", "/dev/nvme0", 3, 247, nullptr},
        {"controller, namespace 0", "/dev/nvme0", 0, 247, nullptr},
        {"controller, every namespace", "/dev/nvme0", 0xFFFFFFFF, 247, nullptr},
        {"namespace node, its own id", "/dev/nvme0n1", 1, 0, "/dev/nvme0n1"},
        {"namespace node, another id", "/dev/nvme0n1", 2, 247, nullptr},
        {"multipath controller", "/dev/nvme1", 5, 0, "/dev/nvme1n1"},
        {"controller without sysfs", "/dev/nvme2", 1, 247, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CommandPath_NVME nvme(c.pathNode);
        ASSERT_TRUE(nvme.IsOpen());
        // Taken after the path opened its own node, so a namespace descriptor left open by the
        // send would raise the count.
        const size_t open = kernel.OpenDescriptors();
        const size_t requests = kernel.NvmeRequests().size();
        std::vector<uint8_t> ranges(16);
        NvmeAdminCmd dsm; // Dataset Management: on the admin queue 09h is Set Features
        dsm.opcode = 0x09;
        dsm.nsid = c.nsid;
        dsm.cdw11 = 0x4;
        NvmeCompletion completion;
        EXPECT_EQ(c.expected, nvme.SendNvmeIo(dsm, completion, DataBuffer(ranges)));
        EXPECT_EQ(open, kernel.OpenDescriptors());
        if (c.node)
        {
            ASSERT_EQ(requests + 1, kernel.NvmeRequests().size());
            const NvmeRequest& sent = kernel.NvmeRequests().back();
            EXPECT_EQ(c.node, sent.node);
            EXPECT_TRUE(sent.ioQueue);
            EXPECT_EQ(CommandPath_NVME::IoctlIo64Cmd, sent.ioctl);
            EXPECT_EQ(16u, sent.command.data_len);
            EXPECT_EQ(60000u, sent.command.timeout_ms);
        }
        else
        {
            EXPECT_EQ(requests, kernel.NvmeRequests().size());
        }
    }
    // Checked over the whole run: a refused NVM command must not be tried on the admin queue
    // instead, where its opcode means something else.
    for (unsigned long request : kernel.Ioctls())
        EXPECT_NE(CommandPath_NVME::IoctlAdminCmd, request);

    // The plain path has no I/O queue at all.
    CommandPath plain;
    NvmeAdminCmd flush;
    flush.nsid = 1;
    NvmeCompletion completion;
    EXPECT_EQ(247, plain.SendNvmeIo(flush, completion, DataBuffer()));
}

TEST_F(NvmePathTest, TestDeviceIdentifiesTheControllerWithoutTouchingTheImages)
{
    struct Case
    {
        const char* name;
        NvmeReply reply;
        bool expected;
    };
    NvmeReply failed;
    failed.status = 0x0002;
    NvmeReply refused;
    refused.error = ENOTTY;
    const Case cases[] = {{"answers", NvmeReply{}, true}, {"fails", failed, false}, {"not NVMe", refused, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        PathTestLog log;
        answer = [&c](const NvmeRequest&) { return c.reply; };
        // A snapshot of the stored command text. The probe must leave it alone, or it would
        // replace the command a caller may still want to report.
        const std::string command = path->GetLastCommandText();
        EXPECT_EQ(c.expected, path->TestDevice());
        const NvmeRequest& sent = kernel.NvmeRequests().back();
        EXPECT_EQ(0x06, sent.command.opcode);
        EXPECT_EQ(1u, sent.command.cdw10);
        EXPECT_EQ(4096u, sent.command.data_len);
        EXPECT_EQ(60000u, sent.command.timeout_ms);
        EXPECT_EQ(command, path->GetLastCommandText());
        EXPECT_FALSE(log.Contains("Sent:"));
    }
}

// A 48-byte block is a user I/O submission, which has to go to a block node. The namespace path
// therefore takes it, while the same call on the controller path returns 247.
TEST_F(NvmePathTest, IoSubmissionsNeedTheNamespaceNodeAndReportTheirStatus)
{
    CommandPath_NVME ns("/dev/nvme0n1");
    struct Case
    {
        const char* name;
        uint16_t nblocks;
        uint32_t bufferLength;
        uint16_t status;
        int32_t expected;
    };
    // nblocks is zero-based: 0 reads one block of 512 bytes, while 1 reads two and needs 1024, so
    // the second case is refused with 141.
    const Case cases[] = {
        {"one block", 0, 512, 0, 0},
        {"two blocks into one", 1, 512, 0, 141},
        {"failed read", 0, 512, 0x0281, 191},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        answer = [&c](const NvmeRequest&) {
            NvmeReply reply;
            reply.status = c.status;
            return reply;
        };
        std::vector<uint8_t> buffer(c.bufferLength);
        NvmeUserIo io;
        io.opcode = 0x02;
        io.nblocks = c.nblocks;
        NvmeCompletion completion;
        EXPECT_EQ(c.expected, ns.SendOpcode(&io, 48, &completion, 16, 0, DataBuffer(buffer)));
        if (c.expected == 191)
        {
            EXPECT_EQ(NvmeCompletion::StatusDword(c.status), completion.dw3);
        }
    }
    NvmeUserIo io;
    NvmeCompletion completion;
    std::vector<uint8_t> buffer(512);
    EXPECT_EQ(247, path->SendOpcode(&io, 48, &completion, 16, 0, DataBuffer(buffer)));
}

TEST_F(NvmePathTest, KnowsItsNamespaceAndClonesItself)
{
    CommandPath_NVME ns("/dev/nvme0n2");
    EXPECT_EQ(2, ns.QueryNamespaceId());
    EXPECT_EQ(-ENOTTY, path->QueryNamespaceId());

    EXPECT_EQ("NVMe", path->GetType());
    EXPECT_EQ("NVMe", path->GetName());
    EXPECT_EQ(60, path->GetTimeout());
    path->SetType("Custom");
    path->SetName("Other");
    path->SetDeviceFault(true);
    std::unique_ptr<CommandPath> clone(path->Clone());
    // The type and the fault flag travel with the clone, but a changed name does not: it comes
    // back as NVMe.
    EXPECT_EQ("Custom", clone->GetType());
    EXPECT_EQ("NVMe", clone->GetName());
    EXPECT_TRUE(clone->GetDeviceFault());
    EXPECT_TRUE(clone->IsOpen());
    // Each path holds its own descriptor, so destroying the clone does not close the node under
    // the original.
    EXPECT_NE(*path->GetHandle(), *clone->GetHandle());
}

} // namespace
