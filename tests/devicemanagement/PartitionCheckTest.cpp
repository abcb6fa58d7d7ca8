#include <gtest/gtest.h>

#include <fcntl.h>

#include <cerrno>

#include <algorithm>
#include <cctype>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/Attribute.h"
#include "core/Status.h"
#include "devicemanagement/DevAttr.h"
#include "devicemanagement/DiskClaim.h"
#include "devicemanagement/Drive.h"
#include "devicemanagement/Partition.h"
#include "devicemanagement/PartitionCheck.h"
#include "devicemanagement/commands/OsInterface.h"
#include "tests/support/CapturedLog.h"
#include "tests/support/FakeKernel.h"
#include "tests/support/FakeSatDevice.h"
#include "tests/support/ScratchFolderMounts.h"
#include "tests/support/SimNvmeDrive.h"
#include "DeviceTestHelpers.h"

namespace
{

using namespace DeviceManagement;
using DeviceTest::PlainDevice;
using QuillonTest::FakeKernel;

// The partition check that destructive features rely on, against a sysfs laid out as Linux does.
class PartitionCheckTest : public ::testing::Test
{
protected:
    PartitionCheckTest() : scope_(kernel) {}

    // A SATA drive on /dev/<sg> whose disk is <disk>, with the given partitions.
    std::unique_ptr<Drive> SataDrive(const std::string& sg, const std::string& hctl, const std::string& disk,
                                     const std::vector<std::string>& partitions)
    {
        QuillonTest::FakeSatDevice sat(QuillonTest::FakeSatDevice::Kernel::Sat,
                                       [](const QuillonTest::FakeSatDevice::AtaCommand&) {
                                           return QuillonTest::FakeSatDevice::Aborted();
                                       });
        kernel.AddScsiNode("/dev/" + sg, sat.Responder());
        FakeKernel::ScsiSysfs sysfs;
        sysfs.sg = sg;
        sysfs.hctl = hctl;
        sysfs.disk = disk;
        sysfs.partitions = partitions;
        kernel.AddScsiSysfs(sysfs);
        auto drive = std::make_unique<Drive>();
        drive->GetAttributes()->Add(new Attribute(DevAttr::DevicePath, "/dev/" + sg));
        drive->Initialize();
        return drive;
    }

    // An NVMe namespace drive on a simulated controller that answers its test.
    std::unique_ptr<Drive> NvmeDrive(const std::string& disk, const std::vector<std::string>& partitions)
    {
        kernel.AddNvmeNamespaceSysfs("nvme0", disk, disk, 1, partitions);
        auto drive = std::make_unique<Drive>();
        drive->SetCommandPath(new QuillonTest::SimNvmeDrive("/dev/" + disk));
        return drive;
    }

    FakeKernel kernel;

private:
    OsInterface::Scope scope_;
};

TEST_F(PartitionCheckTest, FindsPartitionsOfAnyDiskName)
{
    EXPECT_EQ(SataDrive("sg0", "0:0:0:0", "sda", {"sda1", "sda2"})->CheckPartitions(),
              Status::PartitionsFound);
    // Disk names beyond the alphabet.
    EXPECT_EQ(SataDrive("sg27", "1:0:0:0", "sdab", {"sdab1"})->CheckPartitions(), Status::PartitionsFound);
    EXPECT_EQ(NvmeDrive("nvme0n1", {"nvme0n1p1"})->CheckPartitions(), Status::PartitionsFound);
}

TEST_F(PartitionCheckTest, ADiskWithoutPartitionsIsTheOnlyClearAnswer)
{
    EXPECT_EQ(SataDrive("sg1", "0:0:1:0", "sdb", {})->CheckPartitions(), Status::NoPartitions);
    EXPECT_EQ(NvmeDrive("nvme0n2", {})->CheckPartitions(), Status::NoPartitions);
}

TEST_F(PartitionCheckTest, AnUnreadableSysfsIsNeverReadAsNoPartitions)
{
    auto drive = SataDrive("sg1", "0:0:1:0", "sdb", {"sdb1"});
    kernel.RemoveEntry("/sys/class/block/sdb");
    const int32_t result = drive->CheckPartitions();
    EXPECT_EQ(result, Status::PartitionCheckFailed);
    EXPECT_NE(result, Status::NoPartitions);
}

TEST_F(PartitionCheckTest, ADeviceThatDoesNotAnswerIsRefusedWhateverItsPartitions)
{
    auto drive = NvmeDrive("nvme0n1", {"nvme0n1p1"});
    static_cast<QuillonTest::SimNvmeDrive*>(drive->GetCommandPath())->SetTestDeviceResult(false);
    EXPECT_EQ(drive->CheckPartitions(), Status::CommunicationFailed);
    EXPECT_EQ(Drive::CheckPartitions(nullptr), Status::CommunicationFailed);
    // A plain device handed to the check has a path that answers nothing.
    PlainDevice plain;
    EXPECT_EQ(Drive::CheckPartitions(&plain), Status::CommunicationFailed);
}

// A mount layer on which no partition mounts: the partitions the tests attach are only listed.
class NoMounts : public QuillonTest::ScratchFolderMounts
{
public:
    bool MountReadOnly(const std::string&, const std::string&) override { return false; }
    bool Unmount(const std::string&) override { return true; }
};

// What the erasing features ask: the operating system's answer, the partitions the scan listed,
// and for a namespace the controller that holds the namespaces a command reaches.
class ErasePartitionCheckTest : public PartitionCheckTest
{
protected:
    ErasePartitionCheckTest()
    {
        setup.folder = scratch.File("mnt");
        setup.mountInfoPath = scratch.File("mountinfo");
        setup.operations = &mounts;
    }

