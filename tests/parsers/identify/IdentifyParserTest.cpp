/*
 * Tests the identify feature from the command line down to the parser and its message interface.
 * The run tests start the whole front end on a simulated drive and adapter, then compare status,
 * printed text and the last Identify command either end received. The saved-file tests compare
 * written files with stored ones. Further tests build IdentifyParser directly, where the mode and
 * the kind of device decide which structure is read, or call HandleMessage with requests built
 * here. Files share one temporary folder under fixed names.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "IdentifyTestSupport.h"
#include "cli/CLIParameter.h"
#include "cli/CLIParser.h"
#include "cli/RunnerContext.h"
#include "core/XmlList.h"
#include "core/XmlMessage.h"
#include "core/XmlObject.h"
#include "core/XmlProperty.h"
#include "parsers/identify/AtaIdentifyRows.h"
#include "parsers/identify/ParseIdentify.h"

using namespace IdentifyTest;
using DeviceManagement::Device;
using QuillonTest::ByteImage;
using QuillonTest::SimCommand;

namespace
{

// Makes a case name fit for GoogleTest, which wants letters, digits and underscores; two names
// that end up equal would clash.
std::string Printable(std::string name)
{
    for (char& c : name)
    {
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    }
    return name;
}

std::string TempPath(const std::string& name)
{
    // The fixed prefix keeps these files apart from others in the temporary folder, but the same
    // name gives the same path on each run, so a file can outlive the run that wrote it.
    return ::testing::TempDir() + "quillon-identify-" + name;
}

// The text with every run of blanks and line ends made one blank.
std::string Collapsed(const std::string& text)
{
    std::string collapsed;
    for (char c : text)
    {
        // The bar counts as a blank too, so expected texts can use it between cells. A leading run
        // becomes one blank and is kept: "\n0-7|Namespace" turns into " 0-7 Namespace", which
        // cannot match in the middle of a longer number such as 10-7.
        const bool space = c == ' ' || c == '\n' || c == '|';
        if (!space)
            collapsed += c;
        else if (collapsed.empty() || collapsed.back() != ' ')
            collapsed += ' ';
    }
    return collapsed;
}

// Whether the output holds the text, blanks and line ends aside; "|" marks where one cell (or
// line) ends and the next begins.
bool Shows(const std::string& output, const std::string& text)
{
    // Both sides are collapsed the same way, so column widths and line breaks do not matter; only
    // the order of the words does.
    return Collapsed(output).find(Collapsed(text)) != std::string::npos;
}

// Identify commands (opcode 06h) as CNS and NSID.
struct IdentifySent
{
    uint32_t cns;
    uint32_t nsid;
    // Lets whole lists of commands be compared with EXPECT_EQ.
    bool operator==(const IdentifySent& other) const = default;
};

// GoogleTest prints the entries through this operator when a comparison fails.
std::ostream& operator<<(std::ostream& stream, const IdentifySent& sent)
{
    return stream << "{CNS " << sent.cns << ", NSID " << sent.nsid << "}";
}

std::vector<IdentifySent> IdentifiesSent(const std::vector<SimCommand>& commands)
{
    std::vector<IdentifySent> sent;
    // The low eight bits of command dword 10 hold the CNS; the mask drops the other fields of that
    // dword.
    for (const SimCommand& command : WithOpcode(commands, 0x06))
        sent.push_back({command.Nvme().cdw10 & 0xFF, command.Nvme().nsid});
    return sent;
}

// The Identify commands a run sent after the scan, which sends none (identification is off).
std::vector<IdentifySent> LastIdentify(const std::vector<SimCommand>& commands)
{
    const std::vector<IdentifySent> all = IdentifiesSent(commands);
    // An empty list is returned as it is, since back() needs an element; this is what a case
    // expects with None.
    return all.empty() ? all : std::vector<IdentifySent>{all.back()};
}

// ---- Runs of the whole front end ----

struct RunCase
{
    std::string name;
    std::vector<std::string> arguments;
    Protocol protocol = Protocol::Nvme;
    // NVMe 1.2, with the major number in the upper 16 bits and the minor number in the next 8;
    // 0x00010400 is 1.4.
    uint32_t nvmeVersion = 0x00010200;
    // Whether the parent adapter offers NVMe; without it the -controller option has nothing to ask
    // and ends with 118.
    bool parentHasNvme = true;
    // Changes the simulated drive and its adapter for one case; null leaves them as they are.
    std::function<void(TestDrive&, TestAdapter&)> prepare;
    int status = 0;
    std::vector<std::string> printed; // texts the output holds
    // The last Identify the drive's and the controller's simulated ends received; empty: none.
    std::vector<IdentifySent> driveIdentify;
    std::vector<IdentifySent> controllerIdentify;
};

void PrintTo(const RunCase& runCase, std::ostream* stream)
{
    *stream << runCase.name;
}

class IdentifyRunTest : public ::testing::TestWithParam<RunCase>
{
};

TEST_P(IdentifyRunTest, StatusOutputAndCommands)
{
    const RunCase& c = GetParam();
    FrontEnd frontEnd;
    frontEnd.protocol = c.protocol;
    frontEnd.nvmeVersion = c.nvmeVersion;
    frontEnd.parentHasNvme = c.parentHasNvme;
    frontEnd.prepare = c.prepare;
    const RunResult result = frontEnd.Run(c.arguments);
    EXPECT_EQ(result.status, c.status) << result.output;
    for (const std::string& text : c.printed)
        EXPECT_TRUE(Shows(result.output, text)) << text << "\nin\n" << result.output;
    // Drive and adapter are checked separately, so a command that reaches the wrong one fails on
    // both lines.
    EXPECT_EQ(LastIdentify(result.driveCommands), c.driveIdentify);
    EXPECT_EQ(LastIdentify(result.controllerCommands), c.controllerIdentify);
}

const std::string Selected = "-drive_index";
// Expected for an end that must receive no Identify command.
const std::vector<IdentifySent> None;

// Namespace structures and lists are asked of the drive and the controller structure of the
// adapter, so a successful case fills one of the two command lists. {0, 1} is CNS 0 for namespace
// 1, {1, 0} the controller, {0x12, 2} the controllers attached to namespace 2. Runs refused up
// front, with status 73, 45, 97, 4 or 118, expect None on both ends. Wrapped descriptions come out
// around the value, which is why "Namespace" and "Size" stand on either side of it.
const RunCase RunCases[] = {
    {"namespace of the drive", {Selected, "0", "-identify"}, Protocol::Nvme, 0x00010200, true, nullptr, 0,
     {"\n\nNVMe Identify Namespace", "\nByte|Description|Hex Value", "\n0-7|Namespace|0x1D1C0BEB0|Size",
      "Completed successfully."},
     {{0, 1}}, None},
    {"no drive selected", {"-identify"}, Protocol::Nvme, 0x00010200, true, nullptr, 73,
     {"Error: Invalid arguments provided."}, None, None},
    {"not the maker's drive", {Selected, "0", "-identify"}, Protocol::Nvme, 0x00010200, true,
     [](TestDrive& drive, TestAdapter&) { SetAttribute(drive, DevAttr::Vexel, false); }, 45,
     {"Error: Drive is not an Vexel SSD."}, None, None},
    {"RAID volume", {Selected, "0", "-identify"}, Protocol::Ata, 0x00010200, true,
     [](TestDrive& drive, TestAdapter&) { SetAttribute(drive, DevAttr::RAID, true); }, 97,
     {"This feature cannot run on a RAID volume."}, None, None},
    {"drive does not answer", {Selected, "0", "-identify"}, Protocol::Nvme, 0x00010200, true,
     [](TestDrive& drive, TestAdapter&) { drive.nvme->SetTestDeviceResult(false); }, 4,
     {"Error: Could not communicate with drive."}, None, None},
    {"unsupported protocol", {Selected, "0", "-identify"}, Protocol::Scsi, 0x00010200, true, nullptr, 118,
     {"Error: The selected drive does not support this feature."}, None, None},
    {"too many file names", {Selected, "0", "-identify", "a.csv", "b.csv"}, Protocol::Nvme, 0x00010200, true, nullptr,
     73, {"Error: Too many arguments given for -identify. See -help for proper usage.\n",
          "Error: Invalid arguments provided."},
     None, None},
    {"identify fails", {Selected, "0", "-identify"}, Protocol::Nvme, 0x00010200, true,
     [](TestDrive& drive, TestAdapter&) {
         // The error is tied to opcode 06h with CNS 0. The command does go out before it fails, so
         // the case expects {0, 1} beside status 20.
         drive.nvme->AddReply({false, 0x06, 0x00}, QuillonTest::SimNvmeReply::Status(0, 0x0B));
     },
     20, {"Error: Identify device command failed."}, {{0, 1}}, None},
    {"controller of the drive", {Selected, "0", "-identify", "-controller"}, Protocol::Nvme, 0x00010200, true, nullptr,
     0, {"\n\nNVMe Identify Controller", "\n24-63|Model Number|VEXEL VXN4 4TB"}, None, {{1, 0}}},
    {"controller with a value", {Selected, "0", "-identify", "-controller", "0"}, Protocol::Nvme, 0x00010200, true,
     nullptr, 73, {"Error: Invalid arguments provided."}, None, None},
    {"controller without NVMe", {Selected, "0", "-identify", "-controller"}, Protocol::Nvme, 0x00010200, false, nullptr,
     118, {"Error: The selected drive does not support this feature."}, None, None},
    {"controller of an ATA drive", {Selected, "0", "-identify", "-controller"}, Protocol::Ata, 0x00010200, false,
     nullptr, 118, {}, None, None},
    {"explicit namespace", {Selected, "0", "-identify", "-nsid", "3"}, Protocol::Nvme, 0x00010200, true,
     [](TestDrive& drive, TestAdapter&) {
         // 1000 blocks are 0x3E8, a size that tells namespace 3 from the default namespace with
         // its 0x1D1C0BEB0 blocks.
         drive.nvme->SetIdentifyNamespace(3, QuillonTest::IdentifyPages::NvmeNamespace(1000));
     },
     0, {"\n0-7|Namespace|0x000003E8|Size"}, {{0, 3}}, None},
    {"explicit namespace before 1.2", {Selected, "0", "-identify", "-nsid", "3"}, Protocol::Nvme, 0x00010100, true,
     nullptr, 118, {}, None, None},
    {"explicit namespace on ATA", {Selected, "0", "-identify", "-nsid", "3"}, Protocol::Ata, 0x00010200, true, nullptr,
     118, {}, None, None},
    {"active namespaces on 1.2", {Selected, "0", "-identify_active_ns"}, Protocol::Nvme, 0x00010200, true,
     [](TestDrive& drive, TestAdapter&) {
         // CNS 2 returns the list; the two IDs must appear below the heading and its rule, one
         // after the other.
         drive.nvme->SetIdentify(0x02, QuillonTest::IdentifyPages::NvmeActiveNamespaces({1, 2}));
     },
     0, {"\n\nNVMe Identify Active Namespace List", "\nNamespace ID|" + std::string(38, '-') + "|1|2|Completed"}, {{2, 0}}, None},
    {"active namespaces on 1.4", {Selected, "0", "-identify_active_ns"}, Protocol::Nvme, 0x00010400, true, nullptr, 0,
     {"NVMe Identify Active Namespace List"}, {{2, 0}}, None},
    {"active namespaces before 1.2", {Selected, "0", "-identify_active_ns"}, Protocol::Nvme, 0x00010100, true, nullptr,
     118, {}, None, None},
    {"active namespaces on ATA", {Selected, "0", "-identify_active_ns"}, Protocol::Ata, 0x00010200, true, nullptr, 118,
     {}, None, None},
    {"allocated namespaces", {Selected, "0", "-identify_allocated_ns"}, Protocol::Nvme, 0x00010200, true, nullptr, 0,
     {"NVMe Identify Allocated Namespace List"}, {{0x10, 0}}, None},
    {"controllers of the subsystem", {Selected, "0", "-identify_controller_ids"}, Protocol::Nvme, 0x00010200, true,
     [](TestDrive& drive, TestAdapter&) {
         // Each Le call takes offset, value and length: a count of 2 in the first two bytes, then
         // the controller IDs 1 and 2 in two bytes each.
         drive.nvme->SetIdentify(0x13, ByteImage(4096).Le(0, 2, 2).Le(2, 1, 2).Le(4, 2, 2));
     },
     0, {"NVMe Identify Controller List", "\nNumber of Identifiers:|2", "\nController ID(s)|" + std::string(38, '-') + "|1|2|Completed"}, {{0x13, 1}}, None},
    {"controllers of a namespace", {Selected, "0", "-identify_controller_ids", "-nsid", "2"}, Protocol::Nvme,
     0x00010200, true, nullptr, 0, {"NVMe Identify Attached Controller List"}, {{0x12, 2}}, None},
    {"controllers of a namespace on ATA", {Selected, "0", "-identify_controller_ids", "-nsid", "2"}, Protocol::Ata,
     0x00010200, true, nullptr, 118, {}, None, None},
    {"the NVMe 1.2 rows on a 1.2 controller", {Selected, "0", "-identify", "-controller"}, Protocol::Nvme, 0x00010200,
     true, nullptr, 0, {"\n78-79|Controller ID|0x0", "\n80-83|Version|0x10200"}, None, {{1, 0}}},
    {"the NVMe 1.2 rows on a 1.4 controller", {Selected, "0", "-identify", "-controller"}, Protocol::Nvme, 0x00010400,
     true, nullptr, 0, {"\n78-79|Controller ID|0x0", "\n80-83|Version|0x10400"}, None, {{1, 0}}},
};

INSTANTIATE_TEST_SUITE_P(Runs, IdentifyRunTest, ::testing::ValuesIn(RunCases),
                         [](const auto& info) { return Printable(info.param.name); });

TEST(IdentifyRun, OlderControllersShowReservedInsteadOfTheLaterRows)
{
    FrontEnd frontEnd;
    // NVMe 1.1 lies below 1.2, where the rows 78-79 and 80-83 are shown. Here one reserved row
    // covers 78-255 in their place.
    frontEnd.nvmeVersion = 0x00010100;
    const RunResult result = frontEnd.Run({Selected, "0", "-identify", "-controller"});
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(Shows(result.output, "\n78-255|Reserved")) << result.output;
    EXPECT_EQ(result.output.find("Controller ID"), std::string::npos);
}

// The console table: an empty line, the title, the headings and a rule, then the rows; the
// description column as wide as its longest word, longer descriptions wrapped onto further lines.
TEST(IdentifyRun, ConsoleTable)
{
    FrontEnd frontEnd;
    frontEnd.protocol = Protocol::Ata;
    const RunResult result = frontEnd.Run({Selected, "0", "-identify"});
    ASSERT_EQ(result.status, 0) << result.output;
    const size_t title = result.output.find("\n\nATA Identify Device");
    ASSERT_NE(title, std::string::npos) << result.output;
    // Skipping the two line ends puts the title in lines[0], the headings in lines[1], the rule in
    // lines[2] and the first row in lines[3].
    const std::vector<std::string> lines = Lines(result.output.substr(title + 2));
    ASSERT_GT(lines.size(), 5u);
    const std::string& heading = lines[1];
    EXPECT_TRUE(heading.starts_with("Word ")) << heading;
    EXPECT_EQ(lines[2].find_first_not_of('-'), std::string::npos) << lines[2];

    // The column heading sets the least width, so the search for the longest word starts from its
    // length.
    size_t longestWord = std::string("Description").size();
    for (const AtaIdentifyRows::Row& row : AtaIdentifyRows::All())
    {
        const std::string text = row.text;
        // The name lies between the first and the second tilde. Bit rows begin with a tilde, and
        // the blanks in front of their name vanish because the stream reads word by word.
        const size_t first = text.find('~') + 1;
        std::istringstream words(text.substr(first, text.find('~', first) - first));
        for (std::string word; words >> word;)
            longestWord = std::max(longestWord, word.size());
    }
    const size_t description = heading.find("Description");
    const size_t value = heading.find("Hex Value");
    ASSERT_NE(value, std::string::npos) << heading;
    // Two blanks separate the columns, so the distance between the two headings is the column
    // width plus 2.
    EXPECT_EQ(value - description - 2, longestWord) << heading;

    // "General Configuration" has 21 characters and does not fit a column as wide as the longest
    // single word: the value 0040 stands on the line with "General", and "Configuration" follows
    // on the next.
    EXPECT_TRUE(Shows(lines[3] + "\n" + lines[4], "0|General|0040|Configuration")) << lines[3] << "\n" << lines[4];
    EXPECT_EQ(lines[3].find("Configuration"), std::string::npos);
    // The start of the next row, 20-21, is part of the expected text to show that nothing else
    // follows the serial number in its row.
    EXPECT_TRUE(Shows(result.output, "\n10-19|Serial Number|VX24180019A7960C|20-21"));
}

// ---- Saved files ----

struct SavedCase
{
    std::string name;
    Protocol protocol;
    // Added after the file name, so that the file name stays the value of -identify.
    std::vector<std::string> extra;
    std::function<void(TestDrive&, TestAdapter&)> prepare;
    // Also names the temporary file, so two cases should not share it.
    std::string golden; // under tests/data/identify
};

void PrintTo(const SavedCase& savedCase, std::ostream* stream)
{
    *stream << savedCase.name;
}

// The maker's 4 TB NVMe controller with three power states, a stripe size and the vendor fields,
// and its namespace with an NGUID and an EUI-64.
ByteImage RealisticController()
{
    // Each power state takes 32 bytes from 2048 on, which gives the offsets 2048, 2080 and 2112.
    // Power counts in hundredths of a watt: 2500 is 25 W, 1200 is 12 W and 5 is 50 mW. Byte 263 is
    // zero-based, so 2 means three states. The times at 84 and 88 are in microseconds: 0x0007A120
    // is 500000, or 500 ms.
    ByteImage page = QuillonTest::IdentifyPages::NvmeController();
    page.Byte(76, 0x00)
        .Le(84, 0x0007A120, 4)  // RTD3 resume 500 ms
        .Le(88, 0x001E8480, 4)  // RTD3 entry 2 s
        .Le(92, 0x00000100, 4)  // namespace attribute notices
        .Byte(263, 2)           // three power states
        .Byte(264, 0x01)
        .Byte(265, 0x01)        // APST
        .Le(266, 0x0157, 2)     // 343 K
        .Le(268, 0x0161, 2)     // 353 K
        .Le(270, 0x0064, 2)
        .Le(280, 0x3A3812AB000ull, 8) // 4 TB
        .Byte(525, 0x01)
        .Le(526, 0x00FF, 2)
        .Le(536, 0x00000000, 4)
        // PS0 25 W, PS1 12 W, PS2 non-operational 50 mW
        .Le(2048, 2500, 2)
        .Le(2048 + 32, 1200, 2)
        .Byte(2048 + 32 + 12, 1).Byte(2048 + 32 + 13, 1).Byte(2048 + 32 + 14, 1).Byte(2048 + 32 + 15, 1)
        .Le(2048 + 64, 5, 2)
        .Byte(2048 + 64 + 3, 0x03)
        .Le(2048 + 64 + 4, 5000, 4)
        .Le(2048 + 64 + 8, 20000, 4)
        .Byte(2048 + 64 + 12, 2).Byte(2048 + 64 + 13, 2).Byte(2048 + 64 + 14, 2).Byte(2048 + 64 + 15, 2)
        .Byte(3075, 4)          // 64 KiB stripes
        .Byte(3098, 0x01)
        .Byte(3099, 0x00);
    return page;
}

ByteImage RealisticNamespace()
{
    // 7814037168 blocks are 0x1D1C0BEB0. The NGUID takes the 16 bytes from 104 to 119 and the
    // EUI-64 the 8 bytes after it, from 120 to 127.
    ByteImage page = QuillonTest::IdentifyPages::NvmeNamespace(7814037168ull, 0);
    page.Byte(24, 0x00)
        .Byte(27, 0x00)
        .Byte(30, 0x00)
        .Byte(32, 0x80)                   // format progress supported, none in progress
        .Le(48, 0x71C5C6A6000ull, 8)      // 4 TB
        .Raw(104, {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x00, 0x1B, 0x44, 0x00, 0x00, 0x00, 0x00, 0x2A})
        .Raw(120, {0x00, 0x1B, 0x44, 0x8B, 0x44, 0x7A, 0x21, 0x05});
    return page;
}

class IdentifySavedTest : public ::testing::TestWithParam<SavedCase>
{
};

// Each file is compared whole with what it must hold; the data rows of these files were checked
// against the row tables field by field.
TEST_P(IdentifySavedTest, FileHoldsTheTable)
{
    const SavedCase& c = GetParam();
    const std::string path = TempPath(c.golden);
    // An earlier run may have left the file; removing it first makes sure the comparison sees what
    // this run wrote. A path that does not exist is no error for remove.
    std::filesystem::remove(path);
    FrontEnd frontEnd;
    frontEnd.protocol = c.protocol;
    frontEnd.prepare = c.prepare;
    // The path stands right after -identify because it is that option's value; further options
    // such as -controller come behind it.
    std::vector<std::string> arguments{Selected, "0", "-identify", path};
    arguments.insert(arguments.end(), c.extra.begin(), c.extra.end());
    const RunResult result = frontEnd.Run(arguments);
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_NE(result.output.find("Successfully saved data to: " + path + "\n"), std::string::npos) << result.output;
    const std::string expected = ReadFile(std::string(QUILLON_TEST_DATA) + "/identify/" + c.golden);
    // An empty expected text would match an empty output, so the comparison needs this check
    // before it.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(ReadFile(path), expected);
}

// The namespace case changes the drive and the controller case the adapter, because each structure
// is read from its own end.
const SavedCase SavedCases[] = {
    {"ATA drive", Protocol::Ata, {}, nullptr, "ata_identify_device.csv"},
    {"NVMe namespace", Protocol::Nvme, {},
     [](TestDrive& drive, TestAdapter&) { drive.nvme->SetIdentifyNamespace(1, RealisticNamespace()); },
     "nvme_identify_namespace.csv"},
    {"NVMe controller", Protocol::Nvme, {"-controller"},
     [](TestDrive&, TestAdapter& controller) { controller.sim->SetIdentifyController(RealisticController()); },
     "nvme_identify_controller.csv"},
};

INSTANTIATE_TEST_SUITE_P(Files, IdentifySavedTest, ::testing::ValuesIn(SavedCases),
                         [](const auto& info) { return Printable(info.param.name); });

TEST(IdentifySaved, IdentifyTakesPrecedenceOverTheLists)
{
    const std::string path = TempPath("active.csv");
    FrontEnd frontEnd;
    frontEnd.prepare = [](TestDrive& drive, TestAdapter&) {
        // The list has two entries, so there would be something to save if the list option won.
        drive.nvme->SetIdentify(0x02, QuillonTest::IdentifyPages::NvmeActiveNamespaces({1, 2}));
    };
    const RunResult result = frontEnd.Run({Selected, "0", "-identify", path, "-identify_active_ns"});
    ASSERT_EQ(result.status, 0) << result.output;
    // "-identify" comes first, so the file holds the namespace structure, not the list.
    EXPECT_TRUE(ReadFile(path).starts_with("'NVMe Identify Namespace'"));
}

// A file that was asked for and cannot be written fails the run.
TEST(IdentifySaved, UnwritableFileFailsTheRun)
{
    // Nothing here creates the folder, so the file cannot be opened for writing.
    const std::string path = TempPath("no-such-folder/identify.csv");
    FrontEnd frontEnd;
    frontEnd.protocol = Protocol::Ata;
    const RunResult result = frontEnd.Run({Selected, "0", "-identify", path});
    EXPECT_EQ(result.status, 122);
    EXPECT_NE(result.output.find("Failed to save data to: " + path + "\n"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("Error: Failed to write file."), std::string::npos) << result.output;
}

// A drive's text holding the CSV separator stays one cell, quoted as the table writer quotes.
TEST(IdentifySaved, DriveTextsWithSeparatorsStayInTheirCells)
{
    const std::string path = TempPath("separators.csv");
    FrontEnd frontEnd;
    frontEnd.prepare = [](TestDrive&, TestAdapter& controller) {
        // The serial number holds both separators: the tilde that divides the cells of a row text
        // and the comma of the CSV file. It has to pass the first as plain text and be quoted
        // because of the second.
        controller.sim->SetIdentifyController(
            QuillonTest::IdentifyPages::NvmeController("VEXEL VXN4 4TB", "VN24~06,0412", "VN100131"));
    };
    const RunResult result = frontEnd.Run({Selected, "0", "-identify", path, "-controller"});
    ASSERT_EQ(result.status, 0) << result.output;
    EXPECT_NE(ReadFile(path).find("\n4-23,Serial Number,\"VN24~06,0412\"\n"), std::string::npos) << ReadFile(path);
}

// ---- The parser on its own ----

struct ModeCase
{
    std::string name;
    // A function and not a pointer, because the drive and adapter are built anew inside each test.
    std::function<Device*(ParentedDrive&)> target;
    bool nvme12;
    // The values 2, 16, 18 and 19 are the CNS numbers 02h, 10h, 12h and 13h that the run tests see
    // sent.
    int32_t mode;
    int status;
    // Empty when the parser refuses the mode or the device; it then has no formatter either.
    std::vector<RowView> headers;
};

void PrintTo(const ModeCase& modeCase, std::ostream* stream)
{
    *stream << modeCase.name;
}

Device* TheDrive(ParentedDrive& pair)
{
    return &pair.drive;
}
Device* TheController(ParentedDrive& pair)
{
    return &pair.adapter;
}

const std::vector<RowView> NamespaceHeaders = {{true, {"NVMe Identify Namespace"}},
                                               {true, {"Byte", "Description", "Hex Value"}}};
const std::vector<RowView> ControllerHeaders = {{true, {"NVMe Identify Controller"}},
                                                {true, {"Byte", "Description", "Hex Value"}}};

class IdentifyModeTest : public ::testing::TestWithParam<ModeCase>
{
};

TEST_P(IdentifyModeTest, InitializeChoosesTheStructure)
{
    const ModeCase& c = GetParam();
    ParentedDrive pair;
    // Set before the parser is built, since the constructor already chooses the structure and the
    // status.
    SetAttribute(pair.drive, DevAttr::NVME_1_2_Supported, c.nvme12);
    IdentifyParser parser(c.target(pair), c.mode);
    EXPECT_EQ(parser.GetStatus(), c.status);
    EXPECT_EQ(Rows(*parser.GetTable()), c.headers);
    EXPECT_EQ(parser.GetFormatter() != nullptr, !c.headers.empty());
}

const ModeCase ModeCases[] = {
    {"drive mode 0", TheDrive, false, 0, 1, NamespaceHeaders},
    {"drive mode 17 on 1.2", TheDrive, true, 17, 1, NamespaceHeaders},
    {"drive mode 17 before 1.2", TheDrive, false, 17, 118, {}},
    {"drive mode 1", TheDrive, true, 1, 118, {}},
    {"drive mode 2", TheDrive, true, 2, 1, {{true, {"NVMe Identify Active Namespace List"}}}},
    {"drive mode 16", TheDrive, true, 16, 1, {{true, {"NVMe Identify Allocated Namespace List"}}}},
    {"drive mode 18", TheDrive, true, 18, 1, {{true, {"NVMe Identify Attached Controller List"}}}},
    {"drive mode 19", TheDrive, true, 19, 1, {{true, {"NVMe Identify Controller List"}}}},
    {"drive mode outside the table", TheDrive, true, 3, 118, {}},
    {"controller mode 0", TheController, false, 0, 1, ControllerHeaders},
    {"controller mode 2", TheController, false, 2, 1, ControllerHeaders},
    {"controller mode 99", TheController, false, 99, 1, ControllerHeaders},
    {"no device", [](ParentedDrive&) -> Device* { return nullptr; }, false, 0, 201, {}},
};

INSTANTIATE_TEST_SUITE_P(Modes, IdentifyModeTest, ::testing::ValuesIn(ModeCases),
                         [](const auto& info) { return Printable(info.param.name); });

TEST(IdentifyParserAlone, OtherDevicesAndChecks)
{
    {
        ParentedDrive ata(Protocol::Ata);
        IdentifyParser parser(&ata.drive, 0);
        EXPECT_EQ(parser.GetStatus(), 1);
        EXPECT_EQ(Rows(*parser.GetTable()),
                  (std::vector<RowView>{{true, {"ATA Identify Device"}}, {true, {"Word", "Description", "Hex Value"}}}));
        // An ATA drive has its one identify structure to show, so the mode of an NVMe list is
        // refused.
        EXPECT_EQ(IdentifyParser(&ata.drive, 2).GetStatus(), 118);
    }
    {
        // An adapter without an NVMe command set has no structure to show.
        TestAdapter plain(false);
        EXPECT_EQ(IdentifyParser(&plain, 0).GetStatus(), 118);
    }
    {
        // A device of drive kind that is no Drive object is checked through the device itself.
        struct Unusual : Device
        {
            // Reports the kind Drive without deriving from Drive, so the kind alone does not prove
            // that a cast to Drive would be valid.
            Unusual() { SetDeviceKind(DeviceManagement::DeviceKind::Drive); }
            Device* Clone() const override { return new Unusual(); }
            TextTable* GetInformationTable() const override { return new TextTable(); }
            void WriteTo(boost::property_tree::ptree&) const override {}
        } unusual;
        IdentifyParser parser(&unusual, 0);
        // The failed check shows at once as status 4; Execute then replaces it with 20, the status
        // of a failed identify.
        EXPECT_EQ(parser.GetStatus(), 4);
        EXPECT_FALSE(parser.Execute());
        EXPECT_EQ(parser.GetStatus(), 20);
        EXPECT_EQ(parser.GetState(), 1);
    }
}

TEST(IdentifyParserAlone, ExecuteFillsBothTablesAndReportsFailures)
{
    ParentedDrive pair;
    IdentifyParser parser(&pair.drive, 0);
    ASSERT_EQ(parser.GetStatus(), 1);
    ASSERT_TRUE(parser.Execute());
    EXPECT_EQ(parser.GetStatus(), 0);
    EXPECT_EQ(parser.GetState(), 0);
    EXPECT_EQ(parser.GetFormatter()->GetStatus(), 0);
    // Kept from the first run, because after the second the formatter must again hold just this
    // many rows.
    const size_t rows = parser.GetDataRows().size();
    EXPECT_EQ(parser.GetFormatter()->GetDataRows().size(), rows);
    // The title row and the row of column headings.
    EXPECT_EQ(parser.GetTable()->GetHeaderRows().size(), 2u);
    EXPECT_EQ(parser.GetDataRows().front()->GetCell(1)->GetText(), "Namespace Size");

    // A second run replaces the formatter's rows; the feature's own table only grows.
    ASSERT_TRUE(parser.Execute());
    EXPECT_EQ(parser.GetFormatter()->GetDataRows().size(), rows);

    // The drive is checked again on each run, so a parser that has succeeded before can still fail
    // with 4.
    pair.drive.nvme->SetTestDeviceResult(false);
    EXPECT_FALSE(parser.Execute());
    EXPECT_EQ(parser.GetStatus(), 4);
    EXPECT_EQ(parser.GetState(), 1);
}

TEST(IdentifyParserAlone, ReadRawDataNeedsAnAnsweringDriveAndAWholeBuffer)
{
    ParentedDrive pair;
    IdentifyParser parser(&pair.drive, 0);
    std::vector<uint8_t> buffer(ParseIdentify::DataSize);
    // Reads the structure without building rows: the status goes to 0 while the table stays empty,
    // as checked below.
    EXPECT_TRUE(parser.ReadRawData(buffer.data(), static_cast<uint32_t>(buffer.size())));
    EXPECT_EQ(parser.GetStatus(), 0);
    EXPECT_EQ(buffer[25], 1); // the namespace page's format count
    EXPECT_TRUE(parser.GetDataRows().empty());

    // The count is kept to show that a 512-byte buffer, too short for the structure, is refused
    // before anything goes to the drive.
    const size_t sent = pair.drive.nvme->CommandCount();
    EXPECT_FALSE(parser.ReadRawData(buffer.data(), 512));
    EXPECT_EQ(parser.GetStatus(), 20);
    EXPECT_EQ(pair.drive.nvme->CommandCount(), sent);

    IdentifyParser controller(&pair.adapter, 0);
    // The buffer is large enough here, so the 4 comes from the target being a controller and not
    // from the size, which would give 20.
    EXPECT_FALSE(controller.ReadRawData(buffer.data(), static_cast<uint32_t>(buffer.size())));
    EXPECT_EQ(controller.GetStatus(), 4);
}

// ---- Options ----

TEST(IdentifyOptions, FourFeatureOptionsWithTheirTexts)
{
    CLIParser* parser = IdentifyParser::GetCLI();
    const std::vector<CLIParameter*>& options = parser->GetParameters();
    ASSERT_EQ(options.size(), 4u);
    struct Expected
    {
        std::string name;
        int32_t type;
        std::vector<std::string> examples;
    };
    // The loop compares by position, so the order is part of the check. -identify is Optional
    // because it can take a file name, while the other three are plain flags.
    const Expected expected[] = {
        {"-identify", CLIType::Optional, {"-drive_index 1 -identify"}},
        {"-identify_active_ns", CLIType::Flag, {"-drive_index 1 -identify_active_ns"}},
        {"-identify_allocated_ns", CLIType::Flag, {"-drive_index 1 -identify_allocated_ns"}},
        {"-identify_controller_ids",
         CLIType::Flag,
         {"-drive_index 1 -identify_controller_ids -nsid 1", "-drive_index 1 -identify_controller_ids"}},
    };
    for (size_t i = 0; i < options.size(); ++i)
    {
        EXPECT_EQ(options[i]->GetName(), expected[i].name);
        EXPECT_EQ(options[i]->GetType(), expected[i].type);
        EXPECT_EQ(options[i]->GetGroup(), CLIGroup::Feature);
        EXPECT_EQ(options[i]->GetExamples(), expected[i].examples);
    }
    EXPECT_EQ(options[0]->GetDescriptions(),
              std::vector<std::string>{"Display selected drive's Identify Device data to the screen."});
    ASSERT_EQ(options[0]->GetArguments().size(), 1u);
    EXPECT_EQ(options[3]->GetDescriptions(),
              std::vector<std::string>{"Display a list of of controller identifiers in the NVM subsystem. If -nsid is "
                                       "used, a list of controllers attached to the specified namespace are returned."});
    // The options are freed one by one before the parser itself; the test owns both.
    for (CLIParameter* option : options)
        delete option;
    delete parser;
}

// ---- Message interface ----

TEST(IdentifyMessages, MethodDescriptor)
{
    // A null device asks for the general description, with no drive that could rule the feature
    // out.
    XmlMessaging::Object* descriptor = IdentifyParser::GetMethodDescriptor(nullptr);
    ASSERT_NE(descriptor, nullptr);
    EXPECT_EQ(descriptor->GetProperty("type"), "method");
    EXPECT_EQ(descriptor->GetProperty("name"), "IdentifyParser");
    EXPECT_EQ(descriptor->GetProperty("description"), "Parse identify device data and save it to a file.");
    EXPECT_EQ(descriptor->GetProperty("displayName"), "Identify Parser");
    EXPECT_EQ(descriptor->GetProperty("category"), "standard");
    EXPECT_EQ(descriptor->GetProperty("targetType"), "device");
    ASSERT_EQ(descriptor->Properties.size(), 1u);
    EXPECT_EQ(descriptor->Properties[0]->GetProperty("name"), "file");
    EXPECT_EQ(descriptor->Properties[0]->GetProperty("type"), "string");
    EXPECT_EQ(descriptor->Properties[0]->GetProperty("required"), "True");
    EXPECT_EQ(descriptor->Properties[0]->GetProperty("direction"), "i");
    ASSERT_EQ(descriptor->Lists.size(), 1u);
    EXPECT_EQ(descriptor->Lists[0]->GetProperty("type"), "table");
    EXPECT_EQ(descriptor->Lists[0]->GetProperty("direction"), "o");
    // The caller owns the returned object and has to delete it.
    delete descriptor;

    ParentedDrive nvme;
    descriptor = IdentifyParser::GetMethodDescriptor(&nvme.drive);
    EXPECT_NE(descriptor, nullptr);
    delete descriptor;
    ParentedDrive scsi(Protocol::Scsi);
    // Drives the feature cannot serve get no descriptor: SCSI here and RAID volumes below, in line
    // with the 118 and 97 of the run tests.
    EXPECT_EQ(IdentifyParser::GetMethodDescriptor(&scsi.drive), nullptr);
    ParentedDrive raid(Protocol::Ata);
    SetAttribute(raid.drive, DevAttr::RAID, true);
    EXPECT_EQ(IdentifyParser::GetMethodDescriptor(&raid.drive), nullptr);
}

// The caller owns the message. The names keep their order, which matters because the last one is
// used.
XmlMessaging::Message* Request(const std::vector<std::string>& files)
{
    auto* request = new XmlMessaging::Message();
    for (const std::string& file : files)
    {
        auto* parameter = new XmlMessaging::Property();
        parameter->SetProperty("name", "file");
        parameter->Value = file;
        request->Properties.push_back(parameter);
    }
    return request;
}

TEST(IdentifyMessages, ControllerThenDeviceIntoTheReply)
{
    ParentedDrive pair;
    // No file is named, so the tables go into the context's reply.
    std::unique_ptr<XmlMessaging::Message> request(Request({}));
    XmlMessaging::Message reply;
    RunnerContext context;
    context.reply = &reply;
    std::vector<Device*> devices{&pair.drive};
    EXPECT_EQ(IdentifyParser::HandleMessage(&context, request.get(), devices), 0);
    // An NVMe drive yields two tables, its parent controller first and then the drive; the ATA
    // drive further down yields just its own.
    ASSERT_EQ(reply.Lists.size(), 2u);
    EXPECT_EQ(reply.Lists[0]->GetProperty("name"), "Controller");
    EXPECT_EQ(reply.Lists[1]->GetProperty("name"), "Device");

    ParentedDrive ata(Protocol::Ata);
    XmlMessaging::Message ataReply;
    context.reply = &ataReply;
    std::vector<Device*> ataDevices{&ata.drive};
    EXPECT_EQ(IdentifyParser::HandleMessage(&context, request.get(), ataDevices), 0);
    ASSERT_EQ(ataReply.Lists.size(), 1u);
    EXPECT_EQ(ataReply.Lists[0]->GetProperty("name"), "Device");

    std::vector<Device*> two{&pair.drive, &ata.drive};
    std::vector<Device*> none;
    // Exactly one device is accepted: two and none both end with 246.
    EXPECT_EQ(IdentifyParser::HandleMessage(&context, request.get(), two), 246);
    EXPECT_EQ(IdentifyParser::HandleMessage(&context, request.get(), none), 246);
}

TEST(IdentifyMessages, FilesTakeTheLastNameAndAppendTheDevice)
{
    ParentedDrive pair;
    const std::string path = TempPath("message.csv");
    std::unique_ptr<XmlMessaging::Message> request(Request({TempPath("not-this.csv"), path}));
    std::vector<Device*> devices{&pair.drive};
    // With no context there is no reply to fill, and the tables go to the named file.
    EXPECT_EQ(IdentifyParser::HandleMessage(nullptr, request.get(), devices), 0);
    const std::string text = ReadFile(path);
    const size_t controller = text.find("'NVMe Identify Controller'");
    const size_t device = text.find("'NVMe Identify Namespace'");
    // The controller table opens the file and the device table is appended to it; starting the
    // file over for the second table would lose the first.
    EXPECT_EQ(controller, 0u);
    EXPECT_NE(device, std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(TempPath("not-this.csv")));

    std::unique_ptr<XmlMessaging::Message> unwritable(Request({TempPath("no-such-folder/message.csv")}));
    EXPECT_EQ(IdentifyParser::HandleMessage(nullptr, unwritable.get(), devices), 122);

    // A controller that cannot be identified ends the request with its status.
    pair.adapter.sim->AddReply({false, 0x06, 0x01}, QuillonTest::SimNvmeReply::Status(0, 0x02));
    EXPECT_EQ(IdentifyParser::HandleMessage(nullptr, request.get(), devices), 20);
}

} // namespace
