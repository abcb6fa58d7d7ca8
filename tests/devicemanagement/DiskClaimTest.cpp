#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/Attribute.h"
#include "core/Logger.h"
#include "core/Status.h"
#include "devicemanagement/DevAttr.h"
#include "devicemanagement/DiskClaim.h"
#include "devicemanagement/Drive.h"
#include "devicemanagement/PartitionCheck.h"
#include "devicemanagement/commands/OsInterface.h"
#include "tests/support/CapturedLog.h"
#include "tests/support/FakeKernel.h"
#include "tests/support/FakeSatDevice.h"

namespace
{

using namespace DeviceManagement;
using QuillonTest::FakeKernel;

// The SATA disk "sda" behind /dev/sg0, and beside it "sdb" behind /dev/sg1, both free and with
// their block nodes under /dev, as the scan and sysfs show them.
class TwoDisks
{
public:
    TwoDisks() : scope_(kernel)
    {
        sda = Sata("sg0", "0:0:0:0", "sda");
        sdb = Sata("sg1", "0:0:1:0", "sdb");
    }

    FakeKernel kernel;
    std::unique_ptr<Drive> sda;
    std::unique_ptr<Drive> sdb;

private:
    std::unique_ptr<Drive> Sata(const std::string& sg, const std::string& hctl, const std::string& disk)
    {
        QuillonTest::FakeSatDevice sat(QuillonTest::FakeSatDevice::Kernel::Sat,
                                       [](const QuillonTest::FakeSatDevice::AtaCommand&)
                                       { return QuillonTest::FakeSatDevice::Aborted(); });
        kernel.AddScsiNode("/dev/" + sg, sat.Responder());
        FakeKernel::ScsiSysfs sysfs;
        sysfs.sg = sg;
        sysfs.hctl = hctl;
        sysfs.disk = disk;
        kernel.AddScsiSysfs(sysfs);
        auto drive = std::make_unique<Drive>();
        drive->GetAttributes()->Add(new Attribute(DevAttr::DevicePath, "/dev/" + sg));
        drive->Initialize();
        return drive;
    }