    // A partition the scan attached to the drive.
    void AttachPartition(Device& device, const std::string& path)
    {
        device.AddPartition(new Partition(path, setup));
    }

    // Namespace 1 (nvme0n1) of controller nvme0, whose namespace 2 holds `secondPartitions`.
    std::unique_ptr<Drive> FirstNamespace(const std::vector<std::string>& firstPartitions,
                                          const std::vector<std::string>& secondPartitions)
    {
        kernel.AddNvmeNamespaceSysfs("nvme0", "nvme0n1", "nvme0n1", 1, firstPartitions);
        kernel.AddNvmeNamespaceSysfs("nvme0", "nvme0n2", "nvme0n2", 2, secondPartitions);
        kernel.AddDirectory("/sys/class/nvme/nvme0");
        controller.SetCommandPath(new QuillonTest::SimNvmeDrive("/dev/nvme0"));
        auto drive = std::make_unique<Drive>();
        drive->SetCommandPath(new QuillonTest::SimNvmeDrive("/dev/nvme0n1"));
        drive->GetAttributes()->Add(new Attribute(DevAttr::NamespaceId, static_cast<uint32_t>(1)));
        drive->SetParent(&controller);
        return drive;
    }

    DeviceTest::ScratchFolder scratch;
    NoMounts mounts;
    Partition::MountSetup setup;
    Drive controller;
};

TEST_F(ErasePartitionCheckTest, ADriveAnswersWhatTheSystemShowsAndNeverLessThanTheScanListed)
{
    EXPECT_EQ(PartitionCheck::ForDrive(SataDrive("sg0", "0:0:0:0", "sda", {"sda1"}).get()), Status::PartitionsFound);
    EXPECT_EQ(PartitionCheck::ForDrive(SataDrive("sg1", "0:0:1:0", "sdb", {}).get()), Status::NoPartitions);
    // The system shows none now, but the scan listed one: the drive still counts as partitioned.
    auto listed = SataDrive("sg2", "0:0:2:0", "sdc", {});
    AttachPartition(*listed, "/dev/sdc1");
    EXPECT_EQ(PartitionCheck::ForDrive(listed.get()), Status::PartitionsFound);

    auto unreadable = SataDrive("sg3", "0:0:3:0", "sdd", {});
    kernel.RemoveEntry("/sys/class/block/sdd");
    EXPECT_EQ(PartitionCheck::ForDrive(unreadable.get()), Status::PartitionCheckFailed);

    EXPECT_EQ(PartitionCheck::ForDrive(nullptr), Status::CommunicationFailed);
    PlainDevice plain;
    EXPECT_EQ(PartitionCheck::ForDrive(&plain), Status::CommunicationFailed);
}

TEST_F(ErasePartitionCheckTest, ANamespaceCommandIsCheckedOnEveryNamespaceItReaches)
{
    // The drive's own namespace: its node alone, so another namespace's partitions do not count.
    auto drive = FirstNamespace({}, {"nvme0n2p1"});
    EXPECT_EQ(PartitionCheck::ForNamespace(drive.get(), 1), Status::NoPartitions);
    // Another namespace, or all of them, through the controller.
    EXPECT_EQ(PartitionCheck::ForNamespace(drive.get(), 2), Status::PartitionsFound);
    EXPECT_EQ(PartitionCheck::ForNamespace(drive.get(), PartitionCheck::AllNamespaces), Status::PartitionsFound);
    EXPECT_EQ(PartitionCheck::ForNamespace(nullptr, 1), Status::CommunicationFailed);
}

TEST_F(ErasePartitionCheckTest, ANamespaceOnAControllerThatCannotBeAskedCannotTell)
{
    auto drive = FirstNamespace({}, {});
    EXPECT_EQ(PartitionCheck::ForNamespace(drive.get(), PartitionCheck::AllNamespaces), Status::NoPartitions);
    // The controller shows none, the scan listed one on the drive.
    AttachPartition(*drive, "/dev/nvme0n1p1");
    EXPECT_EQ(PartitionCheck::ForNamespace(drive.get(), 2), Status::PartitionsFound);

    auto orphan = FirstNamespace({}, {});
    orphan->SetParent(nullptr);
    EXPECT_EQ(PartitionCheck::ForNamespace(orphan.get(), 2), Status::PartitionCheckFailed);
    Drive pathless;
    orphan->SetParent(&pathless);
    EXPECT_EQ(PartitionCheck::ForNamespace(orphan.get(), PartitionCheck::AllNamespaces),
              Status::PartitionCheckFailed);
    orphan->SetParent(&controller);
    kernel.RemoveEntry("/sys/class/nvme/nvme0");
    EXPECT_EQ(PartitionCheck::ForNamespace(orphan.get(), 2), Status::PartitionCheckFailed);
}

// A disk without partitions is still in use when something is built on it, mounted from it or
// swapped to: each user makes the erase gate answer as a partition does, and is named in the log.
// Users of another disk whose name merely begins the same do not count.
struct UserCase
{
    std::string name;
    std::function<void(FakeKernel&)> use; // on the SATA disk "sda" and the namespace "nvme0n1"
    int32_t sata;
    int32_t nvme;
    std::vector<std::string> logged;      // log texts, with <disk> for the disk's name
};

class DiskUsersTest : public PartitionCheckTest, public ::testing::WithParamInterface<UserCase>
{
};

TEST_P(DiskUsersTest, EveryUserOfTheWholeDiskCountsAsAPartition)
{
    const UserCase& c = GetParam();
    auto sata = SataDrive("sg0", "0:0:0:0", "sda", {});
    auto other = SataDrive("sg1", "0:0:1:0", "sdab", {});
    auto nvme = NvmeDrive("nvme0n1", {});
    kernel.AddNvmeNamespaceSysfs("nvme0", "nvme0n10", "nvme0n10", 10, {});
    c.use(kernel);
    QuillonTest::CapturedLog log;
    EXPECT_EQ(PartitionCheck::ForDrive(sata.get()), c.sata);
    EXPECT_EQ(PartitionCheck::ForDrive(nvme.get()), c.nvme);
    for (const std::string& text : c.logged)
    {
        for (const std::string& disk : {std::string("sda"), std::string("nvme0n1")})
        {
            std::string expected = text;
            for (size_t at = expected.find("<disk>"); at != std::string::npos; at = expected.find("<disk>"))
                expected.replace(at, 6, disk);
            bool found = false;
            for (const auto& record : log.records)
                found = found || record.message == "In use: " + expected + ".";
            EXPECT_TRUE(found) << expected;
        }
    }
    if (c.logged.empty())
    {
        EXPECT_TRUE(log.From("Users").empty() || c.sata == Status::PartitionCheckFailed);
    }
}

std::string UserCaseName(const ::testing::TestParamInfo<UserCase>& info)
{
    std::string name;
    for (char c : info.param.name)
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

void OnBoth(FakeKernel& kernel, const std::function<void(FakeKernel&, const std::string&)>& use)
{
    use(kernel, "sda");
    use(kernel, "nvme0n1");
}

INSTANTIATE_TEST_SUITE_P(
    Users, DiskUsersTest,
    ::testing::Values(
        UserCase{"unused", [](FakeKernel&) {}, Status::NoPartitions, Status::NoPartitions, {}},
        UserCase{"device mapper holder",
                 [](FakeKernel& k) { OnBoth(k, [](FakeKernel& k, const std::string& d) { k.AddHolder(d, "dm-0"); }); },
                 Status::PartitionsFound, Status::PartitionsFound, {"<disk> is held by dm-0"}},
        UserCase{"md member",
                 [](FakeKernel& k) { OnBoth(k, [](FakeKernel& k, const std::string& d) { k.AddHolder(d, "md127"); }); },
                 Status::PartitionsFound, Status::PartitionsFound, {"<disk> is held by md127"}},
        UserCase{"mounted whole by its number",
                 [](FakeKernel& k)
                 {
                     OnBoth(k, [](FakeKernel& k, const std::string& d)
                            { k.AddMount(d, "/dev/disk/by-uuid/" + d, "/srv/" + d); });
                 },
                 Status::PartitionsFound, Status::PartitionsFound, {"<disk> is mounted on /srv/<disk>"}},
        // btrfs shows an anonymous device number; the source still names the disk.
        UserCase{"mounted whole by its name",
                 [](FakeKernel& k)
                 { OnBoth(k, [](FakeKernel& k, const std::string& d) { k.AddMount("0:45", "/dev/" + d, "/data"); }); },
                 Status::PartitionsFound, Status::PartitionsFound, {"<disk> is mounted on /data"}},
        UserCase{"active swap",
                 [](FakeKernel& k) { OnBoth(k, [](FakeKernel& k, const std::string& d) { k.AddSwap("/dev/" + d); }); },
                 Status::PartitionsFound, Status::PartitionsFound, {"<disk> is active swap"}},
        UserCase{"a mount point with a newline is escaped",
                 [](FakeKernel& k)
                 { OnBoth(k, [](FakeKernel& k, const std::string& d) { k.AddMount(d, "/dev/" + d, "/x\\012y"); }); },
                 Status::PartitionsFound, Status::PartitionsFound, {"<disk> is mounted on /x\\ny"}},
        UserCase{"users of another disk",
                 [](FakeKernel& k)
                 {
                     k.AddHolder("sdab", "dm-1");
                     k.AddMount("sdab", "/dev/sdab", "/srv");
                     k.AddSwap("/dev/sdab");
                     k.AddHolder("nvme0n10", "dm-2");
                     k.AddMount("nvme0n10", "/dev/nvme0n10", "/srv2");
                     k.AddSwap("/dev/nvme0n10");
                     k.AddSwap("/swapfile");
                 },
                 Status::NoPartitions, Status::NoPartitions, {}},
        UserCase{"holders unreadable",
                 [](FakeKernel& k)
                 {
                     OnBoth(k,
                            [](FakeKernel& k, const std::string& d)
                            {
                                std::string folder;
                                ASSERT_TRUE(k.ResolvePath("/sys/class/block/" + d, folder));
                                k.RemoveEntry(folder + "/holders");
                            });
                 },
                 Status::PartitionCheckFailed, Status::PartitionCheckFailed, {}},
        UserCase{"mount table unreadable", [](FakeKernel& k) { k.RemoveEntry("/proc/self/mountinfo"); },
                 Status::PartitionCheckFailed, Status::PartitionCheckFailed, {}},
        // A kernel without swap has no swap table, and so no swap.
        UserCase{"no swap table", [](FakeKernel& k) { k.RemoveEntry("/proc/swaps"); }, Status::NoPartitions,
                 Status::NoPartitions, {}},
        // One that is there but cannot be read proves nothing.
        UserCase{"swap table unreadable", [](FakeKernel& k) { k.SetReadError("/proc/swaps", EIO); },
                 Status::PartitionCheckFailed, Status::PartitionCheckFailed, {}},
        // The second device of a multi-device btrfs: the mount table names only the first one.
        UserCase{"btrfs member",
                 [](FakeKernel& k)
                 {
                     k.AddMount("0:47", "/dev/sdz", "/pool");
                     OnBoth(k, [](FakeKernel& k, const std::string& d) { k.AddBtrfsMember("6a1f-e0", d); });
                 },
                 Status::PartitionsFound, Status::PartitionsFound, {"<disk> is a member of the btrfs file system 6a1f-e0"}},
        UserCase{"btrfs members of other disks",
                 [](FakeKernel& k)
                 {
                     k.AddBtrfsMember("6a1f-e0", "sdab");
                     k.AddBtrfsMember("6a1f-e0", "nvme0n10");
                 },
                 Status::NoPartitions, Status::NoPartitions, {}},
        UserCase{"btrfs member list unreadable", [](FakeKernel& k) { k.AddDirectory("/sys/fs/btrfs/6a1f-e0"); },
                 Status::PartitionCheckFailed, Status::PartitionCheckFailed, {}},
        // Whatever else the kernel gave the disk to refuses an exclusive open of its node.
        UserCase{"claimed by the kernel",
                 [](FakeKernel& k)
                 {
                     OnBoth(k,
                            [](FakeKernel& k, const std::string& d)
                            {
                                k.AddPlainNode("/dev/" + d);
                                k.ClaimByKernel("/dev/" + d);
                            });
                 },
                 Status::PartitionsFound, Status::PartitionsFound, {"<disk> is claimed by the kernel"}},
        UserCase{"a node nobody holds",
                 [](FakeKernel& k) { OnBoth(k, [](FakeKernel& k, const std::string& d) { k.AddPlainNode("/dev/" + d); }); },
                 Status::NoPartitions, Status::NoPartitions, {}},
        // The disk's own node that cannot be opened cannot tell (a missing one is probed
        // through a node of the tool's own).
        UserCase{"node gone from the kernel",
                 [](FakeKernel& k)
                 { OnBoth(k, [](FakeKernel& k, const std::string& d) { k.SetOpenError("/dev/" + d, ENXIO); }); },
                 Status::PartitionCheckFailed, Status::PartitionCheckFailed, {}},
        UserCase{"node refused",
                 [](FakeKernel& k)
                 { OnBoth(k, [](FakeKernel& k, const std::string& d) { k.SetOpenError("/dev/" + d, EACCES); }); },
                 Status::PartitionCheckFailed, Status::PartitionCheckFailed, {}}),
    UserCaseName);

// The exclusive probe must never read the tool itself as a user: neither its plain opens of the
// node nor the hold it takes just before an erase. A hold keeps what the check found free.
TEST_F(PartitionCheckTest, TheToolsOwnOpensAndHoldAreNoUse)
{
    auto sata = SataDrive("sg0", "0:0:0:0", "sda", {});
    kernel.AddPlainNode("/dev/sda");
    const int plain = kernel.Open("/dev/sda", 0);
    ASSERT_GE(plain, 0);
    EXPECT_EQ(PartitionCheck::ForDrive(sata.get()), Status::NoPartitions);
    EXPECT_FALSE(kernel.HeldExclusively("/dev/sda")); // the probe let go

    DiskClaim claim;
    EXPECT_EQ(PartitionCheck::ForDrive(sata.get(), &claim), Status::NoPartitions);
    EXPECT_TRUE(kernel.HeldExclusively("/dev/sda"));
    EXPECT_EQ(claim.Disks(), std::vector<std::string>{"sda"});
    // While it is held, the check asked again finds the disk free, and the kernel refuses
    // everyone else.
    const size_t opens = kernel.ExclusiveOpens().size();
    EXPECT_EQ(PartitionCheck::ForDrive(sata.get()), Status::NoPartitions);
    EXPECT_EQ(kernel.ExclusiveOpens().size(), opens);
    EXPECT_LT(kernel.Open("/dev/sda", O_RDONLY | O_EXCL), 0);
    EXPECT_EQ(errno, EBUSY);

    DiskClaim moved = std::move(claim);
    EXPECT_TRUE(kernel.HeldExclusively("/dev/sda"));
    moved.Release();
    EXPECT_FALSE(kernel.HeldExclusively("/dev/sda"));
    EXPECT_FALSE(DiskClaim::HeldByThisProcess("sda"));
    kernel.Close(plain);
}

// With the check skipped (a forced run), the disks are only held where the kernel lets.
TEST_F(PartitionCheckTest, AHoldWithoutTheCheckTakesWhatItCan)
{
    auto partitioned = SataDrive("sg0", "0:0:0:0", "sda", {"sda1"});
    auto claimed = SataDrive("sg1", "0:0:1:0", "sdb", {});
    kernel.AddPlainNode("/dev/sda");
    kernel.AddPlainNode("/dev/sdb");
    kernel.ClaimByKernel("/dev/sdb");
    {
        DiskClaim claim;
        std::vector<std::string> users;
        const auto holdOnly = PartitionCheck::Mode::HoldOnly;
        EXPECT_EQ(PartitionCheck::ForDrive(partitioned.get(), &claim, &users, holdOnly), Status::NoPartitions);
        EXPECT_EQ(PartitionCheck::ForDrive(claimed.get(), &claim, &users, holdOnly), Status::NoPartitions);
        EXPECT_TRUE(kernel.HeldExclusively("/dev/sda"));
        EXPECT_FALSE(kernel.HeldExclusively("/dev/sdb"));
        EXPECT_TRUE(users.empty());
    }
    EXPECT_FALSE(kernel.HeldExclusively("/dev/sda"));
    // Checked, the same disks are in use, each named.
    DiskClaim claim;
    std::vector<std::string> users;
    EXPECT_EQ(PartitionCheck::ForDrive(partitioned.get(), &claim, &users), Status::PartitionsFound);
    EXPECT_EQ(PartitionCheck::ForDrive(claimed.get(), &claim, &users), Status::PartitionsFound);
    EXPECT_EQ(users, (std::vector<std::string>{"sda has partition sda1", "sdb is claimed by the kernel"}));
}

// Namespaces 1 (nvme0n1) and 2 (nvme0n2) of controller nvme0, without partitions.
void TwoFreeNamespaces(FakeKernel& kernel)
{
    kernel.AddNvmeNamespaceSysfs("nvme0", "nvme0n1", "nvme0n1", 1, {});
    kernel.AddNvmeNamespaceSysfs("nvme0", "nvme0n2", "nvme0n2", 2, {});
}

// A format that reaches the whole NVM subsystem reaches a namespace seen only through another
// controller of it (the multipath path nvme0c1n3 of controller nvme1): its partitions and users
// count. A command for another namespace or for all of them (a delete, a format of one other
// namespace) reaches it there as well, so it is checked the same way.
TEST_F(ErasePartitionCheckTest, ASubsystemWideEraseChecksTheNamespacesOfEveryController)
{
    struct Case
    {
        std::string name;
        std::vector<std::string> partitions; // of nvme0n3
        std::string holder;                  // of nvme0n3
        bool listed;                         // the subsystem folder lists both controllers
        int32_t subsystemAnswer;             // ForSubsystem, and ForNamespace of 3 or FFFFFFFFh
        std::vector<uint32_t> seen;
    };
    const Case cases[] = {
        {"free", {}, "", true, Status::NoPartitions, {1, 2, 3}},
        {"partition through the other controller", {"nvme0n3p1"}, "", true, Status::PartitionsFound, {1, 2, 3}},
        {"holder through the other controller", {}, "dm-3", true, Status::PartitionsFound, {1, 2, 3}},
        // An older kernel lists no subsystem: only the own controller's namespaces are seen.
        {"no subsystem folder", {"nvme0n3p1"}, "", false, Status::NoPartitions, {1, 2}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        FakeKernel k;
        OsInterface::Scope scope(k);
        TwoFreeNamespaces(k);
        k.AddNvmeNamespaceSysfs("nvme1", "nvme0c1n3", "nvme0n3", 3, c.partitions);
        if (!c.holder.empty())
            k.AddHolder("nvme0n3", c.holder);
        if (c.listed)
            k.AddNvmeSubsystem("nvme-subsys0", {"nvme0", "nvme1"}, {"nvme0n3"});
        k.AddNvmeSubsystem("nvme-subsys1", {"nvme2"});
        Drive owner;
        owner.SetCommandPath(new QuillonTest::SimNvmeDrive("/dev/nvme0"));
        Drive drive;
        drive.SetCommandPath(new QuillonTest::SimNvmeDrive("/dev/nvme0n1"));
        drive.GetAttributes()->Add(new Attribute(DevAttr::NamespaceId, static_cast<uint32_t>(1)));
        drive.SetParent(&owner);

        EXPECT_EQ(PartitionCheck::ForNamespace(&drive, PartitionCheck::AllNamespaces), c.subsystemAnswer);
        EXPECT_EQ(PartitionCheck::ForNamespace(&drive, 3), c.subsystemAnswer);
        PartitionCheck::SubsystemView view;
        EXPECT_EQ(PartitionCheck::ForSubsystem(&drive, &view), c.subsystemAnswer);
        if (c.subsystemAnswer == Status::NoPartitions)
        {
            EXPECT_EQ(view.subsystemFound, c.listed);
            std::vector<uint32_t> seen = view.seen;
            std::sort(seen.begin(), seen.end());
            EXPECT_EQ(seen, c.seen);
        }
    }
}

// A detach takes one namespace away: only the disks that show it count, with every user the
// check knows, each named in the log and the hold; a disk found free is held.
TEST_F(ErasePartitionCheckTest, AnAttachedNamespaceIsCheckedOnTheDisksThatShowIt)
{
    auto drive = FirstNamespace({"nvme0n1p1"}, {});
    kernel.AddPlainNode("/dev/nvme0n1");
    kernel.AddPlainNode("/dev/nvme0n2");
    // The drive's own namespace is what the drive check sees; a spare one beside it is free.
    EXPECT_EQ(PartitionCheck::ForAttachedNamespace(drive.get(), 1), Status::PartitionsFound);
    EXPECT_EQ(PartitionCheck::ForAttachedNamespace(drive.get(), PartitionCheck::AllNamespaces),
              Status::PartitionsFound);
    {
        DiskClaim claim;
        EXPECT_EQ(PartitionCheck::ForAttachedNamespace(drive.get(), 2, &claim), Status::NoPartitions);
        EXPECT_EQ(claim.Disks(), std::vector<std::string>{"nvme0n2"});
    }
    EXPECT_FALSE(kernel.HeldExclusively("/dev/nvme0n2"));
    // A namespace no disk shows is not in use here.
    EXPECT_EQ(PartitionCheck::ForAttachedNamespace(drive.get(), 9), Status::NoPartitions);

    struct Case
    {
        std::string name;
        std::function<void(FakeKernel&)> use;
        std::string user;
    };
    const Case cases[] = {
        {"claimed by the kernel", [](FakeKernel& k) { k.ClaimByKernel("/dev/nvme0n2"); },
         "nvme0n2 is claimed by the kernel"},
        {"btrfs member", [](FakeKernel& k) { k.AddBtrfsMember("4f1c0de5", "nvme0n2"); },
         "nvme0n2 is a member of the btrfs file system 4f1c0de5"},
        {"partition", [](FakeKernel& k) { k.AddFile("/sys/block/nvme0n2/nvme0n2p1/partition", "1\n"); },
         "nvme0n2 has partition nvme0n2p1"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        FakeKernel k;
        OsInterface::Scope scope(k);
        TwoFreeNamespaces(k);
        k.AddPlainNode("/dev/nvme0n1");
        k.AddPlainNode("/dev/nvme0n2");
        c.use(k);
        QuillonTest::CapturedLog log;
        DiskClaim claim;
        std::vector<std::string> users;
        EXPECT_EQ(PartitionCheck::ForAttachedNamespace(drive.get(), 2, &claim, &users), Status::PartitionsFound);
        EXPECT_EQ(users, std::vector<std::string>{c.user});
        EXPECT_EQ(log.Count("In use: " + c.user + "."), 1);
    }

    EXPECT_EQ(PartitionCheck::ForAttachedNamespace(nullptr, 2), Status::CommunicationFailed);
    drive->SetParent(nullptr);
    EXPECT_EQ(PartitionCheck::ForAttachedNamespace(drive.get(), 2), Status::PartitionCheckFailed);
}

TEST_F(ErasePartitionCheckTest, ASubsystemWhoseControllerCannotBeReadCannotTell)
{
    auto drive = FirstNamespace({}, {});
    kernel.AddNvmeSubsystem("nvme-subsys0", {"nvme0", "nvme1"});
    // nvme1 is listed, but its folder is gone.
    EXPECT_EQ(PartitionCheck::ForSubsystem(drive.get()), Status::PartitionCheckFailed);
    kernel.AddDirectory("/sys/class/nvme/nvme1");
    EXPECT_EQ(PartitionCheck::ForSubsystem(drive.get()), Status::NoPartitions);
    // The drive's own namespaces still come first.
    kernel.AddHolder("nvme0n2", "dm-0");
    EXPECT_EQ(PartitionCheck::ForSubsystem(drive.get()), Status::PartitionsFound);
    EXPECT_EQ(PartitionCheck::ForSubsystem(nullptr), Status::CommunicationFailed);
}

} // namespace
