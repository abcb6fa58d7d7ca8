/*
 * Runs the -get_feature and -get_log options the way a user would type them and checks the exit
 * status, the commands that reached the simulated drive and the printed output. A test fills
 * FrontEnd::prepare with a function that programs the drive, calls Run with the arguments from
 * Args, and reads all three results from the RunResult. WithOpcode picks the commands out by admin
 * opcode, 0x0A for Get Features and 0x02 for Get Log Page, so a rejected argument shows as a
 * status together with zero commands. The last test compares the option declarations word for
 * word.
 */
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "NvmeParserTestSupport.h"
#include "cli/CLIParameter.h"
#include "cli/CLIParser.h"
#include "core/FileSystem.h"
#include "core/PrintableText.h"
#include "support/SimPages.h"

using namespace NvmeParserTest;
using QuillonTest::SimNvmeReply;

namespace
{

// Put in front of the arguments by Args to select the simulated drive by its serial number.
const std::string Selected[] = {"-drive_serial", "NVMESN01"};

// With select set to false the drive selection is left out, which is how the tables test a command
// line without a drive.
std::vector<std::string> Args(std::vector<std::string> tail, bool select = true)
{
    std::vector<std::string> arguments;
    if (select)
        arguments.assign(std::begin(Selected), std::end(Selected));
    arguments.insert(arguments.end(), tail.begin(), tail.end());
    return arguments;
}

bool Contains(const std::string& text, const std::string& piece)
{
    return text.find(piece) != std::string::npos;
}

// Only builds a path and creates nothing. The process ID keeps test runs that go on at the same
// time from sharing a file.
std::string ScratchFile(const std::string& name)
{
    return ::testing::TempDir() + "quillon-nvme-" + std::to_string(getpid()) + "-" + name;
}

// ---- -get_feature ----

struct FeatureRunCase
{
    std::string name;
    std::vector<std::string> arguments;
    // 0 is success, 73 a malformed command line, 202 a feature ID that is not offered and 191 a
    // command that the drive failed.
    int status;
    size_t getFeatures; // commands sent
    std::string shown;  // a piece of the output
};

class GetFeatureCommandLine : public ::testing::TestWithParam<FeatureRunCase>
{
};

// All cases see the same three features. For a rejected ID the count of zero matters as much as
// the status, since it shows that the check comes before any command is sent.
TEST_P(GetFeatureCommandLine, StatusCommandsAndOutput)
{
    const FeatureRunCase& c = GetParam();
    FrontEnd front;
    front.prepare = [](NvmeTestDrive& drive)
    {
        drive.sim->SetFeature(1, 0x04030201);
        drive.sim->SetFeature(11, 0x1F);
        drive.sim->SetFeature(201, 1);
    };
    const RunResult run = front.Run(c.arguments);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(WithOpcode(run.commands, 0x0A).size(), c.getFeatures);
    EXPECT_TRUE(Contains(run.output, c.shown)) << run.output;
}

// "011" is read as decimal 11, not as octal 9, which the text of feature 11 proves. Malformed
// numbers end in 73, while well-formed numbers that are not offered end in 202. ID 201 costs six
// commands because each LED setting is read on its own.
INSTANTIATE_TEST_SUITE_P(
    Values, GetFeatureCommandLine,
    ::testing::Values(
        FeatureRunCase{"arbitration", Args({"-get_feature", "1"}), 0, 1, "0x04030201"},
        FeatureRunCase{"leading zeros", Args({"-get_feature", "011"}), 0, 1, "SMART / Health Critical Warnings"},
        FeatureRunCase{"no drive selected", Args({"-get_feature", "1"}, false), 73, 0,
                       "Error: Invalid arguments provided."},
        FeatureRunCase{"hexadecimal", Args({"-get_feature", "0x0B"}), 73, 0, "Error: Invalid arguments provided."},
        FeatureRunCase{"sign", Args({"-get_feature", "+5"}), 73, 0, "Error: Invalid arguments provided."},
        FeatureRunCase{"write cache is not offered", Args({"-get_feature", "6"}), 202, 0,
                       "Error: Invalid feature ID given."},
        FeatureRunCase{"thermal throttle is not offered", Args({"-get_feature", "217"}), 202, 0,
                       "Error: Invalid feature ID given."},
        FeatureRunCase{"zero", Args({"-get_feature", "0"}), 202, 0, "Error: Invalid feature ID given."},
        // Only the whole number selects: 2^32 + 1 is no feature, although its low bits are 1.
        FeatureRunCase{"low bits of a larger number", Args({"-get_feature", "4294967297"}), 202, 0,
                       "Error: Invalid feature ID given."},
        FeatureRunCase{"LED settings", Args({"-get_feature", "201"}), 0, 6, "On Duration Multiplier - IO Activity"}),
    [](const ::testing::TestParamInfo<FeatureRunCase>& info)
    {
        std::string name;
        for (char ch : info.param.name)
            name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        return name;
    });

TEST(GetFeatureCommandLineRun, PrintsTheTableThenTheStatus)
{
    FrontEnd front;
    front.prepare = [](NvmeTestDrive& drive) { drive.sim->SetFeature(7, 0x001F003F); };
    const RunResult run = front.Run(Args({"-get_feature", "7"}));
    EXPECT_EQ(run.status, 0);
    const size_t table = run.output.find("Number of IO Completion Queues Requested");
    const size_t status = run.output.find("Completed successfully.");
    // Both positions are asserted first because npos is the largest size_t: a missing status line
    // would otherwise still satisfy table < status.
    ASSERT_NE(table, std::string::npos) << run.output;
    ASSERT_NE(status, std::string::npos) << run.output;
    EXPECT_LT(table, status);
    // The raw value is shown with its leading zeros, filled to eight digits.
    EXPECT_TRUE(Contains(run.output, "001F003F"));
}

TEST(GetFeatureCommandLineRun, LedSettingsInOrderAndTheFirstFailure)
{
    FrontEnd front;
    front.prepare = [](NvmeTestDrive& drive)
    {
        // Newest reply first: the first setting reads, the second fails, the rest read.
        drive.sim->AddReply({false, 0x0A, 201}, SimNvmeReply::Result(2));
        // The last argument makes a reply serve one command only. Result(1) answers the first
        // command, this failure the second, and the reply without the flag the remaining four.
        drive.sim->AddReply({false, 0x0A, 201}, SimNvmeReply::Status(0, 0x02), true);
        drive.sim->AddReply({false, 0x0A, 201}, SimNvmeReply::Result(1), true);
    };
    const RunResult run = front.Run(Args({"-get_feature", "201"}));
    const auto sent = WithOpcode(run.commands, 0x0A);
    // Stops here on a wrong count, because the loop below indexes an array of six selectors.
    ASSERT_EQ(sent.size(), 6u);
    // The settings are asked for in this order, which is not the numeric one. The selector sits in
    // the top byte of cdw11, so selector 4 is sent as 0x04000000.
    const uint32_t selectors[] = {0, 1, 4, 5, 2, 3};
    for (size_t i = 0; i < sent.size(); ++i)
    {
        EXPECT_EQ(sent[i].Nvme().cdw10, 201u);
        EXPECT_EQ(sent[i].Nvme().cdw11, selectors[i] << 24) << i;
    }
    // All six commands are sent even though the second one fails, and the status keeps that first
    // failure. The failed setting is left out of the table while the one before it is still shown.
    EXPECT_EQ(run.status, 191) << "the duration base failed; a later success must not hide it";
    EXPECT_TRUE(Contains(run.output, "Default LED State"));
    EXPECT_FALSE(Contains(run.output, "LED Duration Base Size"));
    EXPECT_TRUE(Contains(run.output, "Error: NVMe Command failed."));
}

TEST(GetFeatureCommandLineRun, DrivesThatCannotBeRead)
{
    // A drive state or reply under which the same command must fail, with the status and message
    // it must give.
    struct Case
    {
        std::string name;
        bool nvme;
        // May be empty, as for the SATA drive, which needs no setup.
        std::function<void(NvmeTestDrive&)> prepare;
        int status;
        std::string text;
    };
    // The first three drives are turned down for what they are or the state they are in; the last
    // is accepted and fails only at the command itself.
    const std::vector<Case> cases = {
        {"SATA drive of the maker", false, nullptr, 118, "Error: The selected drive does not support this feature."},
        {"another maker's drive", true, [](NvmeTestDrive& d) { d.Set(DevAttr::Vexel, false); }, 45,
         "Error: Drive is not an Vexel SSD."},
        {"disabled drive", true, [](NvmeTestDrive& d) { d.Set(DevAttr::ErrorString, std::string("Locked")); }, 253,
         "Error: Selected drive is in a disable logical state."},
        {"failing command", true,
         [](NvmeTestDrive& d) {
             d.sim->AddReply({false, 0x0A, 2}, SimNvmeReply::Status(0, 0x02));
         },
         191, "Error: NVMe Command failed."},
    };
    for (const Case& c : cases)
    {
        FrontEnd front;
        front.prepare = c.prepare;
        const RunResult run = front.Run(Args({"-get_feature", "2"}), c.nvme);
        EXPECT_EQ(run.status, c.status) << c.name;
        EXPECT_TRUE(Contains(run.output, c.text)) << c.name << "\n" << run.output;
        // "Power State" belongs to the table of feature 2, so a failed run must not print even a
        // part of it.
        EXPECT_FALSE(Contains(run.output, "Power State")) << c.name;
    }
}

// ---- -get_log ----

struct LogRunCase
{
    std::string name;
    std::vector<std::string> arguments;
    int status;
    // Counts the Get Log Page commands: 0 when the arguments are turned down, 1 when the drive was
    // asked.
    size_t reads;
    std::string shown;
};

class GetLogCommandLine : public ::testing::TestWithParam<LogRunCase>
{
};

// The drive has pages 2, 3 and 0xC0, which is 192 on the command line. Any other page has to fail
// at the drive.
TEST_P(GetLogCommandLine, StatusReadsAndOutput)
{
    const LogRunCase& c = GetParam();
    FrontEnd front;
    front.prepare = [](NvmeTestDrive& drive)
    {
        drive.sim->SetLogPage(2, QuillonTest::SimPages::NvmeSmartLog());
        drive.sim->SetLogPage(3, std::vector<uint8_t>(512, 0));
        drive.sim->SetLogPage(0xC0, std::vector<uint8_t>(64, 0x41));
    };
    const RunResult run = front.Run(c.arguments);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(WithOpcode(run.commands, 0x02).size(), c.reads);
    EXPECT_TRUE(Contains(run.output, c.shown)) << run.output;
}

// The row for log 199 expects one read and then status 325, since only the drive can tell that it
// lacks a page. The other failing rows expect no read at all. The dword count must lie between 1
// and 65535, and 65536 is the first value refused.
INSTANTIATE_TEST_SUITE_P(
    Values, GetLogCommandLine,
    ::testing::Values(
        LogRunCase{"SMART / Health", Args({"-get_log", "2"}), 0, 1, "Temperature (Kelvin)"},
        LogRunCase{"the size is the plain parser's only", Args({"-get_log", "2", "64"}), 0, 1, "Media Errors"},
        LogRunCase{"firmware slots", Args({"-get_log", "3"}), 0, 1, "Firmware Rev Slot 7"},
        LogRunCase{"any other page as a dump", Args({"-get_log", "192", "4"}), 0, 1, "0000: 41 41"},
        LogRunCase{"no value", Args({"-get_log"}), 73, 0, "Error: Invalid arguments provided."},
        LogRunCase{"three values", Args({"-get_log", "2", "128", "1"}), 73, 0, "Error: Invalid arguments provided."},
        LogRunCase{"hexadecimal", Args({"-get_log", "0x02"}), 73, 0, "Error: Invalid arguments provided."},
        LogRunCase{"no drive selected", Args({"-get_log", "2"}, false), 73, 0, "Error: Invalid arguments provided."},
        LogRunCase{"zero dwords", Args({"-get_log", "192", "0"}), 73, 0, "Error: Invalid arguments provided."},
        LogRunCase{"more dwords than the count holds", Args({"-get_log", "192", "65536"}), 73, 0,
                   "Error: Invalid arguments provided."},
        // 258 would reach the drive as log 2.
        LogRunCase{"log ID past 8 bits", Args({"-get_log", "258"}), 203, 0, "Error: Invalid log ID given."},
        LogRunCase{"a page the drive does not have", Args({"-get_log", "199"}), 325, 1,
                   "Error: Invalid log page ID given."}),
    [](const ::testing::TestParamInfo<LogRunCase>& info)
    {
        std::string name;
        for (char ch : info.param.name)
            name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        return name;
    });

// 5000 dwords are 20000 bytes, which have to go out as a single command. The upper half of cdw10
// holds the count minus one, and 4999 needs 13 bits there, so a count cut to 12 bits would show
// up.
TEST(GetLogCommandLineRun, LargeCountsAreReadWhole)
{
    FrontEnd front;
    front.prepare = [](NvmeTestDrive& drive) { drive.sim->SetLogPage(0xC0, std::vector<uint8_t>(8, 1)); };
    const RunResult run = front.Run(Args({"-get_log", "192", "5000"}));
    EXPECT_EQ(run.status, 0);
    const auto reads = WithOpcode(run.commands, 0x02);
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(reads[0].dataLength, 20000u);
    EXPECT_EQ(reads[0].Nvme().cdw10 >> 16, 4999u);
}

TEST(GetLogCommandLineRun, SavesTheRawControllerPage)
{
    const std::string path = ScratchFile("smart.bin");
    // Removes a leftover from an earlier run, so the bytes read back can only come from this one.
    unlink(path.c_str());
    std::vector<uint8_t> page(512);
    // Neighbouring bytes differ and the pattern repeats only after 256 bytes, so a page that is
    // shifted or cut short does not compare equal.
    for (size_t i = 0; i < page.size(); ++i)
        page[i] = static_cast<uint8_t>(i * 7);
    FrontEnd front;
    front.prepare = [&page](NvmeTestDrive& drive)
    {
        // The drive has namespace 1, yet the SMART page must be asked for with 0xFFFFFFFF, which
        // stands for the controller as a whole. The check below would mean little without a
        // namespace to choose instead.
        drive.Set(DevAttr::NamespaceId, uint32_t{1});
        drive.sim->SetLogPage(2, page);
    };
    const RunResult run = front.Run(Args({"-get_log", "2", "-filename", path}));
    EXPECT_EQ(run.status, 0);
    std::vector<uint8_t> saved;
    ASSERT_TRUE(ReadFileBytes(path, saved));
    EXPECT_EQ(saved, page);
    const auto reads = WithOpcode(run.commands, 0x02);
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(reads[0].Nvme().nsid, 0xFFFFFFFFu) << "the same page the table shows";
    EXPECT_FALSE(Contains(run.output, "Critical Warnings")) << "a saved page is not printed";
    unlink(path.c_str());
}

// The user's count of 4 dwords decides the size of the file: 16 bytes, although the page has 512.
// Unlike the SMART page, log 3 is requested here for namespace 1.
TEST(GetLogCommandLineRun, SavesTheUsersCount)
{
    const std::string path = ScratchFile("raw.bin");
    FrontEnd front;
    front.prepare = [](NvmeTestDrive& drive) { drive.sim->SetLogPage(3, std::vector<uint8_t>(512, 0x33)); };
    const RunResult run = front.Run(Args({"-get_log", "3", "4", "-filename", path}));
    EXPECT_EQ(run.status, 0);
    std::vector<uint8_t> saved;
    ASSERT_TRUE(ReadFileBytes(path, saved));
    EXPECT_EQ(saved, std::vector<uint8_t>(16, 0x33));
    EXPECT_EQ(WithOpcode(run.commands, 0x02)[0].Nvme().nsid, 1u);
    unlink(path.c_str());
}

TEST(GetLogCommandLineRun, AFileThatCannotBeWrittenFails)
{
    // The second name's line feed and escape code are shown escaped: the message stays one line.
    for (const std::string name : {"page.bin", "page\n\x1b[2J.bin"})
    {
        FrontEnd front;
        // The page itself can be read, so the failure comes from writing the file alone.
        front.prepare = [](NvmeTestDrive& drive) { drive.sim->SetLogPage(2, std::vector<uint8_t>(512, 0)); };
        // The folder is never created, so the file cannot be opened.
        const std::string file = ScratchFile("no-such-folder/" + name);
        const RunResult run = front.Run(Args({"-get_log", "2", "-filename", file}));
        EXPECT_EQ(run.status, 122);
        EXPECT_TRUE(Contains(run.output, "Failed to save data to: " + PrintableText(file) + "\n")) << run.output;
        EXPECT_TRUE(Contains(run.output, "Error: Failed to save binary file. Did you provide a valid filename?"));
        EXPECT_TRUE(Contains(run.output, "Error: Failed to write file."));
        // No raw escape code may reach the terminal, where it would act as a command instead of
        // showing as text.
        EXPECT_FALSE(Contains(run.output, "\x1b")) << run.output;
    }
}

// Log 199 is not set up on the drive, so the read fails and the file must not be created, not even
// empty.
TEST(GetLogCommandLineRun, AFailedReadWritesNoFile)
{
    const std::string path = ScratchFile("missing.bin");
    // A file left from an earlier run would make the last check fail.
    unlink(path.c_str());
    FrontEnd front;
    const RunResult run = front.Run(Args({"-get_log", "199", "-filename", path}));
    EXPECT_EQ(run.status, 325);
    EXPECT_FALSE(PathExists(path));
}

TEST(GetLogCommandLineRun, DrivesThatCannotBeRead)
{
    FrontEnd sata;
    EXPECT_EQ(sata.Run(Args({"-get_log", "2"}), false).status, 118);
    FrontEnd other;
    // The maker is checked before anything is read: status 45 comes with no Get Log Page command,
    // even when a file name is given.
    other.prepare = [](NvmeTestDrive& drive) { drive.Set(DevAttr::Vexel, false); };
    const RunResult run = other.Run(Args({"-get_log", "2", "-filename", ScratchFile("never.bin")}));
    EXPECT_EQ(run.status, 45);
    EXPECT_TRUE(WithOpcode(run.commands, 0x02).empty());
}

// The option records as the help and the parser take them over, text for text.
TEST(CommandLineOptions, Declarations)
{
    std::unique_ptr<CLIParser> feature(GetFeature_NVMe::GetCLI());
    ASSERT_EQ(feature->GetParameters().size(), 1u);
    const CLIParameter* getFeature = feature->GetParameters()[0];
    EXPECT_EQ(getFeature->GetName(), "-get_feature");
    EXPECT_EQ(getFeature->GetType(), CLIType::Text);
    EXPECT_EQ(getFeature->GetGroup(), CLIGroup::Feature);
    EXPECT_EQ(getFeature->GetDescriptions(),
              (std::vector<std::string>{"Display the given NVMe feature ID data to the screen."}));
    EXPECT_EQ(getFeature->GetExamples(), (std::vector<std::string>{"-drive_index 1 -get_feature 4"}));
    ASSERT_EQ(getFeature->GetArguments().size(), 1u);
    EXPECT_EQ(getFeature->GetArguments()[0].GetName(), "(fid)");
    // This list is what the user is told, and the run table above agrees with it: 1, 11 and 201
    // work, while 6 and 217 are missing here and end in 202.
    EXPECT_EQ(
        getFeature->GetArguments()[0].GetDescriptions(),
        (std::vector<std::string>{
            "(Required) The feature ID to parse. fid must be a decimal integer literal. Supported feature ID's "
            "are:",
            "1 - Arbitration", "2 - Power Management", "4 - Temperature Threshold", "5 - Error Recovery",
            "7 - Number of Queues", "8 - Interrupt Coalescing", "9 - Interrupt Vector Configuration",
            "10 - Write Atomicity", "11 - Asynchronous Event Configuration", "194 - Native Max LBA",
            "198 - Power Governor", "200 - SM Bus Address", "201 - LED Blink Activity", "226 - Latency Tracking"}));
    // The parameter is a heap object of its own and is deleted here, after its last use; the
    // unique_ptr holds the parser.
    delete getFeature;

    std::unique_ptr<CLIParser> log(NVMeLogParser::GetCLI());
    ASSERT_EQ(log->GetParameters().size(), 1u);
    const CLIParameter* getLog = log->GetParameters()[0];
    EXPECT_EQ(getLog->GetName(), "-get_log");
    EXPECT_EQ(getLog->GetType(), CLIType::Optional);
    EXPECT_EQ(getLog->GetGroup(), CLIGroup::Feature);
    // Adjacent literals join into one string, so there are two descriptions here and not three.
    // The commas mark where one ends, and a lost comma would silently merge two entries.
    EXPECT_EQ(getLog->GetDescriptions(),
              (std::vector<std::string>{"Display the given NVMe log data to the screen or save log binary to file.",
                                        "This command supports the -filename parameter. If specified, the log binary "
                                        "will be saved to the given filename."}));
    EXPECT_EQ(getLog->GetExamples(),
              (std::vector<std::string>{"-drive_index 1 -get_log 2", "-drive_index 1 -get_log -filename logBinary.bin",
                                        "-drive_index 1 -get_log 128 -filename logBinary.bin",
                                        "-drive_index 1 -get_log 256"}));
    ASSERT_EQ(getLog->GetArguments().size(), 2u);
    EXPECT_EQ(getLog->GetArguments()[0].GetName(), "(log id)");
    EXPECT_EQ(getLog->GetArguments()[0].GetDescriptions(),
              (std::vector<std::string>{
                  "(Required) NVMe Log ID to parse. Supported log ID's are:", "1   - Error Information",
                  "2   - SMART / Health Information", "3   - Firmware Slot Information", "4   - Changed Namespace List",
                  "5   - Command Effects Log", "193 - Read Commands Latency Statistics",
                  "194 - Write Commands Latency Statistics", "196 - Endurance Manager Statistics",
                  "197 - Temperature Statistics", "202 - SMART Attributes"}));
    EXPECT_EQ(getLog->GetArguments()[1].GetName(), "[Number DWords]");
    // The stated default of 128 dwords is 512 bytes, the size of the SMART page saved above
    // without a count.
    EXPECT_EQ(getLog->GetArguments()[1].GetDescriptions(),
              (std::vector<std::string>{"[Optional] Specify the Number of DWords desired. Default is 128."}));
    // Deleted by the test for the same reason as the feature parameter.
    delete getLog;
}

} // namespace
