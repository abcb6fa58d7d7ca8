#include "cli/ZydCLI.h"

#include <fcntl.h>
#include <unistd.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <string>
#include <vector>

#include "cli/CLIParameter.h"
#include "cli/CLIParser.h"
#include "cli/StatusCodes.h"
#include "core/PrintableText.h"
#include "devicemanagement/DevAttr.h"
#include "devicemanagement/Device.h"
#include "tests/cli/FrontEndFixture.h"
#include "tests/support/StdoutCapture.h"

namespace
{

using DeviceManagement::Device;
using QuillonTest::FrontEndFixture;
using QuillonTest::RunResult;
using QuillonTest::StdoutCapture;

const std::string Success = "Completed successfully.";
const std::string InvalidArguments = "Error: Invalid arguments provided.";

// ---- Fake features: each records its run and ends with its own status line ----

struct FeatureRun
{
    std::string feature;
    std::vector<std::string> serials;  // of the devices it was handed, in order
    bool force = false;
};
std::vector<FeatureRun> featureRuns;

FeatureRun Record(const std::string& feature, ZydCLI* cli, std::vector<Device*>& selection)
{
    FeatureRun run{feature, {}, cli->IsPresent("-force")};
    for (const Device* device : selection)
    {
        run.serials.push_back(device->GetStringAttribute(DeviceManagement::DevAttr::SerialNumber));
    }
    featureRuns.push_back(run);
    return run;
}

CLIParser* IdentifyGetCLI()
{
    auto* parser = new CLIParser();
    parser->AddParameter(new CLIParameter("-identify", CLIType::Optional, CLIGroup::Feature,
                                          "Print the identify data of the drive.", "-drive_index 1 -identify"));
    return parser;
}

int IdentifyRunCLI(ZydCLI* cli, std::vector<Device*>& selection)
{
    Record("IdentifyParser", cli, selection);
    return cli->PrintStatus(0);
}

CLIParser* SmartGetCLI()
{
    auto* parser = new CLIParser();
    parser->AddParameter(new CLIParameter("-smart", CLIType::Optional, CLIGroup::Feature,
                                          "Print the SMART attributes of the drive.", "-drive_index 1 -smart"));
    return parser;
}

int SmartRunCLI(ZydCLI* cli, std::vector<Device*>& selection)
{
    Record("SmartParser", cli, selection);
    // A feature's own failure status passes through unchanged.
    return cli->PrintStatus(45);
}

CLIParser* NcqGetCLI()
{
    auto* parser = new CLIParser();
    for (const char* name : {"-enable_ncq_support", "-disable_ncq_support"})
    {
        auto* record = new CLIParameter(name, CLIType::Flag, CLIGroup::Feature, "Change NCQ support.", name);
        record->SetHidden(true);
        parser->AddParameter(record);
    }
    return parser;
}

int NcqRunCLI(ZydCLI* cli, std::vector<Device*>& selection)
{
    Record("SCT_NCQ_Supported", cli, selection);
    return cli->PrintStatus(0);
}

// The registry with the three fake features in their places.
FeatureRegistry MakeRegistry()
{
    FeatureRows rows = UnboundFeatureRows();
    rows[FeatureIndex("SCT_NCQ_Supported")] = {"SCT_NCQ_Supported", &NcqGetCLI, &NcqRunCLI};
    rows[FeatureIndex("IdentifyParser")] = {"IdentifyParser", &IdentifyGetCLI, &IdentifyRunCLI};
    rows[FeatureIndex("SmartParser")] = {"SmartParser", &SmartGetCLI, &SmartRunCLI};
    return FeatureRegistry(rows);
}

class ZydCLITest : public ::testing::Test
{
protected:
    ZydCLITest()
    {
        featureRuns.clear();
        fixture.registry = MakeRegistry();
        fixture.drives = {
            {"MODEL A", "SN-A", "FW1", "/dev/sg0"},
            {"MODEL B", "SN-B", "FW2", "/dev/sg1"},
            {"MODEL C", "SN-C", "FW3", "/dev/sg2"},
        };
    }

    RunResult Run(const std::vector<std::string>& arguments) { return fixture.Run(arguments); }

    static bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
    // The status line is the last thing printed.
    static bool EndsWithStatus(const std::string& output, const std::string& text)
    {
        const size_t at = output.rfind(text);
        return at != std::string::npos && output.find_first_not_of(" \n", at + text.size()) == std::string::npos;
    }

