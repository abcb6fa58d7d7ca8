#include <gtest/gtest.h>

#include <vector>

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

} // namespace
