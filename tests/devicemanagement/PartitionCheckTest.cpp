#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/Attribute.h"
#include "core/Status.h"
#include "devicemanagement/DevAttr.h"
#include "devicemanagement/Drive.h"
#include "devicemanagement/Partition.h"
#include "devicemanagement/PartitionCheck.h"
#include "devicemanagement/commands/OsInterface.h"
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

} // namespace