    FrontEndFixture fixture;
};

// ---- Paths through a run ----

struct RunCase
{
    const char* title;
    std::vector<std::string> arguments;
    int status;
    bool help;                // the help text was printed
    bool driveInformation;    // the Drive Information screen was printed
    bool driveList;           // the Drive List screen was printed
    const char* feature;      // the feature that ran, or ""
    std::vector<std::string> featureSerials;
};

const RunCase RunCases[] = {
    {"no arguments", {}, 0, true, false, false, "", {}},
    {"only modifiers", {"-force", "-volatile"}, 0, true, false, false, "", {}},
    {"controller is a modifier", {"-controller"}, 0, true, false, false, "", {}},
    {"shared value alone", {"-filename", "x.bin"}, 73, false, false, false, "", {}},
    {"namespace alone", {"-nsid", "1"}, 73, false, false, false, "", {}},
    {"unknown option", {"-bogus"}, 73, false, false, false, "", {}},
    // A parse error leaves nothing given: no screen and no feature, whatever else is there.
    {"unknown option with a selector", {"-bogus", "-drive_index", "1"}, 73, false, false, false, "", {}},
    {"unknown option with a feature", {"-drive_index", "0", "-smart", "-bogus"}, 73, false, false, false, "", {}},
    {"bad value with a feature", {"-drive_index", "x", "-identify"}, 73, false, false, false, "", {}},
    {"selector alone", {"-drive_index", "1"}, 0, false, true, false, "", {}},
    {"selector that finds nothing", {"-drive_index", "7"}, 87, false, false, false, "", {}},
    {"failing selector stops the feature", {"-drive_index", "7", "-identify"}, 87, false, false, false, "", {}},
    {"help beats a failing selector", {"-drive_index", "7", "-help"}, 0, true, false, false, "", {}},
    {"help beats a feature", {"-identify", "-drive_index", "1", "-help"}, 0, true, false, false, "", {}},
    {"licence beats the drive list", {"-drive_list", "-license"}, 0, false, false, false, "", {}},
    {"drive list beats a failing selector", {"-drive_index", "7", "-drive_list"}, 0, false, false, true, "", {}},
    {"feature without selector gets every drive", {"-identify"}, 0, false, false, false, "IdentifyParser",
     {"SN-A", "SN-B", "SN-C"}},
    {"feature with selector", {"-drive_index", "2", "-identify"}, 0, false, true, false, "IdentifyParser", {"SN-C"}},
    {"registry order decides, not the command line", {"-smart", "-identify"}, 0, false, false, false,
     "IdentifyParser", {"SN-A", "SN-B", "SN-C"}},
    {"registry order decides, reversed", {"-identify", "-smart"}, 0, false, false, false, "IdentifyParser",
     {"SN-A", "SN-B", "SN-C"}},
    {"feature status passes through", {"-smart"}, 45, false, false, false, "SmartParser", {"SN-A", "SN-B", "SN-C"}},
    {"hidden option runs its feature", {"-drive_index", "0", "-disable_ncq_support"}, 0, false, true, false,
     "SCT_NCQ_Supported", {"SN-A"}},
    {"two selectors keep option-list order", {"-drive_serial", "SN-C", "-drive_index", "1", "-smart"}, 45, false,
     true, false, "SmartParser", {"SN-B", "SN-C"}},
    {"serial matches in any case", {"-drive_serial", "sn-b", "-identify"}, 0, false, true, false, "IdentifyParser",
     {"SN-B"}},
    {"path selects", {"-drive_path", "/DEV/SG2", "-identify"}, 0, false, true, false, "IdentifyParser", {"SN-C"}},
    {"unknown serial", {"-drive_serial", "SN-Z"}, 115, false, false, false, "", {}},
    {"unknown path", {"-drive_path", "/dev/sg9"}, 204, false, false, false, "", {}},
    // Drive selectors never fall back to drive 0.
    {"empty index", {"-drive_index", ""}, 87, false, false, false, "", {}},
    {"index without digits", {"-drive_index", "."}, 87, false, false, false, "", {}},
    {"index without leading digit", {"-drive_index", ".5"}, 87, false, false, false, "", {}},
    {"index past int", {"-drive_index", "4294967296"}, 87, false, false, false, "", {}},
    {"index far past int", {"-drive_index", "99999999999999999999"}, 87, false, false, false, "", {}},
    // An index with a fraction matches no drive: the index decides which drive a format erases.
    {"index with a fraction", {"-drive_index", "1.5", "-identify"}, 87, false, false, false, "", {}},
    {"index with a bare point", {"-drive_index", "1.", "-identify"}, 87, false, false, false, "", {}},
    {"index with a zero fraction", {"-drive_index", "1.0"}, 87, false, false, false, "", {}},
    {"index with a leading zero", {"-drive_index", "01", "-identify"}, 0, false, true, false, "IdentifyParser",
     {"SN-B"}},
    {"empty serial", {"-drive_serial", ""}, 115, false, false, false, "", {}},
    {"empty path", {"-drive_path", ""}, 204, false, false, false, "", {}},
};

TEST_F(ZydCLITest, RunPaths)
{
    for (const RunCase& c : RunCases)
    {
        SCOPED_TRACE(c.title);
        featureRuns.clear();
        const RunResult result = Run(c.arguments);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(Contains(result.output, "quillon Description"), c.help);
        EXPECT_EQ(Contains(result.output, "Drive Information\n"), c.driveInformation);
        EXPECT_EQ(Contains(result.output, "Drive List\n"), c.driveList);
        if (std::string(c.feature).empty())
        {
            EXPECT_TRUE(featureRuns.empty());
        }
        else
        {
            ASSERT_EQ(featureRuns.size(), 1u);
            EXPECT_EQ(featureRuns[0].feature, c.feature);
            EXPECT_EQ(featureRuns[0].serials, c.featureSerials);
        }
        // Exactly one status line ends every run.
        EXPECT_TRUE(EndsWithStatus(result.output, "\n" + StatusText(c.status))) << result.output;
    }
}

TEST_F(ZydCLITest, ParseErrorEndsTheRunBeforeTheScan)
{
    const RunResult result = Run({"-drive_index", "0", "-bogus"});
    EXPECT_EQ(result.status, 73);
    EXPECT_EQ(fixture.ScanCount(), 0);
    EXPECT_TRUE(Contains(result.output, "ERROR: Given parameter not supported: -bogus\n"));
    Run({"-drive_index", "0"});
    EXPECT_EQ(fixture.ScanCount(), 1);
}

TEST_F(ZydCLITest, DriveInformationComesBeforeTheFeature)
{
    const RunResult result = Run({"-drive_index", "1", "-identify"});
    const size_t screen = result.output.find("Drive Information\n");
    ASSERT_NE(screen, std::string::npos);
    EXPECT_NE(result.output.find("SN-B", screen), std::string::npos);
    EXPECT_EQ(result.output.find("SN-A"), std::string::npos);
    // Printed once.
    EXPECT_EQ(result.output.find("Drive Information\n", screen + 1), std::string::npos);
}

TEST_F(ZydCLITest, ModifiersReachTheFeature)
{
    Run({"-identify", "-force"});
    ASSERT_EQ(featureRuns.size(), 1u);
    EXPECT_TRUE(featureRuns[0].force);
}

// ---- Options the configuration leaves out ----

TEST_F(ZydCLITest, OmittedAndConditionalOptions)
{
    fixture.toolInfo.omittedOptions = {"-volatile"};
    EXPECT_EQ(Run({"-volatile"}).status, 73);
    EXPECT_EQ(Run({"-force"}).status, 0);

    // "-drive_letter" exists only when partitions are scanned.
    EXPECT_EQ(Run({"-drive_letter", "/dev/sda1"}).status, 73);
    fixture.options.ScanPartitions = true;
    const RunResult withPartitions = Run({"-drive_letter", "/dev/sda1"});
    EXPECT_EQ(withPartitions.status, 126);

    // "-controller" needs the NVMe adapters.
    fixture.options.ScanNVMeAdapters = false;
    EXPECT_EQ(Run({"-controller"}).status, 73);
}

TEST_F(ZydCLITest, MissingDefaultOption)
{
    fixture.toolInfo.defaultOption = "-nothing";
    const RunResult result = Run({});
    EXPECT_EQ(result.status, 73);
    EXPECT_FALSE(Contains(result.output, "quillon Description"));
}

TEST_F(ZydCLITest, OptionListOrder)
{
    ZydCLI cli(&fixture.options, &fixture.registry, &fixture.toolInfo);
    std::vector<std::string> names;
    for (const CLIParameter* option : cli.GetParameters())
    {
        names.push_back(option->GetName());
        // Every record shows this program in its examples.
        EXPECT_EQ(option->GetProgramPath(), "quillon");
    }
    const std::vector<std::string> expected{
        "-help",       "-license",  "-log",        "-drive_list", "-drive_index",        "-drive_serial",
        "-drive_path", "-force",    "-volatile",   "-controller", "-filename",           "-nsid",
        "-enable_ncq_support",      "-disable_ncq_support",       "-identify",           "-smart"};
    EXPECT_EQ(names, expected);
    EXPECT_EQ(cli.GetOptionHandler(cli.FindParameter("-identify")), &IdentifyRunCLI);
    EXPECT_EQ(cli.GetOptionHandler(cli.FindParameter("-disable_ncq_support")), &NcqRunCLI);
    EXPECT_EQ(cli.GetOptionHandler(cli.FindParameter("-help")), nullptr);
}

// ---- Files ----

TEST_F(ZydCLITest, DriveListFile)
{
    const std::string csv = fixture.Folder() + "/list.csv";
    const RunResult written = Run({"-drive_list", csv});
    EXPECT_EQ(written.status, 0);
    const std::string contents = QuillonTest::ReadWholeFile(csv);
    EXPECT_NE(contents.find("Index"), std::string::npos);
    EXPECT_NE(contents.find("SN-A"), std::string::npos);
    EXPECT_NE(contents.find("/dev/sg2"), std::string::npos);

    // Two names: the list is shown and no file is written.
    const std::string first = fixture.Folder() + "/one.csv";
    const std::string second = fixture.Folder() + "/two.csv";
    EXPECT_EQ(Run({"-drive_list", first, second}).status, 0);
    EXPECT_TRUE(QuillonTest::ReadWholeFile(first).empty());
    EXPECT_TRUE(QuillonTest::ReadWholeFile(second).empty());

    // The null device is a file an output may be thrown away to, for the list and the log alike.
    EXPECT_EQ(Run({"-drive_list", "/dev/null"}).status, 0);
    EXPECT_EQ(Run({"-log", "/dev/null", "-drive_list"}).status, 0);
}

TEST_F(ZydCLITest, FilesThatCannotBeWritten)
{
    const std::string missingFolder = fixture.Folder() + "/missing/out.txt";
    const struct
    {
        std::vector<std::string> arguments;
        bool listShown;
    } cases[] = {
        {{"-drive_list", missingFolder}, true},
        {{"-drive_list", fixture.Folder()}, true},
        {{"-drive_list", ""}, true},
        // A device node other than the null device or a terminal is never written: on a SCSI
        // generic node the text would reach the drive as a command. /dev/zero stands for one.
        {{"-drive_list", "/dev/zero"}, true},
        {{"-log", "/dev/zero", "-drive_list"}, false},
        // A log that cannot be written ends the run before anything else happens.
        {{"-log", missingFolder, "-drive_list"}, false},
        {{"-log", fixture.Folder(), "-identify"}, false},
        // A line feed and an escape code in the name are shown escaped: the message stays one line.
        {{"-drive_list", fixture.Folder() + "/missing/a\nb\x1b[2J.csv"}, true},
    };
    for (const auto& c : cases)
    {
        featureRuns.clear();
        const RunResult result = Run(c.arguments);
        EXPECT_EQ(result.status, 122) << c.arguments[1];
        EXPECT_TRUE(EndsWithStatus(result.output, "Error: Failed to write file.")) << result.output;
        EXPECT_EQ(Contains(result.output, "Drive List\n"), c.listShown) << c.arguments[1];
        // The user learns which file it was (an empty name has nothing to show).
        EXPECT_EQ(Contains(result.output, "Failed to save data to: " + PrintableText(c.arguments[1]) + "\n"),
                  !c.arguments[1].empty())
            << result.output;
        EXPECT_FALSE(Contains(result.output, "\x1b")) << result.output;
        EXPECT_TRUE(featureRuns.empty());
    }
}

// The tool runs as root: "-log" and "-drive_list FILE" write neither another user's file, nor a
// file with a second name, nor through a link another user owns in a folder of the path. Each is
// the file-write status with the file named, and the file keeps its bytes.
TEST_F(ZydCLITest, FilesOfOtherUsersAreNotWritten)
{
    if (geteuid() != 0)
    {
        GTEST_SKIP() << "needs root to give files and links to another user";
    }
    constexpr uid_t otherUser = 65534;
    const std::string top = fixture.Folder();
    ASSERT_EQ(chmod(top.c_str(), 0755), 0);
    const std::string shared = top + "/shared";
    ASSERT_EQ(mkdir(shared.c_str(), 0755), 0);
    ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
    const std::string rootFolder = top + "/root-owned";
    ASSERT_EQ(mkdir(rootFolder.c_str(), 0755), 0);
    const std::string rootFile = rootFolder + "/quillon.log";
    const std::string rootText = "root's own\n";
    std::ofstream(rootFile) << rootText;

    const std::string theirs = shared + "/u.log";
    const std::string theirText = "theirs\n";
    std::ofstream(theirs) << theirText;
    ASSERT_EQ(chown(theirs.c_str(), otherUser, otherUser), 0);
    ASSERT_EQ(chmod(theirs.c_str(), 0666), 0);
    const std::string secondName = shared + "/second.csv";
    ASSERT_EQ(link(rootFile.c_str(), secondName.c_str()), 0);
    const std::string theirLink = shared + "/logdir";
    ASSERT_EQ(symlink(rootFolder.c_str(), theirLink.c_str()), 0);
    ASSERT_EQ(lchown(theirLink.c_str(), otherUser, otherUser), 0);

    const struct
    {
        std::string option;
        std::string name;
        std::string guarded;
        std::string guardedText;
    } cases[] = {
        {"-log", theirs, theirs, theirText},
        {"-log", secondName, rootFile, rootText},
        {"-log", theirLink + "/quillon.log", rootFile, rootText},
        {"-drive_list", theirs, theirs, theirText},
        {"-drive_list", secondName, rootFile, rootText},
        {"-drive_list", theirLink + "/quillon.log", rootFile, rootText},
    };
    for (const auto& c : cases)
    {
        const bool log = c.option == "-log";
        const RunResult result =
            log ? Run({"-log", c.name, "-drive_list"}) : Run({"-drive_list", c.name});
        EXPECT_EQ(result.status, 122) << c.option << " " << c.name;
        EXPECT_TRUE(Contains(result.output, "Failed to save data to: " + c.name + "\n")) << result.output;
        EXPECT_TRUE(EndsWithStatus(result.output, "Error: Failed to write file.")) << result.output;
        // A log that cannot be written ends the run before the list; the list file comes after it.
        EXPECT_EQ(Contains(result.output, "Drive List\n"), !log) << c.option << " " << c.name;
        EXPECT_EQ(QuillonTest::ReadWholeFile(c.guarded), c.guardedText) << c.option << " " << c.name;
    }
}

// Nothing looks at an output name before the file writer does: another user's link under the
// name is never followed, not even by a first stat (which would follow it to whatever it names).
// A followed link shows in the link's own access time, so each link starts with one in the past.
TEST_F(ZydCLITest, AnotherUsersLinkUnderTheOutputNameIsNotFollowed)
{
    if (geteuid() != 0)
    {
        GTEST_SKIP() << "needs root to give a link to another user";
    }
    constexpr uid_t otherUser = 65534;
    const std::string top = fixture.Folder();
    ASSERT_EQ(chmod(top.c_str(), 0755), 0);
    const std::string shared = top + "/shared";
    ASSERT_EQ(mkdir(shared.c_str(), 0755), 0);
    ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
    const std::string fifo = top + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    const std::string rootFile = top + "/root.log";
    std::ofstream(rootFile) << "root's own\n";
    const auto theirLink = [&](const std::string& target, const std::string& name) {
        const std::string link = shared + "/" + name;
        EXPECT_EQ(symlink(target.c_str(), link.c_str()), 0);
        EXPECT_EQ(lchown(link.c_str(), otherUser, otherUser), 0);
        const timespec times[2] = {{1000, 0}, {UTIME_OMIT, UTIME_OMIT}};
        EXPECT_EQ(utimensat(AT_FDCWD, link.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
        return link;
    };
    const auto accessTime = [](const std::string& link) {
        struct stat status{};
        return lstat(link.c_str(), &status) == 0 ? status.st_atim.tv_sec : 0;
    };
    const std::string probe = theirLink(rootFile, "probe");
    struct stat followed{};
    ASSERT_EQ(stat(probe.c_str(), &followed), 0);
    if (accessTime(probe) == 1000)
    {
        GTEST_SKIP() << "following a link does not change its access time on this file system";
    }
    const struct
    {
        std::string option;
        std::string link;
    } cases[] = {
        {"-log", theirLink(fifo, "to-fifo.log")},
        {"-log", theirLink(rootFile, "to-root.log")},
        {"-log", theirLink("/dev/zero", "to-device.log")},
        {"-drive_list", theirLink(fifo, "to-fifo.csv")},
        {"-drive_list", theirLink(rootFile, "to-root.csv")},
        {"-drive_list", theirLink("/dev/zero", "to-device.csv")},
    };
    for (const auto& c : cases)
    {
        const bool log = c.option == "-log";
        const RunResult result = log ? Run({"-log", c.link, "-drive_list"}) : Run({"-drive_list", c.link});
        EXPECT_EQ(result.status, 122) << c.option << " " << c.link;
        EXPECT_TRUE(Contains(result.output, "Failed to save data to: " + c.link + "\n")) << result.output;
        EXPECT_TRUE(EndsWithStatus(result.output, "Error: Failed to write file.")) << result.output;
        EXPECT_EQ(Contains(result.output, "Drive List\n"), !log) << c.option << " " << c.link;
        EXPECT_EQ(accessTime(c.link), 1000) << c.option << " " << c.link << " was followed";
    }
    EXPECT_EQ(QuillonTest::ReadWholeFile(rootFile), "root's own\n");
}

// The "-log" name is checked by the open that then writes it: a link planted under the name is
// not followed (its target is neither created nor changed) and a FIFO without a reader is refused
// at once instead of holding the run.
TEST_F(ZydCLITest, LogNameThatIsALinkOrAFifo)
{
    const std::string target = fixture.Folder() + "/target.txt";
    const std::string link = fixture.Folder() + "/link.log";
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    const std::string fifo = fixture.Folder() + "/fifo.log";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& name : {link, fifo})
    {
        featureRuns.clear();
        const RunResult result = Run({"-log", name, "-drive_list"});
        EXPECT_EQ(result.status, 122) << name;
        EXPECT_TRUE(EndsWithStatus(result.output, "Error: Failed to write file.")) << result.output;
        EXPECT_FALSE(Contains(result.output, "Drive List\n")) << name;
    }
    struct stat status{};
    EXPECT_NE(lstat(target.c_str(), &status), 0) << "the link's target was created";
}

TEST_F(ZydCLITest, LogFile)
{
    const std::string log = fixture.Folder() + "/run.log";
    RunResult result = Run({"-log", log});
    // "-log" with a name and nothing else runs the default option.
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(Contains(result.output, "quillon Description"));
    const std::string first = QuillonTest::ReadWholeFile(log);
    EXPECT_NE(first.find("INFO   : ZydCLI(533): runCLI: Vexel(R) Quillon 2.3.1\n"), std::string::npos) << first;

    // A second run appends.
    Run({"-log", log, "-drive_index", "0"});
    const std::string second = QuillonTest::ReadWholeFile(log);
    EXPECT_EQ(second.compare(0, first.size(), first), 0);
    EXPECT_GT(second.size(), first.size());
}

TEST_F(ZydCLITest, LogFileDefaultName)
{
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(fixture.Folder().c_str()), 0);
    const RunResult result = Run({"-log"});
    ASSERT_EQ(chdir(previous), 0);

    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(Contains(result.output, "quillon Description"));
    bool found = false;
    for (const std::string& name : QuillonTest::ListFolder(fixture.Folder()))
    {
        if (name.rfind("LOG_", 0) == 0 && name.size() > 8 && name.substr(name.size() - 4) == ".txt")
        {
            found = true;
        }
    }
    EXPECT_TRUE(found);
}

// ---- Texts a drive reports are shown as text ----

TEST_F(ZydCLITest, DriveTextsAreNotMarkup)
{
    fixture.drives = {{"TRANS_MODEL <c:LIGHTRED>X</c>", "SN<c:GREEN>1</c>", "FW", "/dev/sg0"}};
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"-drive_list"}, std::vector<std::string>{"-drive_index", "0"}})
    {
        const RunResult result = Run(arguments);
        EXPECT_EQ(result.status, 0);
        EXPECT_TRUE(Contains(result.output, "TRANS_MODEL <c:LIGHTRED>X</c>")) << result.output;
        EXPECT_TRUE(Contains(result.output, "SN<c:GREEN>1</c>")) << result.output;
    }
}

TEST_F(ZydCLITest, NoDrives)
{
    fixture.drives.clear();
    const RunResult list = Run({"-drive_list"});
    EXPECT_EQ(list.status, 0);
    EXPECT_TRUE(Contains(list.output, "Drive List\n\nNo supported devices found."));
    EXPECT_EQ(Run({"-drive_index", "0"}).status, 87);

    // A feature still runs, on an empty selection, and reports its own status.
    EXPECT_EQ(Run({"-identify"}).status, 0);
    ASSERT_EQ(featureRuns.size(), 1u);
    EXPECT_TRUE(featureRuns[0].serials.empty());
}

}  // namespace
