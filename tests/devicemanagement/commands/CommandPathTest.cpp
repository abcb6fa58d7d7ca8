/*
 * Exercises the plain, SCSI, ATA over SCSI and NVMe command paths against a fake kernel: opening,
 * closing, creating, cloning, looking up partitions and logging. An OsInterface::Scope routes
 * system calls to the fake, so it has to be in place before a path opens a node. The fake's open,
 * close and ioctl counts and its number of open descriptors then show what a path really did,
 * beyond the codes it returned.
 */
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "PathTestLog.h"
#include "core/AttributeCollection.h"
#include "devicemanagement/DevAttr.h"
#include "devicemanagement/commands/CommandPath.h"
#include "devicemanagement/commands/CommandPath_ATA_SCSI.h"
#include "devicemanagement/commands/CommandPath_NVME.h"
#include "devicemanagement/commands/CommandPath_SCSI.h"
#include "tests/support/FakeKernel.h"
#include "tests/support/FakeSatDevice.h"

using namespace DeviceManagement;
using QuillonTest::FakeKernel;
using QuillonTest::FakeSatDevice;
using QuillonTest::NvmeReply;
using QuillonTest::NvmeRequest;
using QuillonTest::PathTestLog;
using QuillonTest::ScsiReply;
using QuillonTest::ScsiRequest;

