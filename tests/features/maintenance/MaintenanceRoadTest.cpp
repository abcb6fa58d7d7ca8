#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "MaintenanceTestSupport.h"
#include "cli/Function.h"
#include "devicemanagement/DiskClaim.h"
#include "features/maintenance/MaintenanceRun.h"

using namespace MaintenanceTest;

namespace
{

using DeviceManagement::DiskClaim;
using DeviceManagement::PartitionCheck;

// A feature with nothing of its own: the road is what is looked at.
class RoadFunction : public Function
{
public:
    RoadFunction() : Function(nullptr, nullptr) {}
    void Initialize() override {}
    bool Execute() override { return false; }
};

// One road taken with a check that holds /dev/sda and answers as the row says.
struct RoadCase
{
    std::string name;
    FeatureStatus shown;
    bool force;
    std::optional<FeatureStatus> refused; // what the consent answers
    int32_t answer;                       // what a check that looks finds
    // Expected:
    bool checked;                         // the check was asked at all
    PartitionCheck::Mode mode;
    bool sent;                            // the command ran
    int status;
};

void PrintTo(const RoadCase& c, std::ostream* os)
{
    *os << c.name;
}

class MaintenanceRoad : public ::testing::TestWithParam<RoadCase>
{
};

// The road's own order: the consent, the check with the disks it holds, the feature told, the
// command while the disks are still held, and the disks let go only once the road has returned.
TEST_P(MaintenanceRoad, OwnsTheOrderAndTheHold)
{
    const RoadCase& c = GetParam();
    Kernel kernel;
    kernel.BlockNodes();
    RoadFunction feature;
    std::vector<std::string> steps;
    std::optional<PartitionCheck::Mode> mode;
    bool heldAtCommand = false;

    const FeatureStatus status = MaintenanceRun::Erase(
        feature,
        {.shown = c.shown,
         .force = c.force,
         .onCommandLine = false,
         .refusal =
             [&]
         {
             steps.push_back("consent");
             return c.refused;
         },
         .check =
             [&](DiskClaim& claim, std::vector<std::string>& users, PartitionCheck::Mode how)
         {
             steps.push_back("check");
             mode = how;
             claim.Take("sda");
             if (how == PartitionCheck::Mode::HoldOnly)
                 return int32_t{Status::NoPartitions};
             if (c.answer == Status::PartitionsFound)
                 users.push_back("sda is mounted on /x");
             return c.answer;
         },
         .checked = [&] { steps.push_back("checked"); },
         .command =
             [&]
         {
             steps.push_back("command");
             heldAtCommand = kernel.kernel.HeldExclusively("/dev/sda");
             feature.SetStatus(Status::Success);
         }});

    EXPECT_EQ(status, c.status);
    std::vector<std::string> expected{"consent"};
    if (c.checked)
        expected.push_back("check");
    if (c.sent)
        expected.insert(expected.end(), {"checked", "command"});
    EXPECT_EQ(steps, expected);
    if (c.checked)
    {
        ASSERT_TRUE(mode.has_value());
        EXPECT_EQ(*mode, c.mode);
    }
    EXPECT_EQ(heldAtCommand, c.sent);
    EXPECT_FALSE(kernel.kernel.HeldExclusively("/dev/sda"));
    EXPECT_FALSE(DiskClaim::HeldByThisProcess("sda"));
    if (!c.sent && c.checked)
    {
        EXPECT_EQ(feature.GetState(), FeatureState::Failed);
    }
}

constexpr auto Check = PartitionCheck::Mode::Check;
constexpr auto HoldOnly = PartitionCheck::Mode::HoldOnly;

INSTANTIATE_TEST_SUITE_P(
    Rows, MaintenanceRoad,
    ::testing::Values(
        RoadCase{"free at the answer", Status::Ready, false, std::nullopt, Status::NoPartitions, true, Check, true, 0},
        RoadCase{"came into use", Status::Ready, false, std::nullopt, Status::PartitionsFound, true, Check, false, 4},
        RoadCase{"cannot be read now", Status::Ready, false, std::nullopt, Status::PartitionCheckFailed, true, Check,
                 false, 4},
        RoadCase{"yes to the in-use warning", Status::PartitionsFound, false, std::nullopt, Status::PartitionsFound,
                 true, HoldOnly, true, 0},
        RoadCase{"forced", Status::Ready, true, std::nullopt, Status::PartitionsFound, true, HoldOnly, true, 0},
        RoadCase{"forced past an unread check", Status::FileReadFailed, true, std::nullopt,
                 Status::PartitionCheckFailed, true, HoldOnly, true, 0},
        RoadCase{"declined", Status::Ready, false, std::optional<FeatureStatus>(81), Status::NoPartitions, false,
                 Check, false, 81}),
    CaseName<RoadCase>);

} // namespace
