#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "MaintenanceTestSupport.h"

using namespace MaintenanceTest;

namespace
{

using QuillonTest::SimRoute;

// One road that erases after the user's "y": the option, the drive it runs on, and which
// commands erase.
struct Road
{
    std::string name;
    Kind kind;
    std::vector<std::string> arguments;
    std::function<bool(const SimCommand&)> erases;
    // The run refuses a drive in use before its question whatever the user says (max address).
    bool refusesInUse = false;
    // What the drive needs besides for the command to succeed, or null.
    std::function<void(TestDrive&)> ready = nullptr;
};

bool SctWriteSame(const SimCommand& c)
{
    // SMART WRITE LOG of the SCT command sector.
    return c.route == SimRoute::Ata && c.Opcode() == 0xB0 && c.Current().Features == 0xD6 &&
           c.Current().LbaLow == 0xE0;
}

// A drive of the SATA product line whose SCT status sector says the write reached LBA 8.
void WritesSame(TestDrive& drive)
{
    drive.Set(DevAttr::Product, std::string("Belvorn"));
    std::vector<uint8_t> status(512, 0);
    status[40] = 8;
    drive.ata->SetSmartLog(0xE0, status);
}

const Road Roads[] = {
    {"secure erase", Kind::Ata, {"-secure_erase"}, IsAtaErase},
    {"sanitize", Kind::Ata, {"-sanitize", "block"}, IsAtaErase},
    {"format ATA", Kind::Ata, {"-format"}, IsAtaErase},
    {"format NVMe", Kind::Nvme, {"-format"}, [](const SimCommand& c) { return IsNvmeAdmin(c, 0x80); }},
    {"trim ATA", Kind::Ata, {"-data_set_management", "0", "8"}, IsAtaTrim},
    {"trim NVMe", Kind::Nvme, {"-data_set_management", "0", "8"}, IsNvmeDeallocate},
    {"delete namespace", Kind::Nvme, {"-delete_namespace", "1"},
     [](const SimCommand& c) { return IsNvmeAdmin(c, 0x0D); }},
    {"max address", Kind::Ata, {"-max_address", "native"}, IsAtaErase, true},
    {"write same", Kind::Ata, {"-write_same", "0", "8", "0xABAB"}, SctWriteSame, false, WritesSame},
};

void PrintTo(const Road& road, std::ostream* os)
{
    *os << road.name;
}

std::string DiskOf(Kind kind)
{
    return kind == Kind::Nvme ? "nvme0n1" : "sda";
}

size_t Erases(const Road& road, const std::vector<SimCommand>& commands)
{
    return CountOf(road.erases, commands);
}

std::string RoadName(const ::testing::TestParamInfo<Road>& info)
{
    std::string name;
    for (char ch : info.param.name)
        name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return name;
}

// The front end on one road, with the disks' block nodes, recording for every command whether
// the disk was held exclusively when it arrived.
class InUseAfterConsent : public ::testing::TestWithParam<Road>
{
public:
    // The steps below are every road's, whether it asks about a free disk or not.
    RunResult FreeDiskIsHeldWhileItIsErased()
    {
        const RunResult run = front.Run(GetParam().arguments, "y\n");
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_FALSE(heldAtErase.empty());
        for (bool held : heldAtErase)
            EXPECT_TRUE(held);
        EXPECT_FALSE(kernel.kernel.HeldExclusively(Node()));
        // Nothing the tool holds itself ever reads as a user: the one exclusive open after the
        // question is the hold, and no probe met it.
        EXPECT_FALSE(Contains(run.output, "Stopped before erasing")) << run.output;
        return run;
    }

    void ForcedRunGoesOnAndHoldsWhatItCan()
    {
        std::vector<std::string> forced = GetParam().arguments;
        forced.push_back("-force");
        const RunResult free = front.Run(forced);
        EXPECT_EQ(free.status, 0) << free.output;
        ASSERT_FALSE(heldAtErase.empty());
        for (bool held : heldAtErase)
            EXPECT_TRUE(held);

        if (GetParam().refusesInUse)
            return;
        heldAtErase.clear();
        kernel.kernel.ClaimByKernel(Node());
        const RunResult claimed = front.Run(forced);
        EXPECT_EQ(claimed.status, 0) << claimed.output;
        EXPECT_EQ(Erases(GetParam(), claimed.commands), heldAtErase.size());
        EXPECT_FALSE(heldAtErase.empty());
    }

