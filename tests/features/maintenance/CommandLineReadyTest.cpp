#include <gtest/gtest.h>

#include <vector>

#include "cli/Function.h"
#include "features/maintenance/MaintenanceRun.h"
#include "support/CapturedLog.h"

namespace
{

// An erasing feature's command-line start: no front end, no run; the "Start" record names the
// feature's own line, where it calls the shared start.
TEST(MaintenanceRunStart, WithoutAFrontEndRefusesAndLogsAtTheCallersLine)
{
    std::vector<DeviceManagement::Device*> devices;
    QuillonTest::CapturedLog log;
    const int32_t line = __LINE__ + 1;
    EXPECT_FALSE(MaintenanceRun::CommandLineReady(nullptr, "-probe", devices, "CommandLineReadyTest"));
    ASSERT_EQ(log.records.size(), 1u);
    EXPECT_EQ(log.records[0].message, "Start");
    EXPECT_EQ(log.records[0].fileName, "CommandLineReadyTest");
    EXPECT_EQ(log.records[0].functionName, "RunCLI");
    EXPECT_EQ(log.records[0].line, line);
}

// A feature with nothing of its own: the shared Execute steps are what is looked at.
class BareFunction : public Function
{
public:
    BareFunction() : Function(nullptr, nullptr) {}
    void Initialize() override {}
    bool Execute() override { return false; }
};

// The connection test at the start of an erase ("Format(170): Execute: Executing...") names the
// line in the feature's own file, for both shared openings.
TEST(MaintenanceRunStart, TheConnectionTestLogsAtTheCallersLine)
{
    for (const bool withPartitionCheck : {false, true})
    {
        SCOPED_TRACE(withPartitionCheck ? "ConnectedWithoutPartitions" : "Connected");
        BareFunction feature;
        QuillonTest::CapturedLog log;
        int32_t line = 0;
        if (withPartitionCheck)
        {
            line = __LINE__ + 1;
            EXPECT_FALSE(MaintenanceRun::ConnectedWithoutPartitions(feature, nullptr, "Erase", false));
        }
        else
        {
            line = __LINE__ + 1;
            EXPECT_FALSE(MaintenanceRun::Connected(feature, nullptr, "Erase"));
        }
        EXPECT_EQ(feature.GetStatus(), 4);
        ASSERT_FALSE(log.records.empty());
        for (const auto& record : log.records)
        {
            EXPECT_EQ(record.fileName, "Erase");
            EXPECT_EQ(record.line, line) << record.message;
        }
    }
}

} // namespace
