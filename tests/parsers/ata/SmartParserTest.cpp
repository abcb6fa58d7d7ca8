/*
 * Runs the SMART feature from the command line and through SmartParser itself, on simulated ATA
 * and NVMe drives. FrontEnd takes the feature row, lets a prepare function shape the drive, runs
 * the arguments and returns status, output and the commands sent. The tests follow that path from
 * refusals made before the drive is touched, through failed reads, to the printed table and the
 * saved file. The last two use the parser objects directly, where status has to be read at the
 * right moment and one name lookup is shared static state.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "AtaParserTestSupport.h"
#include "parsers/ata/SmartAttribute.h"
#include "parsers/ata/SmartParser.h"
#include "parsers/nvme/SMARTAttributesParser.h"
#include "products/Products.h"
#include "support/SimPages.h"
#include "support/TempDirectory.h"

namespace
{
using namespace AtaParserTest;
using QuillonTest::SimPages::AtaSmartAttribute;

// Binds the feature's name to its argument description and its run function; the command line
// tests register this one row.
const FeatureRow SmartRow{"SmartParser", &SmartParser::GetCLI, &SmartParser::RunCLI};

// The raw value of BE packs several numbers: byte 0 is 0x23 (35, current), byte 2 is 0x1E (30,
// lowest), byte 3 is 0x37 (55, highest) and byte 4 is 2, the over-temperature count. These become
// the extra rows under Temperature. Entry 05 comes last here but first in the output, which is
// sorted by ID.
const std::vector<AtaSmartAttribute> SomeAttributes{
    {0x09, 0x0032, 100, 100, 1234, 0}, {0xBE, 0x0022, 65, 50, 0x2371E0023, 0}, {0x05, 0x0033, 100, 100, 0, 10}};

// Both pages are built from the same list, since a threshold belongs to the attribute in the same
// slot.
void WithSmart(TestDrive& drive)
{
    drive.ata->SetSmartData(QuillonTest::SimPages::AtaSmartData(SomeAttributes));
    drive.ata->SetSmartThresholds(QuillonTest::SimPages::AtaSmartThresholds(SomeAttributes));
}

// Binary mode keeps line ends as written, so the comparison is exact. A file that cannot be opened
// reads as an empty string.
std::string ReadWhole(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

using Folder = TempDirectory;

// The house's delimited form: header cells quoted, every row as wide as the table.
const char* const SavedTable = "'ID','Description','Raw','Normalized','Threshold','Worst','Status','Result'\n"
                               "05,Re-allocated Sector Count,0,100,10,100,51,Pass\n"
                               "09,Power-On Hours Count,1234,100,0,100,50,Pass\n"
                               "BE,Temperature,0x2371E0023,65,0,50,34,Pass\n"
                               ",Current degree C,35,,,,,\n"
                               ",Highest degree C,55,,,,,\n"
                               ",Lowest degree C,30,,,,,\n"
                               ",Over Temperature Counter,2,,,,,\n";

TEST(SmartCommandLine, ShowsTheTableInPlainText)
{
    FrontEnd front({SmartRow});
    front.prepare = WithSmart;
    const RunResult run = front.Run({"-drive_serial", "TESTSN01", "-smart"});
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.output.find("Completed successfully."), std::string::npos);
    EXPECT_EQ(run.output.find("<c:"), std::string::npos); // the colour markup never reaches the text
    // An empty line, the table without box with Description and Raw wrapped at their longest
    // word, a line end and an empty line, then the status.
    const char* const expected = "\n\nID  Description   Raw          Normalized  Threshold  Worst  Status  Result\n"
                                 "---------------------------------------------------------------------------\n"
                                 "05  Re-allocated  0            100         10         100    51      Pass  \n"
                                 "    Sector Count                                                           \n"
                                 "09  Power-On      1234         100         0          100    50      Pass  \n"
                                 "    Hours Count                                                            \n"
                                 "BE  Temperature   0x2371E0023  65          0          50     34      Pass  \n"
                                 "    Current       35                                                       \n"
                                 "    degree C                                                               \n"
                                 "    Highest       55                                                       \n"
                                 "    degree C                                                               \n"
                                 "    Lowest        30                                                       \n"
                                 "    degree C                                                               \n"
                                 "    Over          2                                                        \n"
                                 "    Temperature                                                            \n"
                                 "    Counter                                                                \n\n";
    // Compares the whole block, so column widths, trailing blanks and the surrounding empty lines
    // all count. The output is printed on failure because a mismatch is hard to find otherwise.
    EXPECT_NE(run.output.find(expected), std::string::npos) << run.output;
}

TEST(SmartCommandLine, SavesTheWholeTableAsCommaSeparatedText)
{
    Folder folder;
    FrontEnd front({SmartRow});
    front.prepare = WithSmart;
    const std::string path = folder.File("out.csv");
    const RunResult run = front.Run({"-drive_serial", "TESTSN01", "-smart", path});
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.output.find("Successfully saved data to: " + path + "\n"), std::string::npos);
    // Unlike the screen form, the file keeps each description on one line and pads short rows with
    // empty cells: the temperature rows carry five trailing commas to fill eight columns.
    EXPECT_EQ(ReadWhole(path), SavedTable);
}

TEST(SmartCommandLine, ASaveThatDoesNotHappenFailsTheRun)
{
    Folder folder;
    const std::string target = folder.File("target.csv");
    // Known content in the target shows whether a save through the link has overwritten it.
    std::ofstream(target) << "precious\n";
    const std::string link = folder.File("link.csv");
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    const std::string fifo = folder.File("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

    // Four places that cannot take the file: a folder that does not exist, a folder itself, a
    // symbolic link and a fifo. An ordinary open of a fifo for writing waits for a reader, so a
    // save that tried it would hang this test instead of failing it.
    for (const std::string& path : {folder.File("missing/out.csv"), folder.Path(), link, fifo})
    {
        FrontEnd front({SmartRow});
        // The drive answers normally, so status 122 comes from the save and not from reading SMART
        // data.
        front.prepare = WithSmart;
        const RunResult run = front.Run({"-drive_serial", "TESTSN01", "-smart", path});
        EXPECT_EQ(run.status, 122) << path;
        EXPECT_NE(run.output.find("Failed to save data to: " + path + "\n"), std::string::npos) << path;
        EXPECT_NE(run.output.find("Error: Failed to write file."), std::string::npos) << path;
    }
    EXPECT_EQ(ReadWhole(target), "precious\n"); // the link was not followed
}

// Each case gives the exit status and how many commands reached the drive. Zero commands means the
// refusal came before any I/O, which matters for drives that are faulty, locked or behind RAID.
TEST(SmartCommandLine, RefusalsBeforeAndAtTheDrive)
{
    const struct
    {
        const char* name;
        Kind kind;
        std::string product;
        std::vector<std::string> arguments;
        // May be empty, for cases where the drive needs no change.
        std::function<void(TestDrive&)> shape;
        int status;
        size_t commands;
    } cases[] = {
        {"no drive selected", Kind::Ata, "Belvorn", {"-smart"}, nullptr, 73, 0},
        {"two file names",
         Kind::Ata,
         "Belvorn",
         {"-drive_serial", "TESTSN01", "-smart", "a.csv", "b.csv"},
         nullptr,
         73,
         0},
        {"RAID volume",
         Kind::Ata,
         "Belvorn",
         {"-drive_serial", "TESTSN01", "-smart"},
         [](TestDrive& d) {
             // Both conditions are set to fix the order of the checks: RAID wins with 97, while
             // the fault alone gives 189 in the next case.
             d.Set(DevAttr::RAID, true);
             d.GetCommandPath()->SetDeviceFault(true);
         },
         97,
         0},
        {"device fault",
         Kind::Ata,
         "Belvorn",
         {"-drive_serial", "TESTSN01", "-smart"},
         [](TestDrive& d) { d.GetCommandPath()->SetDeviceFault(true); },
         189,
         0},
        {"disabled logical state",
         Kind::Ata,
         "Belvorn",
         {"-drive_serial", "TESTSN01", "-smart"},
         [](TestDrive& d) { d.Set(DevAttr::ErrorString, std::string("locked")); },
         253,
         0},
        {"unreachable",
         Kind::Ata,
         "Belvorn",
         {"-drive_serial", "TESTSN01", "-smart"},
         [](TestDrive& d) { d.ata->SetTestDeviceResult(false); },
         4,
         0},
        {"only the SMART pass-through set",
         Kind::SmartOnly,
         "Belvorn",
         {"-drive_serial", "TESTSN01", "-smart"},
         nullptr,
         23,
         0},
        {"no command set", Kind::Bare, "Belvorn", {"-drive_serial", "TESTSN01", "-smart"}, nullptr, 118, 0},
        {"another maker's NVMe line", Kind::Nvme, "Tuskel", {"-drive_serial", "TESTSN01", "-smart"}, nullptr, 118, 0},
        {"SMART data refused",
         Kind::Ata,
         "Belvorn",
         {"-drive_serial", "TESTSN01", "-smart"},
         [](TestDrive& d) {
             // Two commands are counted because a plain sector read goes out ahead of the SMART
             // data read that is aborted here.
             d.ata->AddReply({0xB0, 0xD0}, QuillonTest::SimAtaReply::Abort());
         },
         23,
         2},
        {"thresholds refused",
         Kind::Ata,
         "Belvorn",
         {"-drive_serial", "TESTSN01", "-smart"},
         [](TestDrive& d) {
             // The data page must be in place first, so that the run gets past the data read and
             // stops at the thresholds, its third command.
             WithSmart(d);
             d.ata->AddReply({0xB0, 0xD1}, QuillonTest::SimAtaReply::Abort());
         },
         22,
         3},
    };
    for (const auto& c : cases)
    {
        // A new front end for each case keeps drive state and the command count from carrying
        // over.
        FrontEnd front({SmartRow}, c.kind, c.product);
        front.prepare = c.shape;
        const RunResult run = front.Run(c.arguments);
        EXPECT_EQ(run.status, c.status) << c.name;
        EXPECT_EQ(run.commands.size(), c.commands) << c.name;
        EXPECT_EQ(run.output.find("Threshold"), std::string::npos) << c.name; // no table
    }
    // Status 73 also stands for a missing drive selection, so the message text is what tells the
    // two apart.
    FrontEnd front({SmartRow});
    const RunResult two = front.Run({"-drive_serial", "TESTSN01", "-smart", "a.csv", "b.csv"});
    EXPECT_NE(two.output.find("Error: Too many arguments given for -smart. See -help for proper usage.\n"),
              std::string::npos);
}

TEST(SmartCommandLine, NvmeDriveShowsTheVendorLog)
{
    FrontEnd front({SmartRow}, Kind::Nvme, PRODUCTS::Merrowick);
    front.prepare = [](TestDrive& d) {
        std::vector<uint8_t> log(512, 0);
        // The entry holds its ID at byte 0, the normalized value at byte 3 and a six-byte raw
        // value from byte 5, low byte first. This one reads as E9, 97 and 3.
        QuillonTest::SimPages::PutLe(log, 0, 0xE9, 2);
        log[3] = 97;
        QuillonTest::SimPages::PutLe(log, 5, 3, 6);
        d.nvme->SetLogPage(0xCA, log);
    };
    const RunResult run = front.Run({"-drive_serial", "TESTSN01", "-smart"});
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.output.find("E9  Media        3    97        \n    Wearout"), std::string::npos) << run.output;
    // The vendor log table has no threshold column, unlike the ATA one.
    EXPECT_EQ(run.output.find("Threshold"), std::string::npos);
}

TEST(SmartParserObject, ReaderChoiceAndAttributesForOtherFeatures)
{
    // A drive with both sets gets the ATA reader.
    ParentedDrive both(Kind::Ata);
    // Only the ATA side is given SMART content, so the four attributes read below prove which
    // reader was chosen.
    both.drive.AddCommandSet(
        new DeviceManagement::CommandSet_NVME(both.drive.GetAttributes(), both.drive.GetCommandPath()));
    std::vector<AtaSmartAttribute> workload{{0xE1, 0x32, 100, 100, 11, 0},
                                            {0xE2, 0x32, 100, 100, 12, 0},
                                            {0xE3, 0x32, 100, 100, 13, 0},
                                            {0xE4, 0x32, 100, 100, 14, 0}};
    both.drive.ata->SetSmartData(QuillonTest::SimPages::AtaSmartData(workload));
    both.drive.ata->SetSmartThresholds(QuillonTest::SimPages::AtaSmartThresholds(workload));
    SmartParser parser(&both.drive);
    // Status 1 means ready but not yet run; Execute has to come before the attributes are fetched.
    ASSERT_EQ(parser.GetStatus(), 1);
    SmartParserCore::AttributeMap none;
    // The drive does report E1, so a call that overwrote existing keys would replace this null
    // with a real pointer.
    none["E1"] = nullptr;
    ASSERT_TRUE(parser.Execute());
    SmartParserCore::AttributeMap map;
    parser.GetAttributes(map);
    ASSERT_EQ(map.size(), 4u);
    EXPECT_EQ(map["E4"]->GetRawValue(), 14u);
    parser.GetAttributes(none);
    EXPECT_EQ(none["E1"], nullptr); // a key the caller holds keeps its value
    // Flags 0x32 leave bit 0 clear, so nothing can fail, and there is no E9 entry to lower the
    // value.
    EXPECT_EQ(parser.GetHealth(), 100);
    // One header row and four attributes.
    EXPECT_EQ(Rows(*parser.GetTable()).size(), 5u);

    ParentedDrive bare(Kind::Bare);
    // Without a usable command set the object can still be built and queried: attributes stay
    // empty and health is 0, where a reader with no failing attribute gives 100.
    SmartParser noReader(&bare.drive);
    EXPECT_EQ(noReader.GetStatus(), 118);
    SmartParserCore::AttributeMap untouched;
    noReader.GetAttributes(untouched);
    EXPECT_TRUE(untouched.empty());
    EXPECT_EQ(noReader.GetHealth(), 0);
    EXPECT_FALSE(noReader.Execute());
    // Execute replaces the 118 with 4, so a caller that wants the reason for the missing reader
    // must take the status beforehand.
    EXPECT_EQ(noReader.GetStatus(), 4);
}

TEST(SmartAttributeNamesInstalled, NvmeAttributesPageNamesItsRows)
{
    ParentedDrive drive(Kind::Nvme, PRODUCTS::Merrowick);
    std::vector<uint8_t> log(512, 0);
    QuillonTest::SimPages::PutLe(log, 0, 0xAD, 2);
    // Entries are twelve bytes long, so the second starts at offset 12. The rest of the log is
    // zero and adds no rows, which leaves a header and two entries.
    QuillonTest::SimPages::PutLe(log, 12, 0x05, 2);
    drive.drive.nvme->SetLogPage(0xCA, log);

    // The lookup is static and applies to every parser of this class, so it has to be in place
    // before the rows are built.
    SMARTAttributesParser::SetDescriptionLookup(&SmartAttribute::GetDescription);
    SMARTAttributesParser parser(&drive.drive);
    ASSERT_EQ(parser.GetStatus(), 1);
    parser.Execute();
    // Cleared before the table is examined, so later tests start without it. The names are still
    // in the rows, which shows they were resolved during the run.
    SMARTAttributesParser::SetDescriptionLookup(nullptr);
    const std::vector<RowView> rows = Rows(*parser.GetTable());
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1].cells[1], "Wear Leveling Count");
    EXPECT_EQ(rows[2].cells[1], "Re-allocated Sector Count");
}

} // namespace