namespace
{

// Builds the text of an all-zero 64-byte image, "0~0~...~0". The first zero stands outside the
// loop, so there are 63 separators and none at the end.
std::string Zeros64()
{
    std::string text = "0";
    for (int i = 1; i < 64; ++i)
        text += "~0";
    return text;
}

TEST(CommandPathTest, APlainPathOpensItsNodeAndSendsNothing)
{
    // Built before the fake kernel is installed, which works because a path without a device name
    // opens nothing.
    CommandPath fresh;
    EXPECT_EQ("", fresh.GetDevicePath());
    EXPECT_EQ("None", fresh.GetType());
    EXPECT_EQ("None", fresh.GetName());
    EXPECT_EQ(nullptr, fresh.GetHandle());
    EXPECT_FALSE(fresh.IsOpen());
    EXPECT_EQ(5, fresh.GetTimeout());
    EXPECT_EQ(Zeros64(), fresh.GetLastCommandText());
    EXPECT_EQ(Zeros64(), fresh.GetLastResponseText());
    EXPECT_FALSE(fresh.TestDevice());
    EXPECT_EQ(21, fresh.ReservedOperation1());
    EXPECT_EQ(1, fresh.ReservedOperation4());

    FakeKernel kernel;
    OsInterface::Scope scope(kernel);
    kernel.AddPlainNode("/dev/sg4");
    {
        // Declared before the path, so the log outlives it. The inner block ends the path's life
        // before the descriptors are counted below.
        PathTestLog log;
        CommandPath plain("/dev/sg4");
        EXPECT_TRUE(plain.IsOpen());
        uint8_t cdb[6] = {};
        uint8_t sense[32] = {};
        // The plain path has no protocol to send with, so it returns 21, and the ioctl count
        // confirms that the kernel was not asked.
        EXPECT_EQ(21, plain.SendOpcode(cdb, 6, sense, 32, ProtocolFlags::NonData, DataBuffer()));
        EXPECT_EQ(0u, kernel.Ioctls().size());
        // The (unchanged) images are logged all the same.
        EXPECT_TRUE(log.Contains("Sent:\n0000: 00 00")) << log.All();
        EXPECT_TRUE(log.Contains("Received:\n")) << log.All();
        EXPECT_EQ(Zeros64(), plain.GetLastCommandText());
    }
    // The path was not closed explicitly, so this shows that its destructor released the
    // descriptor.
    EXPECT_EQ(0u, kernel.OpenDescriptors());

    // A node that does not open leaves a path without a handle, and nothing to close.
    struct Case
    {
        const char* name;
        const char* node;
        int error;
    };
    kernel.AddPlainNode("/dev/sg6");
    const Case failures[] = {{"missing", "/dev/sg5", ENOENT}, {"no permission", "/dev/sg6", EACCES}};
    // This node exists but refuses to open, while /dev/sg5 was never added. Both failures must
    // come back as the same code, 4.
    kernel.SetOpenError("/dev/sg6", EACCES);
    for (const Case& c : failures)
    {
        SCOPED_TRACE(c.name);
        int closes = kernel.CloseCalls();
        {
            // The constructor reports a failed open only through IsOpen(); the code is seen by
            // calling Open() again.
            CommandPath_SCSI path(c.node);
            EXPECT_FALSE(path.IsOpen());
            EXPECT_EQ(4, path.Open());
        }
        // Checked after the block so that the destructor is covered as well: with no descriptor
        // held, it must not call close.
        EXPECT_EQ(closes, kernel.CloseCalls());
    }
}

TEST(CommandPathTest, ClosesOnceAndReportsAFailedClose)
{
    FakeKernel kernel;
    OsInterface::Scope scope(kernel);
    kernel.AddPlainNode("/dev/sg0");
    CommandPath path("/dev/sg0");
    ASSERT_TRUE(path.IsOpen());
    EXPECT_EQ(0, path.Close());
    // A repeated close succeeds without reaching the kernel, which is why the count stays at 1.
    EXPECT_EQ(0, path.Close());
    EXPECT_EQ(1, kernel.CloseCalls());

    EXPECT_EQ(0, path.Open());
    kernel.SetCloseError(EIO);
    EXPECT_EQ(135, path.Close());
    // The handle is given up even though close failed. Linux may already have freed the descriptor
    // number, so a second close could hit a file opened since.
    EXPECT_FALSE(path.IsOpen());
    kernel.SetCloseError(0);

    // SetHandle adopts a descriptor and closes the one it replaces.
    EXPECT_EQ(0, path.Open());
    int closes = kernel.CloseCalls();
    // Adopting -1 means holding nothing, yet the old descriptor must still be closed.
    path.SetHandle(-1);
    EXPECT_FALSE(path.IsOpen());
    EXPECT_EQ(closes + 1, kernel.CloseCalls());
    EXPECT_EQ(0u, kernel.OpenDescriptors());
}

TEST(CommandPathTest, CreateAndCloneBuildTheRightPaths)
{
    FakeKernel kernel;
    OsInterface::Scope scope(kernel);
    kernel.AddPlainNode("/dev/sg0");
    kernel.AddPlainNode("/dev/nvme0");

    // No attributes at all give no path, whereas an empty collection gives a path that has no name
    // and is not open.
    EXPECT_EQ(nullptr, CommandPath::Create(nullptr, true));
    AttributeCollection empty;
    std::unique_ptr<CommandPath> none(CommandPath::Create(&empty, true));
    ASSERT_NE(nullptr, none);
    EXPECT_EQ("", none->GetDevicePath());
    EXPECT_FALSE(none->IsOpen());

    AttributeCollection attributes;
    attributes.Add(new Attribute(DevAttr::DevicePath, std::string("/dev/sg0")));
    std::unique_ptr<CommandPath> plain(CommandPath::Create(&attributes, true));
    EXPECT_EQ("/dev/sg0", plain->GetDevicePath());
    EXPECT_EQ("None", plain->GetType());
    EXPECT_TRUE(plain->IsOpen());
    // Without the plain flag the node must answer a protocol; this one answers none.
    EXPECT_EQ(nullptr, CommandPath::Create(&attributes, false));

    struct Case
    {
        const char* name;
        // A factory for each case, because the concrete class differs and the test needs a fresh
        // object that it owns.
        std::function<CommandPath*()> make;
        const char* type;
        const char* name_;
    };
    const Case cases[] = {
        {"plain", [] { return new CommandPath("/dev/sg0"); }, "None", "None"},
        {"SCSI", [] { return new CommandPath_SCSI("/dev/sg0"); }, "SCSI", "SCSI"},
        {"ATA over SCSI", [] { return new CommandPath_ATA_SCSI("/dev/sg0"); }, "ATA", "ATA over SCSI"},
        {"NVMe", [] { return new CommandPath_NVME("/dev/nvme0"); }, "NVMe", "NVMe"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::unique_ptr<CommandPath> path(c.make());
        EXPECT_EQ(c.type, path->GetType());
        EXPECT_EQ(c.name_, path->GetName());
        // Set before cloning so that the check on the clone shows the flag being carried over.
        path->SetDeviceFault(true);
        int opens = kernel.OpenCalls();
        std::unique_ptr<CommandPath> clone(path->Clone());
        // The clone opens the node for itself. If the two shared one descriptor, destroying the
        // first would close it under the other.
        EXPECT_EQ(opens + 1, kernel.OpenCalls());
        EXPECT_EQ(path->GetDevicePath(), clone->GetDevicePath());
        EXPECT_EQ(c.type, clone->GetType());
        EXPECT_EQ(c.name_, clone->GetName());
        EXPECT_TRUE(clone->GetDeviceFault());
        // Dereferencing makes typeid compare the dynamic types, so a clone cut down to the base
        // class would fail here.
        EXPECT_EQ(typeid(*path), typeid(*clone));
    }
}

// sysfs as Linux lays it out: class entries are links into /sys/devices.
class PartitionCheckTest : public ::testing::Test
{
protected:
    PartitionCheckTest() : scope_(kernel) {}

    // Declared before scope_, so the fake is built first and is still alive when the scope is
    // destroyed.
    FakeKernel kernel;

private:
    OsInterface::Scope scope_;
};

// The codes are 13 when the drive has partitions, 14 when it has none or there is no disk, and 128
// when the node cannot be resolved in sysfs. For example, sg0 leads to sda, which has sda1 and
// sda2, so the answer is 13.
TEST_F(PartitionCheckTest, AsksSysfsForThePartitionsOfTheDriveBehindTheNode)
{
    kernel.AddScsiSysfs({"sg0", "0:0:0:0", "sda", {"sda1", "sda2"}});
    kernel.AddScsiSysfs({"sg1", "0:0:1:0", "sdb", {}});
    kernel.AddScsiSysfs({"sg12", "0:0:2:0", "sdc", {"sdc1"}});
    kernel.AddScsiSysfs({"sg3", "0:0:3:0", "", {}, "13"}); // an enclosure: no disk at all
    kernel.AddLink("/sys/class/scsi_generic/sg4", "../../devices/gone");
    kernel.AddNvmeNamespaceSysfs("nvme0", "nvme0n1", "nvme0n1", 1, {"nvme0n1p1"});
    // The entry under the controller is nvme1c1n1, but the partition belongs to the disk nvme1n1,
    // so the lookup must get from one name to the other to answer 13.
    kernel.AddNvmeNamespaceSysfs("nvme1", "nvme1c1n1", "nvme1n1", 1, {"nvme1n1p3"});
    kernel.AddNvmeNamespaceSysfs("nvme2", "nvme2n1", "nvme2n1", 1, {});
    kernel.AddDirectory("/sys/class/nvme/nvme3"); // no namespaces

    struct Case
    {
        const char* node;
        int32_t expected;
    };
    // sg1 and sg12 expect different answers, so a lookup that matched only the start of a name
    // would be caught. The dangling link of sg4 counts as unresolved, just like a name that was
    // never added.
    const Case cases[] = {
        {"/dev/sg0", 13},    {"/dev/sg1", 14},      {"/dev/sg12", 13},      {"/dev/sg3", 14},
        {"/dev/sg4", 128},   {"/dev/sg9", 128},     {"/dev/nvme0", 13},     {"/dev/nvme1", 13},
        {"/dev/nvme2", 14},  {"/dev/nvme3", 14},    {"/dev/nvme0n1", 13},   {"/dev/nvme2n1", 14},
        {"/dev/nvme9", 128}, {"/dev/whatever", 128}, {"", 128},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.node);
        CommandPath path;
        // Names the node without the constructor that would open it; the answer has to come from
        // sysfs.
        path.SetDevicePath(c.node);
        EXPECT_EQ(c.expected, path.CheckPartitions());
    }
}

// Data-out buffers carry passwords and keys: the command log holds command blocks, registers,
// sense and completions only.
TEST(CommandLogTest, NeverWritesDataOutBuffers)
{
    FakeKernel kernel;
    OsInterface::Scope scope(kernel);
    FakeSatDevice sata(FakeSatDevice::Kernel::Sat,
                       [](const FakeSatDevice::AtaCommand&) { return FakeSatDevice::Completed(); });
    kernel.AddScsiNode("/dev/sg0", sata.Responder());
    kernel.AddScsiNode("/dev/sg1", [](const ScsiRequest&) { return ScsiReply::Good(); });
    kernel.AddNvmeController("/dev/nvme0", [](const NvmeRequest&) { return NvmeReply{}; });

    std::vector<uint8_t> secret(512, 0);
    const char password[] = "SECRETPASSWORD42";
    // Copies the 16 characters without the terminating zero, starting at byte 2 of the buffer.
    std::memcpy(secret.data() + 2, password, sizeof(password) - 1);

    PathTestLog log;
    CommandPath_ATA_SCSI ata("/dev/sg0");
    AtaTaskfile current;
    current.Count = 1;
    current.Device = 0x40;
    current.Command = 0xF1; // SECURITY SET PASSWORD
    AtaTaskfile previous;
    // Each send must succeed, because a command that was never carried out would leave the secret
    // out of the log for the wrong reason.
    ASSERT_EQ(0, ata.SendAta(current, previous, ProtocolFlags::DataOut, DataBuffer(secret)));

    CommandPath_SCSI scsi("/dev/sg1");
    // Bytes 6 to 9 hold the transfer length, high byte first: 0, 0, 2, 0 is 512, the size of the
    // buffer.
    uint8_t cdb[12] = {0xB5, 0xEF, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0}; // SECURITY PROTOCOL OUT
    uint8_t sense[32];
    ASSERT_EQ(0, scsi.SendScsi(cdb, sizeof(cdb), sense, sizeof(sense), ProtocolFlags::DataOut, DataBuffer(secret)));

    CommandPath_NVME nvme("/dev/nvme0");
    NvmeAdminCmd send;
    send.opcode = 0x81; // Security Send
    send.cdw10 = 0xEF000000;
    send.cdw11 = 512;
    NvmeCompletion completion;
    ASSERT_EQ(0, nvme.SendNvmeAdmin(send, completion, DataBuffer(secret)));

    // Guards against an empty log, in which the searches below would pass without checking
    // anything.
    ASSERT_GE(log.records.size(), 6u);
    for (const auto& record : log.records)
    {
        // Looks for the secret both as plain text and as a hex dump, where 53 45 43 52 spells
        // "SECR".
        EXPECT_EQ(std::string::npos, record.message.find("SECRET")) << record.message;
        EXPECT_EQ(std::string::npos, record.message.find("53 45 43 52")) << record.message;
    }
}

} // namespace
