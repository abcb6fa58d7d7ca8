#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "cli/FeatureRegistry.h"
#include "cli/ZydCLI.h"
#include "features/diagnostics/DriveSelfTest.h"
#include "features/diagnostics/EnduranceAnalyzer.h"
#include "features/diagnostics/LatencyTracking.h"
#include "features/diagnostics/ReadLog.h"
#include "features/diagnostics/ReadLog_AssertLog.h"
#include "features/maintenance/NamespaceManagement.h"
#include "features/settings/SCT_SSC.h"
#include "features/settings/SCT_Write_Same.h"
#include "parsers/identify/IdentifyParser.h"
#include "parsers/nvme/GetFeature_NVMe.h"
#include "parsers/nvme/NVMeLogParser.h"
#include "support/FrontEndRun.h"
#include "support/StdoutCapture.h"
#include "support/TestAdapter.h"
#include "support/TestDrive.h"

// How the command-line entries that check the selection themselves open: what each returns and
// prints without a front end, and with a drive selected but no device (or a null one) to run on.
// These answers differ from entry to entry (246 against 73, printed or not, a null device handed
// on), so a shared check must keep each of them.
namespace
{

using DeviceManagement::Device;

// The entry a run calls, and the device list it is handed in place of the selection.
FeatureRunCLI entryUnderTest = nullptr;
std::vector<Device*> handedList;

int OnHandedList(ZydCLI* cli, std::vector<Device*>&)
{
    std::vector<Device*> list = handedList;
    return entryUnderTest(cli, list);
}

std::string PrintedStatus(int status)
{
    QuillonTest::StdoutCapture capture;
    ZydCLI::PrintStatus(status);
    return capture.Text();
}

struct Entry
{
    const char* name;
    FeatureRow row;
    // The entry's option and values that pass its own checks.
    std::vector<std::string> arguments;
    // Without a front end: the status, and whether it is printed.
    int withoutFrontEnd;
    bool printedWithoutFrontEnd;
    // A drive selected, the list empty; the list holding a null device. Both printed.
    int emptyList;
    int nullDevice;
};

const Entry Entries[] = {
    {"DriveSelfTest", {"DriveSelfTest", &DriveSelfTest::GetCLI, &DriveSelfTest::RunCLI}, {"-self_test", "short"},
     73, false, 246, 246},
    {"EnduranceAnalyzer", {"EnduranceAnalyzer", &EnduranceAnalyzer::GetCLI, &EnduranceAnalyzer::RunCLI},
     {"-endurance_analyzer"}, 73, false, 246, 246},
    {"LatencyTracking", {"LatencyTracking", &LatencyTracking::GetCLI, &LatencyTracking::RunCLI},
     {"-latency_tracking"}, 73, false, 246, 246},
    {"NVMeLogParser", {"NVMeLogParser", &NVMeLogParser::GetCLI, &NVMeLogParser::RunCLI}, {"-get_log", "2"}, 73,
     false, 246, 246},
    {"GetFeature_NVMe", {"GetFeature_NVMe", &GetFeature_NVMe::GetCLI, &GetFeature_NVMe::RunCLI},
     {"-get_feature", "2"}, 73, false, 246, 246},
    {"ReadGpl", {"ReadLog::ReadLog", &ReadLog::ReadLog::GetCLI, &ReadLog::ReadLog::RunCLI}, {"-read_gpl", "0"}, 73,
     false, 246, 246},
    // The vendor logs run without a selected drive as well.
    {"AssertLog", {"ReadLog::ReadLog_AssertLog", &ReadLog::ReadLog_AssertLog::GetCLI, &ReadLog::ReadLog_AssertLog::RunCLI},
     {"-read_assertlog", "assert.bin"}, 73, false, 246, 246},
    {"IdentifyParser", {"IdentifyParser", &IdentifyParser::GetCLI, &IdentifyParser::RunCLI}, {"-identify"}, 73, true,
     246, 246},
    // A missing device is a wrong write-same request.
    {"SCT_Write_Same", {"SCT_Write_Same", &SCT_Write_Same::GetCLI, &SCT_Write_Same::RunCLI},
     {"-write_same", "0", "1", "0"}, 73, true, 166, 166},
    {"SCT_SSC", {"SCT_SSC", &SCT_SSC::GetCLI, &SCT_SSC::RunCLI}, {"-enable_ssc"}, 73, true, 73, 73},
    // A null device reaches the feature, whose eligibility refuses it with 4.
    {"NamespaceManagement", {"NamespaceManagement", &NamespaceManagement::GetCLI, &NamespaceManagement::RunCLI},
     {"-attach_namespace", "1", "2"}, 73, true, 73, 4},
};

void PrintTo(const Entry& entry, std::ostream* out)
{
    *out << entry.name;
}

class EntryOpening : public ::testing::TestWithParam<Entry>
{
};

TEST_P(EntryOpening, WithoutFrontEndOrDeviceEachEntryKeepsItsAnswer)
{
    const Entry& entry = GetParam();
    {
        std::vector<Device*> none;
        QuillonTest::StdoutCapture capture;
        EXPECT_EQ(entry.row.runCLI(nullptr, none), entry.withoutFrontEnd);
        const std::string printed = capture.Text();
        if (entry.printedWithoutFrontEnd)
            EXPECT_EQ(printed, PrintedStatus(entry.withoutFrontEnd));
        else
            EXPECT_EQ(printed, "");
    }

    QuillonTest::FrontEndRun front("quillon-entry-opening-no-root",
                                   {FeatureRow{entry.row.className, entry.row.getCLI, &OnHandedList}});
    entryUnderTest = entry.row.runCLI;
    std::vector<std::string> arguments{"-drive_index", "0"};
    arguments.insert(arguments.end(), entry.arguments.begin(), entry.arguments.end());
    const auto scan = [](std::vector<DeviceManagement::Adapter*>& list) {
        list.push_back(new QuillonTest::TestAdapter("entry-opening", {new QuillonTest::TestDrive()}));
    };
    const struct
    {
        const char* list;
        std::vector<Device*> devices;
        int expected;
    } lists[] = {{"empty", {}, entry.emptyList}, {"a null device", {nullptr}, entry.nullDevice}};
    for (const auto& list : lists)
    {
        handedList = list.devices;
        const QuillonTest::FrontEndRun::Outcome outcome = front.RunProgram(arguments, scan);
        EXPECT_EQ(outcome.status, list.expected) << list.list;
        const std::string status = PrintedStatus(list.expected);
        ASSERT_GE(outcome.output.size(), status.size()) << list.list;
        EXPECT_EQ(outcome.output.substr(outcome.output.size() - status.size()), status)
            << list.list << "\n" << outcome.output;
    }
    handedList.clear();
    entryUnderTest = nullptr;
}

INSTANTIATE_TEST_SUITE_P(Entries, EntryOpening, ::testing::ValuesIn(Entries),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