    void YesToTheInUseWarningGoesOn()
    {
        kernel.UseDisk(Disk(), Partitions::Held);
        front.onAnswer = [this] { kernel.kernel.AddMount(Disk(), Node(), "/media/stick"); };
        const RunResult run = front.Run(GetParam().arguments, "y\n");
        if (GetParam().refusesInUse)
        {
            // Max address never asks about a drive in use: it refuses it.
            EXPECT_EQ(run.status, 13) << run.output;
            EXPECT_EQ(Erases(GetParam(), run.commands), 0u);
            return;
        }
        EXPECT_TRUE(Contains(run.output, "WARNING! Tool has detected a partition on the drive!")) << run.output;
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_GE(Erases(GetParam(), run.commands), 1u);
    }

protected:
    InUseAfterConsent() : front(GetParam().kind)
    {
        kernel.BlockNodes();
        front.prepare = [this](TestDrive& drive)
        {
            drive.ata != nullptr ? drive.ata->SetNativeMaxAddress(0x1FFFFFFF) : void();
            if (GetParam().ready)
                GetParam().ready(drive);
            drive.Sim()->SetWatcher(
                [this](QuillonTest::SimulatedDrive&, const SimCommand& command)
                {
                    if (GetParam().erases(command))
                        heldAtErase.push_back(kernel.kernel.HeldExclusively(Node()));
                });
        };
    }

    std::string Disk() const { return DiskOf(GetParam().kind); }
    std::string Node() const { return "/dev/" + Disk(); }

