/*
 * Checks the text that the drive screens print, by building fake drives with known attributes and
 * comparing either the whole output or one labelled row. The fixture fills the key lists that
 * choose the rows, resets the stubbed native-maximum reply and keeps the adapters that drives are
 * attached to. A typical test identifies a drive, changes an attribute, renders the screen and
 * pulls the value cell out of the boxed text. The stub reader shares one global reply with the
 * tests, so a test sets that reply before it renders. Adapters, partitions and the CSV device
 * table are covered as well.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "FrameworkTestHelpers.h"
#include "cli/DriveScreens.h"
#include "core/MountOperations.h"
#include "devicemanagement/DeviceCollection.h"
#include "devicemanagement/DeviceOptions.h"
#include "devicemanagement/Partition.h"
#include "products/Products.h"

using namespace FrameworkTest;
namespace A = DeviceManagement::DevAttr;

namespace
{

// What the stand-in for the maximum-address reader answers, and whether it was asked.
struct NativeReply
{
    // By default the read succeeds and reports 0. A test that does not set a native value
    // therefore gets the failure text in the native row, because a zero native maximum counts as
    // unreadable.
    bool read = true;
    uint64_t native = 0;
    int calls = 0;
};
// StubReader is a free function with no context argument, so its reply and call counter have to be
// global. SetUp puts the defaults back, otherwise one test's values and count would carry over
// into the next.
NativeReply nativeReply;

// Ignores the device and writes the native value even when it reports failure. The "read fails"
// case depends on that: the number left behind looks usable, so only the return value can tell the
// screen to reject it.
bool StubReader(DeviceManagement::Device*, uint64_t& native)
{
    ++nativeReply.calls;
    native = nativeReply.native;
    return nativeReply.read;
}

// A mount that never succeeds: partitions then know neither their file system nor their sizes.
class NoMount : public MountOperations
{
public:
    // This is the one operation that fails. The folder calls around it succeed, so the unknown
    // sizes in the partition test come from the refused mount and not from a folder that could not
    // be prepared.
    bool MountReadOnly(const std::string&, const std::string&) override { return false; }
    bool Unmount(const std::string&) override { return true; }
    bool MakeDirectory(const std::string&) override { return true; }
    bool RemoveDirectory(const std::string&) override { return true; }
    bool IsDirectory(const std::string&) override { return true; }
    bool Exists(const std::string&) override { return true; }
};

// Splits at line ends and drops them. A final line end adds no extra entry, but a blank line in
// the middle becomes an empty string, so callers that look at line[0] must test for empty first.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The value cell of the first boxed line whose label cell is `label`; "<absent>" without one.
std::string ValueOf(const std::string& text, const std::string& label)
{
    // Lines are tried from the top and the first match wins, so on a screen with several drives
    // this answers for the first drive that has the row.
    for (const std::string& line : Lines(text))
    {
        const std::string start = "| " + label;
        // The label must stand at the very start of the row, so the same words inside a value cell
        // do not match. Callers pass the colon too, which keeps a label from matching a longer one
        // that begins the same way.
        if (line.compare(0, start.size(), start) != 0)
            continue;
        // Finds the bar between the two cells; the search starts past the opening "| ". In "|
        // SMART:   | ON  |" it stops at the last space before the middle bar, so the value begins
        // three characters further on.
        const size_t bar = line.find(" | ", 2);
        if (bar == std::string::npos)
            continue;
        std::string value = line.substr(bar + 3);
        // Cuts the closing " |" of the box. The loop after it strips the padding, so an empty cell
        // gives "" while a missing row gives "<absent>", and the tests rely on that difference.
        // Trailing spaces in a reported value cannot be told from padding here.
        value = value.substr(0, value.size() - 2);
        while (!value.empty() && value.back() == ' ')
            value.pop_back();
        return value;
    }
    return "<absent>";
}

// Each test gets a fresh fixture, so a test may remove keys from its lists freely. The adapters
// are members because drives keep a parent link to them: the drives are locals of the test body
// and are gone before the fixture is destroyed.
class DriveScreensTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FillDriveListKeys(listKeys);
        FillDriveInfoKeys(infoKeys);
        nativeReply = NativeReply();
    }

    // A SATA drive of the maker's as identification leaves it.
    static void Identify(TestDrive& drive, int32_t index)
    {
        // Callers run this first and then override single attributes, since a later Set replaces
        // the value given here. The error string, DIPM and SSC flags and bootloader are left unset
        // on purpose of the defaults: such a drive shows "Healthy", OFF, OFF and no bootloader
        // row.
        drive.SetInt32(A::Index, index);
        drive.Set(A::MarketingString, "Vexel SSD Polvary Series");
        drive.Set(A::ModelNumber, "VEXEL SSDSC2KB480G8");
        drive.Set(A::SerialNumber, "PHYF1234567890ABC");
        drive.Set(A::Firmware, "XCV10100");
        drive.Set(A::DevicePath, "/dev/sg1");
        drive.Set(A::Product, PRODUCTS::Polvary);
        // The two sizes agree with each other: addresses 0 to 937703087 are 937703088 sectors, and
        // times 512 bytes that is 480103981056. The screens show them as 0x37E436AF and 480.10 GB,
        // the latter in units of 1000000000 bytes.
        drive.SetUInt64(A::MaximumLBA, 937703087);
        drive.SetUInt64(A::PhysicalSize, 480103981056ull);
        drive.SetBool(A::SMARTEnabled, true);
        drive.SetBool(A::WriteCacheEnabled, true);
        drive.Set(A::SataNegotiatedSpeed, "6.0 Gb/s");
        drive.SetUInt32(A::PhyConfig, 0);
    }

    // Renders the information screen for a single drive. The stub reader is the default, so a test
    // must pass nullptr explicitly to see the screen without a reader.
    std::string Info(DeviceManagement::Device& device, DriveScreens::NativeMaxReader reader = StubReader)
    {
        std::vector<DeviceManagement::Device*> devices{&device};
        return DriveScreens::GetDriveInformation(true, &infoKeys, devices, reader);
    }

    AttributeCollection listKeys;
    AttributeCollection infoKeys;
    TestAdapter generic{"generic"};
    TestAdapter nvmeAdapter{"nvme"};
};

// Compares the complete list, so row order, spacing and blank lines are all pinned. Each table is
// as wide as its own longest value: for the SATA drive 19 characters up to the value, 24 for the
// series and 2 to close make 45 dashes, while the NVMe table has 47 and the SCSI one 40.
TEST_F(DriveScreensTest, DriveListShowsEveryDriveWithTheListRowsOnly)
{
    TestDrive sata(Protocol::Ata);
    Identify(sata, 0);
    sata.SetParent(&generic);
    // An empty bootloader must hide its row just as an unset one does. Compare the SCSI drive,
    // whose unset series still gets a row with an empty cell.
    sata.Set(A::Bootloader, "");

    TestDrive nvme(Protocol::Nvme);
    nvme.SetParent(&nvmeAdapter);
    nvme.SetInt32(A::Index, 1);
    nvme.Set(A::MarketingString, "Vexel SSD Merrowick Series");
    nvme.Set(A::ModelNumber, "VEXEL SSDPE2KX010T8");
    nvme.Set(A::SerialNumber, "BTLJ0000000001P0");
    nvme.Set(A::Firmware, "VDV10131");
    nvme.Set(A::Bootloader, "VB1B0181");
    nvme.Set(A::DevicePath, "/dev/nvme0n1");

    TestDrive scsi(Protocol::Scsi);
    // Same adapter as the SATA drive, yet this drive alone gets the "Unable to communicate" note,
    // so the parent by itself does not decide it.
    scsi.SetParent(&generic);
    scsi.SetInt32(A::Index, 2);
    scsi.Set(A::ModelNumber, "SEAGATE ST600MM0006");
    scsi.Set(A::SerialNumber, "S0M1ABCD");
    scsi.Set(A::Firmware, "0004");
    scsi.Set(A::DevicePath, "/dev/sg2");

    // The adapter sits between two drives to show that it is skipped without leaving a table or an
    // extra blank line.
    std::vector<DeviceManagement::Device*> devices{&sata, &generic, &nvme, &scsi};
    const std::string expected =
        "Drive List\n"
        "\n"
        "---------------------------------------------\n"
        "| Drive Index:   | 0                        |\n"
        "---------------------------------------------\n"
        "| Drive Series:  | Vexel SSD Polvary Series |\n"
        "| Model Number:  | VEXEL SSDSC2KB480G8      |\n"
        "| Serial Number: | PHYF1234567890ABC        |\n"
        "| Firmware:      | XCV10100                 |\n"
        "| Device Path:   | /dev/sg1                 |\n"
        "---------------------------------------------\n"
        "\n"
        "-----------------------------------------------\n"
        "| Drive Index:   | 1                          |\n"
        "-----------------------------------------------\n"
        "| Drive Series:  | Vexel SSD Merrowick Series |\n"
        "| Model Number:  | VEXEL SSDPE2KX010T8        |\n"
        "| Serial Number: | BTLJ0000000001P0           |\n"
        "| Firmware:      | VDV10131                   |\n"
        "| Bootloader:    | VB1B0181                   |\n"
        "| Device Path:   | /dev/nvme0n1               |\n"
        "-----------------------------------------------\n"
        "\n"
        "----------------------------------------\n"
        "| Drive Index:   | 2                   |\n"
        "----------------------------------------\n"
        "| Drive Series:  |                     |\n"
        "| Model Number:  | SEAGATE ST600MM0006 |\n"
        "| Serial Number: | S0M1ABCD            |\n"
        "| Firmware:      | 0004                |\n"
        "| Device Path:   | /dev/sg2            |\n"
        "----------------------------------------\n"
        "\n"
        "Unable to communicate with the drive. Only basic information was queried.\n"
        "\n";
    EXPECT_EQ(DriveScreens::GetDriveInformation(false, &listKeys, devices, StubReader), expected);
    // The list sends nothing to the drives.
    EXPECT_EQ(nativeReply.calls, 0);
    EXPECT_EQ(sata.ata->CommandCount(), 0u);
}

// "-drive_list FILE" writes the collection's device table: the same drives as the screen, as CSV.
TEST_F(DriveScreensTest, DriveListFileIsCommaSeparated)
{
    TestDrive sata(Protocol::Ata);
    Identify(sata, 0);
    sata.SetParent(&generic);
    TestDrive nvme(Protocol::Nvme);
    nvme.SetParent(&nvmeAdapter);
    nvme.Set(A::ModelNumber, "VEXEL SSDPE2KX010T8");
    nvme.Set(A::SerialNumber, "BTLJ0000000001P0");
    // The comma is the separator of the file, so this value has to come out in double quotes
    // there, while the console shows it unquoted.
    nvme.Set(A::Firmware, "VDV1,0131");
    nvme.Set(A::DevicePath, "/dev/nvme0n1");

    DeviceManagement::DeviceOptions options;
    DeviceManagement::DeviceCollection collection(options);
    // The drives are stack objects declared ahead of the collection, so they outlive it.
    collection.SetDevices({&sata, &nvme});
    std::vector<DeviceManagement::Device*> devices;
    collection.GetDevices(devices);
    ASSERT_EQ(devices.size(), 2u);

    const std::string path = ::testing::TempDir() + "quillon-drive-list.csv";
    // Stops the test if nothing was written, since the comparison below would then only report a
    // confusing difference in content.
    ASSERT_TRUE(collection.WriteDeviceTable(path, ",", false));
    // Binary mode keeps line ends as they were written, so the comparison also pins a bare "\n".
    std::ifstream in(path, std::ios::binary);
    const std::string csv((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(path.c_str());
    EXPECT_EQ(csv,
              "'Index','Model','Serial','Firmware','Device Path'\n"
              "0,VEXEL SSDSC2KB480G8,PHYF1234567890ABC,XCV10100,/dev/sg1\n"
              "1,VEXEL SSDPE2KX010T8,BTLJ0000000001P0,\"VDV1,0131\",/dev/nvme0n1\n");

    // The console list shows the drives of the same collection, in the same order.
    const std::string screen = DriveScreens::GetDriveInformation(false, &listKeys, devices);
    EXPECT_EQ(ValueOf(screen, "Drive Index:"), "0");
    // ValueOf stops at the first drive, so the order of the two drives is checked through the
    // positions of their serial numbers, and the second firmware by searching for its cell.
    EXPECT_LT(screen.find("PHYF1234567890ABC"), screen.find("BTLJ0000000001P0"));
    EXPECT_EQ(ValueOf(screen, "Firmware:"), "XCV10100");
    EXPECT_NE(screen.find("| VDV1,0131 "), std::string::npos);
}

// Two drives are passed but the screen must hold only the first, index 3. The single reader call
// confirms that the second drive is not queried either.
TEST_F(DriveScreensTest, DriveInformationShowsTheFirstSelectedDrive)
{
    TestDrive sata(Protocol::Ata);
    Identify(sata, 3);
    sata.SetParent(&generic);
    TestDrive other(Protocol::Ata);
    Identify(other, 4);
    // Equal to the drive's maximum LBA, which makes the expected percentage 100.00.
    nativeReply.native = 937703087;

    std::vector<DeviceManagement::Device*> devices{&sata, &other};
    const std::string expected =
        "Drive Information\n"
        "\n"
        "------------------------------------------------------------\n"
        "| Drive Index:           | 3                               |\n"
        "------------------------------------------------------------\n"
        "| Drive Series:          | Vexel SSD Polvary Series        |\n"
        "| Model Number:          | VEXEL SSDSC2KB480G8             |\n"
        "| Serial Number:         | PHYF1234567890ABC               |\n"
        "| Firmware:              | XCV10100                        |\n"
        "| Current MAX LBA:       | 0x37E436AF                      |\n"
        "| Drive Status:          | Healthy                         |\n"
        "| Native MAX LBA:        | 0x37E436AF                      |\n"
        "| Current Percent:       | 100.00                          |\n"
        "| Current Capacity:      | 480.10 GB                       |\n"
        "| SMART:                 | ON                              |\n"
        "| DIPM:                  | OFF                             |\n"
        "| Write Cache:           | ON                              |\n"
        "| SSC:                   | OFF                             |\n"
        "| Negotiated SATA Speed: | 6.0 Gb/s                        |\n"
        "| PHY Config:            | 0 (Default Enterprise Settings) |\n"
        "------------------------------------------------------------\n"
        "\n";
    EXPECT_EQ(DriveScreens::GetDriveInformation(true, &infoKeys, devices, StubReader), expected);
    EXPECT_EQ(nativeReply.calls, 1);
}

// An empty list and a list without drives are different cases: the first gets the sentence, with
// no line end after it, and the second gets just the heading and its blank line.
TEST_F(DriveScreensTest, NoDevicesGivesTheHeadingAndOneSentence)
{
    std::vector<DeviceManagement::Device*> none;
    EXPECT_EQ(DriveScreens::GetDriveInformation(false, &listKeys, none), "Drive List\n\nNo supported devices found.");
    EXPECT_EQ(DriveScreens::GetDriveInformation(true, &infoKeys, none),
              "Drive Information\n\nNo supported devices found.");
    // Devices that are not drives add nothing, not even a blank line.
    std::vector<DeviceManagement::Device*> adapters{&generic, &nvmeAdapter};
    EXPECT_EQ(DriveScreens::GetDriveInformation(false, &listKeys, adapters), "Drive List\n\n");
}

// Each case starts from the same identified SATA drive, changes what its name says and looks at
// one row. A case added here should therefore differ from Identify in as little as possible, or it
// no longer shows which attribute moved the row.
TEST_F(DriveScreensTest, RowsFollowTheDriveAttributes)
{
    struct Case
    {
        const char* name;
        std::function<void(TestDrive&)> setup;
        const char* label;
        const char* value; // "<absent>": no such row
    };
    // The Azdrel cases fit plain string order against "QRW": "QRX1" and "QRW" itself get an SSC
    // row, "QRV9" sorts earlier and gets none, and "QR" also sorts earlier because a prefix comes
    // before the longer string. For the PHY setting, 3 and a missing value both drop the row
    // instead of printing a bare number.
    const std::vector<Case> cases = {
        {"raid volume wins over member", [](TestDrive& d) { d.SetBool(A::RAID, true); d.SetBool(A::RAIDMember, true); },
         "Drive Index:", "3 (RAID Volume)"},
        {"raid member", [](TestDrive& d) { d.SetBool(A::RAIDMember, true); }, "Drive Index:", "3 (RAID Member)"},
        {"empty model still shown", [](TestDrive& d) { d.Set(A::ModelNumber, ""); }, "Model Number:", ""},
        {"empty bootloader hidden", [](TestDrive& d) { d.Set(A::Bootloader, ""); }, "Bootloader:", "<absent>"},
        {"bootloader shown", [](TestDrive& d) { d.Set(A::Bootloader, "BL01"); }, "Bootloader:", "BL01"},
        {"error string", [](TestDrive& d) { d.Set(A::ErrorString, "Drive is in a failed state"); }, "Drive Status:",
         "Drive is in a failed state"},
        {"absent maximum LBA", [](TestDrive& d) { d.Remove(A::MaximumLBA); }, "Current MAX LBA:", "0xFFFFFFFFFFFFFFFF"},
        {"speed unknown", [](TestDrive& d) { d.Set(A::SataNegotiatedSpeed, ""); }, "Negotiated SATA Speed:", "Unknown"},
        {"speed outside the SATA line", [](TestDrive& d) { d.Set(A::Product, PRODUCTS::Azdrel); },
         "Negotiated SATA Speed:", "<absent>"},
        {"speed on an LSI drive of any product",
         [](TestDrive& d) { d.Set(A::Product, PRODUCTS::Azdrel); d.SetBool(A::LSI, true); }, "Negotiated SATA Speed:",
         "6.0 Gb/s"},
        {"phy config 1", [](TestDrive& d) { d.SetUInt32(A::PhyConfig, 1); }, "PHY Config:", "1 (Client Settings)"},
        {"phy config 2", [](TestDrive& d) { d.SetUInt32(A::PhyConfig, 2); }, "PHY Config:",
         "2 (Alternate Enterprise Settings)"},
        {"phy config 6", [](TestDrive& d) { d.SetUInt32(A::PhyConfig, 6); }, "PHY Config:", "6 (Custom Settings)"},
        {"phy config 3", [](TestDrive& d) { d.SetUInt32(A::PhyConfig, 3); }, "PHY Config:", "<absent>"},
        {"phy config absent", [](TestDrive& d) { d.Remove(A::PhyConfig); }, "PHY Config:", "<absent>"},
        {"ssc flag", [](TestDrive& d) { d.SetBool(A::SSCEnabled, true); }, "SSC:", "ON"},
        {"ssc on a later Azdrel firmware",
         [](TestDrive& d) { d.Set(A::Product, PRODUCTS::Azdrel); d.Set(A::Firmware, "QRX1"); }, "SSC:", "OFF"},
        {"ssc on Azdrel firmware QRW exactly",
         [](TestDrive& d) { d.Set(A::Product, PRODUCTS::Azdrel); d.Set(A::Firmware, "QRW"); }, "SSC:", "OFF"},
        {"no ssc on an earlier Azdrel firmware",
         [](TestDrive& d) { d.Set(A::Product, PRODUCTS::Azdrel); d.Set(A::Firmware, "QRV9"); }, "SSC:", "<absent>"},
        {"no ssc on a short Azdrel firmware",
         [](TestDrive& d) { d.Set(A::Product, PRODUCTS::Azdrel); d.Set(A::Firmware, "QR"); }, "SSC:", "<absent>"},
        {"flags absent read OFF", [](TestDrive& d) { d.Remove(A::SMARTEnabled); }, "SMART:", "OFF"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TestDrive drive(Protocol::Ata);
        Identify(drive, 3);
        drive.SetParent(&generic);
        // Has to come after Identify, which would otherwise overwrite the change under test.
        c.setup(drive);
        EXPECT_EQ(ValueOf(Info(drive), c.label), c.value);
    }
}

// Identify gives this NVMe drive SMART, write cache, speed and PHY values as well, so the missing
// rows show that having the attributes is not enough to print them.
TEST_F(DriveScreensTest, DrivesOffTheAtaPathGetNoAtaRows)
{
    TestDrive nvme(Protocol::Nvme);
    Identify(nvme, 5);
    nvme.SetParent(&nvmeAdapter);
    const std::string onAdapter = Info(nvme);
    for (const char* label : {"SMART:", "DIPM:", "Write Cache:", "SSC:", "Negotiated SATA Speed:", "PHY Config:"})
        EXPECT_EQ(ValueOf(onAdapter, label), "<absent>") << label;
    // Under an NVMe adapter: the table and one blank line, no note.
    EXPECT_EQ(onAdapter.substr(onAdapter.size() - 4), "--\n\n");
    EXPECT_EQ(onAdapter.find("Unable to communicate"), std::string::npos);

    // No parent is set here, and that is the difference from the drive above that brings out the
    // note.
    TestDrive orphan(Protocol::Nvme);
    Identify(orphan, 6);
    const std::string alone = Info(orphan);
    const std::string note = "\n\nUnable to communicate with the drive. Only basic information was queried.\n\n";
    EXPECT_EQ(alone.substr(alone.size() - note.size()), note);
}

// The percentage is current over native: 500 / 2000 gives 25.00. Adding one to both to count
// sectors would give 501 / 2001, or 25.04, so the case also pins the plain ratio. A native value
// below the current one, even 999 against 1000, is treated as a failed read and the percent row
// goes away with it.
TEST_F(DriveScreensTest, NativeMaximumRows)
{
    struct Case
    {
        const char* name;
        bool installReader;
        bool read;
        uint64_t native;
        uint64_t current;
        const char* nativeValue;
        const char* percent;
    };
    const std::vector<Case> cases = {
        {"equal", true, true, 1000, 1000, "0x000003E8", "100.00"},
        {"below native", true, true, 2000, 500, "0x000007D0", "25.00"},
        {"native below current", true, true, 999, 1000, "Failed to read native max.", "<absent>"},
        {"read fails", true, false, 1000, 1000, "Failed to read native max.", "<absent>"},
        {"no reader yet", false, true, 1000, 1000, "Failed to read native max.", "<absent>"},
        // Zero over zero has no share; it must not print as a number.
        {"both zero", true, true, 0, 0, "Failed to read native max.", "<absent>"},
        {"zero native", true, true, 0, 1000, "Failed to read native max.", "<absent>"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TestDrive drive(Protocol::Ata);
        Identify(drive, 3);
        // Replaces the maximum set by Identify, so small numbers can be used; they print padded to
        // eight hex digits, 1000 as 0x000003E8.
        drive.SetUInt64(A::MaximumLBA, c.current);
        nativeReply.read = c.read;
        nativeReply.native = c.native;
        const std::string text = Info(drive, c.installReader ? StubReader : nullptr);
        EXPECT_EQ(ValueOf(text, "Native MAX LBA:"), c.nativeValue);
        EXPECT_EQ(ValueOf(text, "Current Percent:"), c.percent);
        // Searches the whole screen in lower case. The heading contains "Inf" with a capital, so a
        // search that ignored case would fail on each run.
        EXPECT_EQ(text.find("nan"), std::string::npos);
        EXPECT_EQ(text.find("inf"), std::string::npos);
    }
}

// The key list controls the query as well as the row: without the key the reader must not be
// called at all, which the zero count shows.
TEST_F(DriveScreensTest, NativeMaximumIsReadOnlyWhenItsKeyIsListed)
{
    TestDrive drive(Protocol::Ata);
    Identify(drive, 3);
    infoKeys.Remove(A::NativeMaxLBA);
    const std::string text = Info(drive);
    EXPECT_EQ(nativeReply.calls, 0);
    EXPECT_EQ(ValueOf(text, "Native MAX LBA:"), "<absent>");
}

TEST_F(DriveScreensTest, TheInstalledReaderServesTheScreen)
{
    TestDrive drive(Protocol::Ata);
    Identify(drive, 3);
    nativeReply.native = 937703087;
    std::vector<DeviceManagement::Device*> devices{&drive};
    // The installed reader is state shared by the whole process. It is used by the call below,
    // which passes no reader of its own.
    DriveScreens::SetNativeMaxReader(StubReader);
    const std::string text = DriveScreens::GetDriveInformation(true, &infoKeys, devices);
    // Cleared before any check, so the stub does not stay installed for later tests. The reply
    // still holds a good value, so the failure text in the last check can come only from the
    // missing reader.
    DriveScreens::SetNativeMaxReader(nullptr);
    EXPECT_EQ(ValueOf(text, "Current Percent:"), "100.00");
    EXPECT_EQ(ValueOf(DriveScreens::GetDriveInformation(true, &infoKeys, devices), "Native MAX LBA:"),
              "Failed to read native max.");
}

// Capacities the drive did not report, or reported as zero, are unknown: never NaN, a negative
// zero or a figure made from the "missing" value.
TEST_F(DriveScreensTest, MissingOrZeroCapacityShowsUnknown)
{
    struct Case
    {
        const char* name;
        std::function<void(TestDrive&)> setup;
        const char* value;
    };
    // Only a missing, empty or zero size is unknown; a small one is still rounded to two places.
    // 999999999 bytes is 0.999999999 GB and prints as 1.00, and 4000000 bytes is 0.004 GB and
    // prints as 0.00.
    const std::vector<Case> cases = {
        {"absent", [](TestDrive& d) { d.Remove(A::PhysicalSize); }, "Unknown"},
        {"zero", [](TestDrive& d) { d.SetUInt64(A::PhysicalSize, 0); }, "Unknown"},
        {"empty value", [](TestDrive& d) { d.Set(A::PhysicalSize, ""); }, "Unknown"},
        {"one byte below a gigabyte", [](TestDrive& d) { d.SetUInt64(A::PhysicalSize, 999999999); }, "1.00 GB"},
        {"small", [](TestDrive& d) { d.SetUInt64(A::PhysicalSize, 4000000); }, "0.00 GB"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TestDrive drive(Protocol::Ata);
        Identify(drive, 3);
        c.setup(drive);
        EXPECT_EQ(ValueOf(Info(drive), "Current Capacity:"), c.value);
    }
}

// What a drive reports is shown as it reported it: colour markup and "TRANS_" in it are text,
// "~" and "," never split a cell, and control bytes never reach the terminal.
TEST_F(DriveScreensTest, DriveTextsAreShownAsText)
{
    struct Case
    {
        const char* name;
        const Attribute* key;
        const char* label;
        std::string reported;
        std::string shown;
    };
    // In the last case only the escape byte is dropped and the printable "[2J" after it stays, so
    // the terminal gets harmless text. In the literal, the hex escape ends at "[" because that is
    // not a hex digit.
    const std::vector<Case> cases = {
        {"colour markup in the model", &A::ModelNumber, "Model Number:", "<c:LIGHTRED>FAKE</c> SSD",
         "<c:LIGHTRED>FAKE</c> SSD"},
        {"markup marker in the serial", &A::SerialNumber, "Serial Number:", "TRANS_SN123", "TRANS_SN123"},
        {"tilde in the firmware", &A::Firmware, "Firmware:", "A~B", "A~B"},
        {"comma in the model", &A::ModelNumber, "Model Number:", "VEXEL,SSD", "VEXEL,SSD"},
        {"upper-case tags", &A::ModelNumber, "Model Number:", "<C:RED>X</C>", "<C:RED>X</C>"},
        {"markup in the error string", &A::ErrorString, "Drive Status:", "<c:GREEN>Healthy</c>",
         "<c:GREEN>Healthy</c>"},
        {"escape sequence in the model", &A::ModelNumber, "Model Number:", "EVIL\x1b[2JMODEL", "EVIL[2JMODEL"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TestDrive drive(Protocol::Ata);
        Identify(drive, 3);
        drive.Set(*c.key, c.reported);
        const std::string text = Info(drive);
        EXPECT_EQ(ValueOf(text, c.label), c.shown);
        // The box stays aligned: every line of the table has one width.
        std::vector<std::string> lines = Lines(text);
        // The first table line sets the width and the others are held to it. Padding computed from
        // a text other than the one printed, for instance with markup or control bytes still
        // counted, would show up here as a line of another length.
        size_t width = 0;
        for (const std::string& line : lines)
        {
            // Headings and blank lines are not part of the box; the empty test must come first
            // because line[0] is read next.
            if (line.empty() || (line[0] != '|' && line[0] != '-'))
                continue;
            if (width == 0)
                width = line.size();
            EXPECT_EQ(line.size(), width) << line;
        }
        EXPECT_EQ(text.find('\x1b'), std::string::npos);
    }
}

// The characters sit in the error string while the markup is in the model, so the test also shows
// that one text of the drive affects how another is printed.
TEST_F(DriveScreensTest, ADriveWhoseTextsUseEveryPrintableCharacterStillNeverShowsMarkupAsColour)
{
    // Collects codes 33 to 126, which is 94 characters; the space is left out. With all of them
    // taken, each "<" in the model becomes "?" and the rest of the text is kept.
    std::string every;
    for (char c = 33; c < 127; ++c)
        every += c;
    TestDrive drive(Protocol::Ata);
    Identify(drive, 3);
    drive.Set(A::ErrorString, every);
    drive.Set(A::ModelNumber, "<c:RED>X</c>");
    const std::string model = ValueOf(Info(drive), "Model Number:");
    // No free stand-in character is left: the markup is shown defused, never as a colour piece.
    EXPECT_EQ(model, "?c:RED>X?/c>");
}

TEST_F(DriveScreensTest, PartitionsFollowTheirDrive)
{
    // Declared before the drive because the partitions' setup points to it. Locals are destroyed
    // in reverse order, so the drive goes first and the pointer stays valid as long as the drive
    // does.
    NoMount mount;
    DeviceManagement::Partition::MountSetup setup;
    setup.folder = "/nonexistent-quillon-test-folder";
    setup.mountInfoPath = "/nonexistent-quillon-mountinfo";
    setup.operations = &mount;

    TestDrive drive(Protocol::Ata);
    Identify(drive, 3);
    auto* root = new DeviceManagement::Partition("/dev/sda1", setup);
    root->SetOSPartition(true);
    root->SetFileSystem("ext4");
    drive.AddPartition(root);
    // This one gets no flag or file system, so it shows NO and an empty type. The test does not
    // delete either partition after handing it to the drive.
    drive.AddPartition(new DeviceManagement::Partition("/dev/sda2", setup));

    std::vector<DeviceManagement::Device*> devices{&drive};
    const std::string text = DriveScreens::GetDriveInformation(false, &listKeys, devices);
    // The drive's table and its closing blank line, then each partition unboxed and indented.
    const std::string partitions =
        "------------------------------------------\n"
        "\n"
        "    Partition                           \n"
        "   -------------------------------------\n"
        "    Path:              /dev/sda1        \n"
        "    Operating System:  YES              \n"
        "    Free Space:        Unknown / Unknown\n"
        "    Type:              ext4             \n"
        "\n"
        "    Partition                           \n"
        "   -------------------------------------\n"
        "    Path:              /dev/sda2        \n"
        "    Operating System:  NO               \n"
        "    Free Space:        Unknown / Unknown\n"
        "    Type:                               \n"
        "\n";
    // Guards the subtraction below: on a shorter text it would wrap to a huge position and substr
    // would throw instead of giving a readable failure.
    ASSERT_GE(text.size(), partitions.size());
    EXPECT_EQ(text.substr(text.size() - partitions.size()), partitions);
}

} // namespace
