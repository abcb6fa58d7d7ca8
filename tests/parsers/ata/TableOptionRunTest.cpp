/*
 * Checks the run logic that table options share: a message or a command line comes in, and the
 * shared entry point decides whether to start the option's runner and hands it the file name and
 * the output choice. RecordingRunner plays the option and writes what it receives into lastCall,
 * the one state the tests share. A test that reads lastCall clears it first, since a count left by
 * another test would otherwise leak in.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AtaParserTestSupport.h"
#include "cli/RunnerContext.h"
#include "core/XmlMessage.h"
#include "core/XmlProperty.h"
#include "parsers/ata/TableOptionRun.h"
#include "products/Products.h"
#include "support/CapturedLog.h"
#include "support/StdoutCapture.h"

using namespace AtaParserTest;

namespace
{

// What the shared entry points handed the option's runner.
struct RunnerCall
{
    int calls = 0;
    std::string fileName;
    bool toCommandLine = false;
    bool driveSelected = false;
};
RunnerCall lastCall;

// The 7 comes back from RunMessage in the one-device case, which shows that the runner's status is
// passed on unchanged.
FeatureStatus RecordingRunner(std::vector<DeviceManagement::Device*>&, const std::string& fileName, ZydCLI* cli,
                              RunnerContext*, bool driveSelected)
{
    ++lastCall.calls;
    lastCall.fileName = fileName;
    lastCall.toCommandLine = cli != nullptr;
    lastCall.driveSelected = driveSelected;
    return 7;
}

XmlMessaging::Property* Parameter(const std::string& name, const std::string& value)
{
    auto* property = new XmlMessaging::Property();
    property->SetProperty("name", name);
    property->Value = value;
    return property;
}

TEST(TableOptionRun, MessageRunsOnOneDeviceWithTheRequestsFile)
{
    ParentedDrive drive(Kind::Ata, PRODUCTS::Belvorn);
    DeviceManagement::Device* device = &drive.drive;
    XmlMessaging::Message request;
    // The longer name "files" stands first, so a lookup by prefix or by position would pick
    // wrong.csv instead of table.csv.
    request.Properties.push_back(Parameter("files", "wrong.csv"));
    request.Properties.push_back(Parameter("file", "table.csv"));
    RunnerContext context;

    struct Case
    {
        const char* name;
        std::vector<DeviceManagement::Device*> devices;
        FeatureStatus status;
        int calls;
    };
    const Case cases[] = {
        {"no device", {}, Status::DriveNotFound, 0},
        {"a null device", {nullptr}, Status::DriveNotFound, 0},
        {"two devices", {device, device}, Status::DriveNotFound, 0},
        {"one device", {device}, 7, 1},
    };
    for (const Case& c : cases)
    {
        // Clearing per case keeps the count at 0 or 1. The checks after the loop read the record
        // of the last case, the only one that reaches the runner.
        lastCall = {};
        std::vector<DeviceManagement::Device*> devices = c.devices;
        EXPECT_EQ(TableOptionRun::RunMessage(&context, &request, devices, &RecordingRunner), c.status) << c.name;
        EXPECT_EQ(lastCall.calls, c.calls) << c.name;
    }
    EXPECT_EQ(lastCall.fileName, "table.csv");
    EXPECT_FALSE(lastCall.toCommandLine);
    EXPECT_TRUE(lastCall.driveSelected);
}

TEST(TableOptionRun, CommandLineWithoutAFrontEndIsAnArgumentError)
{
    lastCall = {};
    std::vector<DeviceManagement::Device*> devices;
    QuillonTest::StdoutCapture capture;
    EXPECT_EQ(TableOptionRun::RunCLI(nullptr, devices, "-table", "TableOptionRunTest", &RecordingRunner),
              Status::InvalidArguments);
    EXPECT_EQ(lastCall.calls, 0);
}

// The "Start" record names the option's own line, where it calls the shared run.
TEST(TableOptionRun, TheStartRecordNamesTheCallersLine)
{
    std::vector<DeviceManagement::Device*> devices;
    QuillonTest::StdoutCapture capture;
    QuillonTest::CapturedLog log;
    // The call has to stay on the line right after this one, because __LINE__ + 1 is the line the
    // log record must carry.
    const int32_t line = __LINE__ + 1;
    TableOptionRun::RunCLI(nullptr, devices, "-table", "TableOptionRunTest", &RecordingRunner);
    ASSERT_EQ(log.records.size(), 1u);
    EXPECT_EQ(log.records[0].message, "Start");
    EXPECT_EQ(log.records[0].fileName, "TableOptionRunTest");
    EXPECT_EQ(log.records[0].functionName, "RunCLI");
    EXPECT_EQ(log.records[0].line, line);
}

} // namespace