    OsInterface::Scope scope_;
};

// What the exclusive probe and the hold before an erase make of sda, by what /dev holds for it.
// A disk is never free only because /dev has no node of it: its own node is used when it is that
// disk, otherwise one the tool makes from the number sysfs gives.
struct NodeCase
{
    std::string name;
    std::function<void(TwoDisks&)> arrange;
    bool forced;                  // the check skipped: the disk is only held where it can be
    int32_t answer;               // PartitionCheck::ForDrive with a hold
    DiskClaim::Outcome outcome;   // DiskClaim::Take on its own
    bool privateNode;             // the answer came through the tool's own node
    bool held;                    // sda held afterwards (through whatever node)
    std::string logged;           // a log text that must be there ("" for none asked)
};

void PrintTo(const NodeCase& c, std::ostream* os)
{
    *os << c.name;
}

class DiskNodes : public ::testing::TestWithParam<NodeCase>
{
};

TEST_P(DiskNodes, TheDiskIsProbedThroughANodeThatIsThatDisk)
{
    const NodeCase& c = GetParam();
    TwoDisks disks;
    c.arrange(disks);
    FakeKernel& kernel = disks.kernel;

    {
        DiskClaim probe;
        const DiskClaim::Result result = probe.Take("sda");
        EXPECT_EQ(result.outcome, c.outcome);
        EXPECT_EQ(result.privateNode, c.privateNode);
    }
    EXPECT_FALSE(kernel.HeldExclusively("/dev/sda"));
    // A private node is asked for with the number sysfs gives the disk, never another.
    for (const std::string& number : kernel.PrivateNodes())
        EXPECT_EQ(number, kernel.DeviceNumber("sda"));
    EXPECT_EQ(!kernel.PrivateNodes().empty(), c.privateNode);

    QuillonTest::CapturedLog log;
    DiskClaim claim;
    std::vector<std::string> users;
    const PartitionCheck::Mode mode = c.forced ? PartitionCheck::Mode::HoldOnly : PartitionCheck::Mode::Check;
    EXPECT_EQ(PartitionCheck::ForDrive(disks.sda.get(), &claim, &users, mode), c.answer);
    EXPECT_EQ(kernel.HeldExclusively("/dev/sda"), c.held);
    // The other disk is never taken for sda.
    EXPECT_FALSE(kernel.HeldExclusively("/dev/sdb"));
    if (!c.logged.empty())
    {
        bool found = false;
        for (const LogRecord& record : log.records)
            found = found || record.message == c.logged;
        EXPECT_TRUE(found) << c.logged;
    }
    claim.Release();
    EXPECT_FALSE(kernel.HeldExclusively("/dev/sda"));
}

const std::string Private = "; sda is reached through a node of the tool's own.";
const std::string Gone = "/dev/sda does not exist";
const std::string Other = "/dev/sda is not that disk (another device, or no block node)";

// sda's "dev" file cannot be read.
void NumberUnreadable(TwoDisks& d)
{
    std::string folder;
    ASSERT_TRUE(d.kernel.ResolvePath("/sys/class/block/sda", folder));
    d.kernel.SetReadError(folder + "/dev", EIO);
}

// /dev/sda holds sdb's number (a static /dev after the disks were numbered anew).
void OtherDisksNumber(TwoDisks& d)
{
    d.kernel.AddBlockNode("/dev/sda", d.kernel.DeviceNumber("sdb"));
}

INSTANTIATE_TEST_SUITE_P(
    Nodes, DiskNodes,
    ::testing::Values(
        NodeCase{"node present and right", [](TwoDisks&) {}, false, Status::NoPartitions, DiskClaim::Outcome::Held,
                 false, true, ""},
        NodeCase{"node present and claimed", [](TwoDisks& d) { d.kernel.ClaimByKernel("/dev/sda"); }, false,
                 Status::PartitionsFound, DiskClaim::Outcome::Busy, false, false, "In use: sda is claimed by the kernel."},
        NodeCase{"node missing", [](TwoDisks& d) { d.kernel.RemoveNode("/dev/sda"); }, false, Status::NoPartitions,
                 DiskClaim::Outcome::Held, true, true, Gone + Private},
        NodeCase{"node missing and claimed by the kernel",
                 [](TwoDisks& d)
                 {
                     d.kernel.RemoveNode("/dev/sda");
                     d.kernel.ClaimByKernel("/dev/sda");
                 },
                 false, Status::PartitionsFound, DiskClaim::Outcome::Busy, true, false,
                 "In use: sda is claimed by the kernel."},
        NodeCase{"node missing and no right to make one",
                 [](TwoDisks& d)
                 {
                     d.kernel.RemoveNode("/dev/sda");
                     d.kernel.SetPrivateNodeError(EPERM);
                 },
                 false, Status::PartitionCheckFailed, DiskClaim::Outcome::Failed, true, false,
                 Gone + ", and a node of the tool's own for sda cannot be made or opened: " + std::strerror(EPERM) +
                     "."},
        NodeCase{"node missing and no right to make one, forced",
                 [](TwoDisks& d)
                 {
                     d.kernel.RemoveNode("/dev/sda");
                     d.kernel.SetPrivateNodeError(EPERM);
                 },
                 true, Status::NoPartitions, DiskClaim::Outcome::Failed, true, false,
                 Gone + ", and a node of the tool's own for sda cannot be made or opened: " + std::strerror(EPERM) +
                     "; the run goes on without holding it."},
        NodeCase{"node missing, forced, claimed", [](TwoDisks& d)
                 {
                     d.kernel.RemoveNode("/dev/sda");
                     d.kernel.ClaimByKernel("/dev/sda");
                 },
                 true, Status::NoPartitions, DiskClaim::Outcome::Busy, true, false,
                 "sda is claimed by the kernel; the run goes on without holding it."},
        NodeCase{"sysfs dev file unreadable", NumberUnreadable, false, Status::PartitionCheckFailed, DiskClaim::Outcome::NoNumber, false, false, ""},
        NodeCase{"sysfs dev file unreadable, forced",
                 NumberUnreadable, true,
                 Status::NoPartitions, DiskClaim::Outcome::NoNumber, false, false,
                 "The device number of sda cannot be read from sysfs; it cannot be opened exclusively, and the run "
                 "goes on without holding it."},
        NodeCase{"a regular file at the node", [](TwoDisks& d) { d.kernel.AddOtherNode("/dev/sda", S_IFREG); },
                 false, Status::NoPartitions, DiskClaim::Outcome::Held, true, true, Other + Private},
        NodeCase{"a FIFO at the node", [](TwoDisks& d) { d.kernel.AddOtherNode("/dev/sda", S_IFIFO); }, false,
                 Status::NoPartitions, DiskClaim::Outcome::Held, true, true, Other + Private},
        NodeCase{"a regular file at the node and the disk claimed",
                 [](TwoDisks& d)
                 {
                     d.kernel.AddOtherNode("/dev/sda", S_IFREG);
                     d.kernel.ClaimByKernel("/dev/sda");
                 },
                 false, Status::PartitionsFound, DiskClaim::Outcome::Busy, true, false,
                 "In use: sda is claimed by the kernel."},
        NodeCase{"another disk's number at the node", OtherDisksNumber, false, Status::NoPartitions,
                 DiskClaim::Outcome::Held, true, true, Other + Private},
        NodeCase{"another disk's number at the node and the disk claimed",
                 [](TwoDisks& d)
                 {
                     OtherDisksNumber(d);
                     d.kernel.ClaimByKernel("/dev/sda");
                 },
                 false, Status::PartitionsFound, DiskClaim::Outcome::Busy, true, false,
                 "In use: sda is claimed by the kernel."},
        // The node refuses because the disk it leads to (sdb) is claimed: sda is still free.
        NodeCase{"another disk's number at the node and that disk claimed",
                 [](TwoDisks& d)
                 {
                     OtherDisksNumber(d);
                     d.kernel.ClaimByKernel("/dev/sdb");
                 },
                 false, Status::NoPartitions, DiskClaim::Outcome::Held, true, true, Other + Private},
        // The disk's own node that cannot be opened gives the disk's answer: it cannot tell.
        NodeCase{"node present and refused", [](TwoDisks& d) { d.kernel.SetOpenError("/dev/sda", EACCES); }, false,
                 Status::PartitionCheckFailed, DiskClaim::Outcome::Failed, false, false,
                 std::string("/dev/sda cannot be opened exclusively: ") + std::strerror(EACCES) + "."}),
    [](const ::testing::TestParamInfo<NodeCase>& info)
    {
        std::string name;
        for (char ch : info.param.name)
            name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        return name;
    });

// The descriptor the private node gave stays held after the node is gone: another exclusive
// open of the disk through its own node, made again later, is refused until the hold ends.
TEST(DiskClaimPrivateNode, TheHoldOutlivesTheNode)
{
    TwoDisks disks;
    disks.kernel.RemoveNode("/dev/sda");
    const size_t paths = disks.kernel.OpenDescriptors(); // the drives' own command paths
    DiskClaim claim;
    const DiskClaim::Result result = claim.Take("sda");
    ASSERT_EQ(result.outcome, DiskClaim::Outcome::Held);
    EXPECT_EQ(result.devNode, DiskClaim::DevNode::Missing);
    EXPECT_EQ(claim.Disks(), std::vector<std::string>{"sda"});
    EXPECT_TRUE(DiskClaim::HeldByThisProcess("sda"));
    disks.kernel.AddBlockNode("/dev/sda");
    EXPECT_LT(disks.kernel.Open("/dev/sda", O_RDONLY | O_EXCL), 0);
    EXPECT_EQ(errno, EBUSY);
    claim.Release();
    const int fd = disks.kernel.Open("/dev/sda", O_RDONLY | O_EXCL);
    EXPECT_GE(fd, 0);
    disks.kernel.Close(fd);
    EXPECT_EQ(disks.kernel.OpenDescriptors(), paths);
}

// The device number is taken whole from sysfs or not at all.
TEST(DiskClaimPrivateNode, AGarbledDeviceNumberIsNoNumber)
{
    for (const char* text : {"", "8", "8:", ":0", "8:0x", "x:1", "1234567890:0", "8:-1"})
    {
        SCOPED_TRACE(text);
        TwoDisks disks;
        std::string folder;
        ASSERT_TRUE(disks.kernel.ResolvePath("/sys/class/block/sda", folder));
        disks.kernel.AddFile(folder + "/dev", std::string(text) + "\n");
        disks.kernel.RemoveNode("/dev/sda");
        DiskClaim claim;
        EXPECT_EQ(claim.Take("sda").outcome, DiskClaim::Outcome::NoNumber);
        EXPECT_TRUE(disks.kernel.PrivateNodes().empty());
    }
}

} // namespace
