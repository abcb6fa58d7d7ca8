#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "MaintenanceTestSupport.h"

using namespace MaintenanceTest;

namespace
{

// A disk that sysfs shows but /dev has no node of (a container handed only /dev/sgN, a static
// or chroot /dev) is probed and held all the same, so a claim only the kernel knows of (a file
// system the host mounted whole, another process's exclusive open) still stops an erase.
struct Road
{
    std::string name;
    Kind kind;
    std::vector<std::string> arguments;
    std::function<bool(const SimCommand&)> erases;
};

const Road Roads[] = {
    {"trim ATA", Kind::Ata, {"-data_set_management", "0", "8"}, IsAtaTrim},
    {"secure erase", Kind::Ata, {"-secure_erase"}, IsAtaErase},
    {"sanitize", Kind::Ata, {"-sanitize", "block"}, IsAtaErase},
    {"format ATA", Kind::Ata, {"-format"}, IsAtaErase},
    {"trim NVMe", Kind::Nvme, {"-data_set_management", "0", "8"}, IsNvmeDeallocate},
    {"delete namespace", Kind::Nvme, {"-delete_namespace", "1"},
     [](const SimCommand& c) { return IsNvmeAdmin(c, 0x0D); }},
};

void PrintTo(const Road& road, std::ostream* os)
{
    *os << road.name;
}

size_t Erases(const Road& road, const std::vector<SimCommand>& commands)
{
    return CountOf(road.erases, commands);
}

// The front end on one road, the disk's node gone from /dev, recording for every erasing
// command whether the disk was held exclusively when it arrived.
class NodelessDisk : public ::testing::TestWithParam<Road>
{
protected:
    NodelessDisk() : front(GetParam().kind)
    {
        kernel.kernel.RemoveNode(Node());
        front.prepare = [this](TestDrive& drive)
        {
            drive.Sim()->SetWatcher(
                [this](QuillonTest::SimulatedDrive&, const SimCommand& command)
                {
                    if (GetParam().erases(command))
                        heldAtErase.push_back(kernel.kernel.HeldExclusively(Node()));
                });
        };
    }

    std::string Node() const { return GetParam().kind == Kind::Nvme ? "/dev/nvme0n1" : "/dev/sda"; }

    NoSleep quiet;
    Kernel kernel;
    FrontEnd front;
    std::vector<bool> heldAtErase;
};

TEST_P(NodelessDisk, AClaimedDiskWarnsAsInUse)
{
    kernel.kernel.ClaimByKernel(Node());
    const RunResult run = front.Run(GetParam().arguments, "n\n");
    EXPECT_EQ(run.status, 81) << run.output;
    EXPECT_TRUE(Contains(run.output, "WARNING! Tool has detected a partition on the drive!")) << run.output;
    EXPECT_EQ(Erases(GetParam(), run.commands), 0u);
}

// Where no node of the tool's own can be made or opened either, whether the disk is in use
// cannot be read: nothing is asked and nothing erased.
TEST_P(NodelessDisk, ADiskThatCannotBeReachedCannotTell)
{
    kernel.kernel.SetPrivateNodeError(EPERM);
    const RunResult run = front.Run(GetParam().arguments, "y\n");
    EXPECT_EQ(run.status, 10) << run.output;
    EXPECT_FALSE(Contains(run.output, "(Y|N)")) << run.output;
    EXPECT_EQ(Erases(GetParam(), run.commands), 0u);
}

// A free disk asks plainly and is held through the tool's own node while it is erased.
TEST_P(NodelessDisk, AFreeDiskIsHeldThroughAPrivateNode)
{
    const RunResult run = front.Run(GetParam().arguments, "y\n");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_FALSE(Contains(run.output, "WARNING! Tool has detected a partition on the drive!")) << run.output;
    ASSERT_FALSE(heldAtErase.empty());
    for (bool held : heldAtErase)
        EXPECT_TRUE(held);
    EXPECT_FALSE(kernel.kernel.HeldExclusively(Node()));
    EXPECT_FALSE(kernel.kernel.PrivateNodes().empty());
}

INSTANTIATE_TEST_SUITE_P(Roads, NodelessDisk, ::testing::ValuesIn(Roads), CaseName<Road>);

} // namespace