    NoSleep quiet;
    Kernel kernel;
    FrontEnd front;
    std::vector<bool> heldAtErase;
};

// The disk was free when the question was asked and is mounted by the time the user answers:
// the "y" accepted a free disk, so the run stops before any erasing command and says why.
TEST_P(InUseAfterConsent, ADiskMountedWhileTheQuestionWaitsIsNotErased)
{
    front.onAnswer = [this] { kernel.kernel.AddMount(Disk(), Node(), "/media/stick"); };
    const RunResult run = front.Run(GetParam().arguments, "y\n");
    EXPECT_EQ(run.status, 4) << run.output;
    EXPECT_TRUE(Contains(run.output, "(Y|N)")) << run.output;
    EXPECT_TRUE(Contains(run.output, "Stopped before erasing: the drive came into use after the question: " + Disk() +
                                         " is mounted on /media/stick."))
        << run.output;
    EXPECT_EQ(Erases(GetParam(), run.commands), 0u);
    EXPECT_FALSE(kernel.kernel.HeldExclusively(Node()));
}

// A disk still free at the answer is erased, and held exclusively while the command runs: no
// mount, swap or other claim can take it meanwhile. The hold is let go afterwards.
TEST_P(InUseAfterConsent, AFreeDiskIsHeldWhileItIsErased)
{
    FreeDiskIsHeldWhileItIsErased();
}

// A kernel claim that comes while the question waits (an md array or a mount the other checks
// cannot name) stops the run as well.
TEST_P(InUseAfterConsent, AKernelClaimAtTheAnswerStopsTheRun)
{
    front.onAnswer = [this] { kernel.kernel.ClaimByKernel(Node()); };
    const RunResult run = front.Run(GetParam().arguments, "y\n");
    EXPECT_EQ(run.status, 4) << run.output;
    EXPECT_TRUE(Contains(run.output, "Stopped before erasing: the drive came into use after the question: " + Disk() +
                                         " is claimed by the kernel."))
        << run.output;
    EXPECT_EQ(Erases(GetParam(), run.commands), 0u);
}

// "-force" skips the check and goes on as it always did, on a disk in use too; a free disk is
// still held while it is erased.
TEST_P(InUseAfterConsent, AForcedRunGoesOnAndHoldsWhatItCan)
{
    ForcedRunGoesOnAndHoldsWhatItCan();
}

// A "y" to the in-use warning accepts the disk in use: what comes into use after it does not
// stop the run.
TEST_P(InUseAfterConsent, AYesToTheInUseWarningGoesOn)
{
    YesToTheInUseWarningGoesOn();
}

INSTANTIATE_TEST_SUITE_P(Roads, InUseAfterConsent, ::testing::ValuesIn(Roads), RoadName);

// A road that asks nothing about a free disk (a detach of a namespace nothing uses) has no
// answer to wait on, so nothing can arrive at one; it holds what it takes all the same, from its
// check until the command has been sent, and asks about a disk in use as the others do.
class InUseUnasked : public InUseAfterConsent
{
};

const Road UnaskedRoads[] = {
    {"detach namespace", Kind::Nvme, {"-detach_namespace", "1", "5"},
     [](const SimCommand& c) { return IsNvmeAdmin(c, 0x15); }},
};

TEST_P(InUseUnasked, AFreeDiskIsHeldWhileTheCommandRuns)
{
    const RunResult run = FreeDiskIsHeldWhileItIsErased();
    EXPECT_FALSE(Contains(run.output, "(Y|N)")) << run.output;
    EXPECT_EQ(Erases(GetParam(), run.commands), 1u);
}

TEST_P(InUseUnasked, AForcedRunGoesOnAndHoldsWhatItCan)
{
    ForcedRunGoesOnAndHoldsWhatItCan();
}

TEST_P(InUseUnasked, AYesToTheInUseWarningGoesOn)
{
    YesToTheInUseWarningGoesOn();
}

INSTANTIATE_TEST_SUITE_P(Roads, InUseUnasked, ::testing::ValuesIn(UnaskedRoads), RoadName);

// Whatever comes into use while the question waits is named in the line that stops the run,
// printable, as in the log.
struct ArrivalCase
{
    std::string name;
    Kind kind;
    std::function<void(Kernel&, const std::string& disk)> arrive;
    std::string line;
};

void PrintTo(const ArrivalCase& c, std::ostream* os)
{
    *os << c.name;
}

class Arrivals : public ::testing::TestWithParam<ArrivalCase>
{
};

TEST_P(Arrivals, WhatCameIntoUseIsNamed)
{
    const ArrivalCase& c = GetParam();
    NoSleep quiet;
    Kernel kernel;
    kernel.BlockNodes();
    FrontEnd front(c.kind);
    const std::string disk = DiskOf(c.kind);
    front.onAnswer = [&] { c.arrive(kernel, disk); };
    const std::vector<std::string> arguments =
        c.kind == Kind::Nvme ? std::vector<std::string>{"-format"} : std::vector<std::string>{"-secure_erase"};
    const RunResult run = front.Run(arguments, "y\n");
    EXPECT_EQ(run.status, 4) << run.output;
    std::string line = c.line;
    for (size_t at = line.find("<disk>"); at != std::string::npos; at = line.find("<disk>"))
        line.replace(at, 6, disk);
    EXPECT_TRUE(Contains(run.output, line + "\n")) << run.output;
    const Road& road = c.kind == Kind::Nvme ? Roads[3] : Roads[0];
    EXPECT_EQ(Erases(road, run.commands), 0u);
}

const char* const Came = "Stopped before erasing: the drive came into use after the question: ";

INSTANTIATE_TEST_SUITE_P(
    Kinds, Arrivals,
    ::testing::Values(
        ArrivalCase{"partition on sata", Kind::Ata, [](Kernel& k, const std::string&) { k.Show(Partitions::Some, Partitions::None); },
                    std::string(Came) + "sda has partition sda1."},
        ArrivalCase{"partition on a namespace", Kind::Nvme,
                    [](Kernel& k, const std::string&) { k.Show(Partitions::None, Partitions::Some); },
                    std::string(Came) + "nvme0n1 has partition nvme0n1p1."},
        ArrivalCase{"device mapper on sata", Kind::Ata,
                    [](Kernel& k, const std::string& d) { k.kernel.AddHolder(d, "dm-3"); },
                    std::string(Came) + "<disk> is held by dm-3."},
        ArrivalCase{"swap on a namespace", Kind::Nvme,
                    [](Kernel& k, const std::string& d) { k.kernel.AddSwap("/dev/" + d); },
                    std::string(Came) + "<disk> is active swap."},
        ArrivalCase{"btrfs member on sata", Kind::Ata,
                    [](Kernel& k, const std::string& d) { k.kernel.AddBtrfsMember("4f1c0de5", d); },
                    std::string(Came) + "<disk> is a member of the btrfs file system 4f1c0de5."},
        ArrivalCase{"btrfs member on a namespace", Kind::Nvme,
                    [](Kernel& k, const std::string& d) { k.kernel.AddBtrfsMember("4f1c0de5", d); },
                    std::string(Came) + "<disk> is a member of the btrfs file system 4f1c0de5."},
        ArrivalCase{"mount point with a newline", Kind::Ata,
                    [](Kernel& k, const std::string& d) { k.kernel.AddMount(d, "/dev/" + d, "/x\\012Completed"); },
                    std::string(Came) + "<disk> is mounted on /x\\nCompleted."},
        ArrivalCase{"sysfs gone", Kind::Ata,
                    [](Kernel& k, const std::string&) { k.kernel.RemoveEntry("/sys/class/scsi_generic/sg1"); },
                    "Stopped before erasing: whether the drive is in use can no longer be read."},
        ArrivalCase{"node cannot be opened", Kind::Nvme,
                    [](Kernel& k, const std::string& d) { k.kernel.SetOpenError("/dev/" + d, EACCES); },
                    "Stopped before erasing: whether the drive is in use can no longer be read."}),
    CaseName<ArrivalCase>);

// Sanitize goes on in the drive after the command: the disk stays held while its progress is
// polled, and is let go only when the run ends.
TEST(InUseAfterConsentSanitize, TheHoldLastsThroughThePolling)
{
    NoSleep quiet;
    Kernel kernel;
    kernel.BlockNodes();
    FrontEnd front;
    std::vector<bool> heldAtPoll;
    int polls = 0;
    front.prepare = [&](TestDrive& drive)
    {
        drive.ata->SetWatcher(
            [&](QuillonTest::SimulatedDrive& sim, const SimCommand& command)
            {
                if (command.Opcode() != 0xB4 || command.Current().Features != 0x00)
                    return;
                heldAtPoll.push_back(kernel.kernel.HeldExclusively("/dev/sda"));
                // The first status read (the frozen test) comes before the question; then two
                // polls in progress and the last one done.
                auto& ata = static_cast<QuillonTest::SimAtaDrive&>(sim);
                ++polls;
                ata.AddReply({0xB4, 0x00}, polls >= 2 && polls <= 3 ? SanitizeStatus(0x40, 0x1000) : SanitizeStatus(0, 0xFFFF));
            });
    };
    const RunResult run = front.Run({"-sanitize", "block"}, "y\n");
    EXPECT_EQ(run.status, 0) << run.output;
    ASSERT_GE(heldAtPoll.size(), 3u);
    EXPECT_FALSE(heldAtPoll.front()); // before the question nothing is held
    for (size_t i = 1; i < heldAtPoll.size(); ++i)
        EXPECT_TRUE(heldAtPoll[i]) << "poll " << i;
    EXPECT_FALSE(kernel.kernel.HeldExclusively("/dev/sda"));
}

} // namespace

namespace
{

// A swap table that is there but cannot be read proves nothing: the erase stops unless forced.
TEST(InUseUnreadable, ASwapTableThatCannotBeReadStopsAnUnforcedErase)
{
    NoSleep quiet;
    Kernel kernel;
    kernel.kernel.SetReadError("/proc/swaps", EIO);
    FrontEnd front;
    const RunResult unforced = front.Run({"-secure_erase"}, "y\n");
    EXPECT_EQ(unforced.status, 10) << unforced.output;
    EXPECT_FALSE(Contains(unforced.output, "(Y|N)")) << unforced.output;
    EXPECT_TRUE(WithOpcode(unforced.commands, 0xF1).empty());
    const RunResult forced = front.Run({"-secure_erase", "-force"});
    EXPECT_EQ(forced.status, 0) << forced.output;
    EXPECT_EQ(WithOpcode(forced.commands, 0xF4).size(), 1u);
}

} // namespace
