/*
 * Checks how the words of an ATA IDENTIFY DEVICE page become typed attributes, and which commands
 * are sent to obtain that page. A test alters a realistic page, gives it to the simulated drive
 * inside AtaDrive, runs DeviceIdentification::IdentifyDevice and then reads both the drive's
 * attributes and the simulator's command record. Special replies and discovery attributes have to
 * be in place before Identify, because it sends its commands at once. Attributes outlive a run,
 * which the tests that identify the same drive twice depend on. The last test swaps the simulator
 * for the real SAT path on a fake kernel, to cover what a buffer holds between two commands.
 */
#include <fcntl.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "IdentificationTestSupport.h"
#include "devicemanagement/DevAttr.h"
#include "devicemanagement/DeviceIdentification.h"
#include "devicemanagement/Drive.h"
#include "devicemanagement/commands/CSType.h"
#include "devicemanagement/commands/CommandPath_ATA_SCSI.h"
#include "devicemanagement/commands/CommandSet_ATA.h"
#include "devicemanagement/commands/OsInterface.h"
#include "tests/support/FakeKernel.h"
#include "tests/support/FakeSatDevice.h"
#include "tests/support/IdentifyPages.h"
#include "tests/support/SimAtaDrive.h"

using namespace DeviceManagement;
using IdentificationTest::Expected;
using IdentificationTest::Has;
using IdentificationTest::NamedCommandSet;
using IdentificationTest::RecordedLog;
using QuillonTest::AtaIdentifyPage;
using QuillonTest::SimAtaDrive;
using QuillonTest::SimAtaMatch;
using QuillonTest::SimAtaReply;
namespace Pages = QuillonTest::IdentifyPages;

namespace
{

// The tests tell the wake-up read, the identify and the power query apart by these opcodes, both
// when they arrange a reply and when they search the command record.
constexpr uint8_t kIdentifyDevice = 0xEC;
constexpr uint8_t kReadDma = 0xC8;
constexpr uint8_t kCheckPowerMode = 0xE5;

// A SATA drive on a simulated SAT path with its "ATA" command set, as discovery leaves it.
class AtaDrive
{
public:
    // The same simulator serves as the drive's path and as the path of its command set, so
    // whatever identification sends ends up in one record, in the order sent.
    AtaDrive() : sim(new SimAtaDrive("/dev/sg2"))
    {
        drive.SetCommandPath(sim);
        drive.AddCommandSet(new CommandSet_ATA(drive.GetAttributes(), sim));
    }
    // Replaces the page the simulator returns and identifies at once. A reply added with AddReply
    // for IDENTIFY DEVICE takes precedence over this page. Calling it again keeps the attributes
    // of the earlier run.
    int32_t Identify(const AtaIdentifyPage& page)
    {
        sim->SetIdentify(page.Bytes());
        return DeviceIdentification::IdentifyDevice(&drive);
    }
    // Puts a heap copy on the drive, so callers can pass a temporary. It stands for something
    // discovery wrote and therefore has to be called before Identify.
    void Set(const Attribute& attribute) { drive.GetAttributes()->Add(new Attribute(attribute)); }

    Drive drive;
    SimAtaDrive* sim; // owned by the drive
};

// Only the model and the serial number differ from the maker's page, so a different outcome in a
// test comes from these and not from some other word.
AtaIdentifyPage ForeignSsd()
{
    return Pages::SataSsd().Model("ACME AS1000 960GB").Serial("ACM0000123");
}

} // namespace

// Checks stored types along with values, since a reader asking for the wrong type would be
// affected by a change: MaximumLBA is signed and one less than the sector count, WWID is unsigned,
// and TrimSize is 16 bits wide.
TEST(DeviceIdentificationAta, RealisticSsdGivesEveryIdentifyAttribute)
{
    AtaDrive ata;
    ASSERT_EQ(1, ata.Identify(Pages::SataSsd()));

    using T = AttributeType;
    IdentificationTest::ExpectAttributes(
        ata.drive, {
                       {&DevAttr::SerialNumber, T::String, "VX24180019A7960C"},
                       {&DevAttr::Firmware, T::String, "VS100121"},
                       {&DevAttr::ModelNumber, T::String, "VEXEL VXS2 960GB"},
                       {&DevAttr::ErrorString, T::String, ""},
                       {&DevAttr::MaximumLBA, T::SInt64, std::to_string(Pages::SataSsdSectors - 1)},
                       {&DevAttr::TrimSupported, T::Boolean, "True"},
                       {&DevAttr::HDD, T::Boolean, "False"},
                       {&DevAttr::SectorSize, T::SInt32, "512"},
                       {&DevAttr::WWID, T::UInt64, std::to_string(Pages::SataSsdWwid)},
                       {&DevAttr::SecurityFrozen, T::Boolean, "True"},
                       {&DevAttr::SecurityLocked, T::Boolean, "False"},
                       {&DevAttr::SecurityEnabled, T::Boolean, "False"},
                       {&DevAttr::SecuritySupported, T::Boolean, "True"},
                       {&DevAttr::SMARTEnabled, T::Boolean, "True"},
                       {&DevAttr::DIPMSupported, T::Boolean, "True"},
                       {&DevAttr::DIPMEnabled, T::Boolean, "False"},
                       {&DevAttr::WriteCacheSupported, T::Boolean, "True"},
                       {&DevAttr::AccessibleMaxAddressConfigurationSupported, T::Boolean, "True"},
                       {&DevAttr::WriteCacheEnabled, T::Boolean, "True"},
                       {&DevAttr::SSCEnabled, T::Boolean, "False"},
                       {&DevAttr::TCGSupported, T::Boolean, "True"},
                       {&DevAttr::DigitalFenceSupported, T::Boolean, "False"},
                       {&DevAttr::RemoteSecureEraseSupported, T::Boolean, "False"},
                       {&DevAttr::SataGen1, T::Boolean, "True"},
                       {&DevAttr::SataGen2, T::Boolean, "True"},
                       {&DevAttr::SataGen3, T::Boolean, "True"},
                       {&DevAttr::IEEE1667Supported, T::Boolean, "False"},
                       {&DevAttr::SanitizeSupported, T::Boolean, "True"},
                       {&DevAttr::SanitizeCryptoScrambleSupported, T::Boolean, "True"},
                       {&DevAttr::SanitizeBlockEraseSupported, T::Boolean, "True"},
                       {&DevAttr::SMARTSelfTestSupported, T::Boolean, "True"},
                       {&DevAttr::TrimSize, T::UInt16, "8"},
                       {&DevAttr::PhyConfig, T::UInt16, "0"},
                       {&DevAttr::SataNegotiatedSpeed, T::String, "6.0 Gbs"},
                       {&DevAttr::RAIDMember, T::Boolean, "False"},
                       {&DevAttr::DownloadMicrocodePossible, T::Boolean, "True"},
                       // Product detection knows the maker's name in the model number.
                       {&DevAttr::Vexel, T::Boolean, "True"},
                   });

    // READ DMA of LBA 0 first (the drive answered it), then IDENTIFY DEVICE; nothing else.
    ASSERT_EQ(2u, ata.sim->CommandCount());
    // The position in the record matters: the read has to come before the identify, not just be
    // present.
    EXPECT_EQ(kReadDma, ata.sim->Commands()[0].Opcode());
    EXPECT_EQ(1, ata.sim->Commands()[0].Current().Count);
    EXPECT_EQ(kIdentifyDevice, ata.sim->Commands()[1].Opcode());
}

// One word changed from the realistic page, one attribute looked at.
TEST(DeviceIdentificationAta, IdentifyWordsDecodeAsTheStandardLaysThemOut)
{
    // The capacity cases follow words 60-61. A value of 1000 there gives 999 even though words
    // 100-103 say 5000; only at 0FFFFFFFh are words 100-103 used, so 2000 gives 1999. A count of
    // zero gives -1, which works because the attribute is signed.
    struct Case
    {
        const char* name;
        // Receives the realistic page and changes it in place. Words left alone keep their
        // realistic values, so a case needs to name only what it is about.
        std::function<void(AtaIdentifyPage&)> change;
        const Attribute* key;
        const char* expected; // null: the attribute is not written
    };
    // Word 106 counts only when bits 15:14 are 01, and bit 12 says that words 117-118 hold the
    // logical sector length in words. 5000h meets both, so 2048 words give 4096 bytes. D000h and
    // 1000h fail the first test, 4000h the second. 100 words would be 200 bytes, and FFFFFFFFh
    // words would not fit a signed 32-bit value, so 512 stays. The speed sits in bits 3:1 of word
    // 77: 0004h is value 2, or 3.0 Gbs, while 0008h is value 4 and writes nothing.
    const std::vector<Case> cases = {
        {"48-bit count when 60-61 hold 0FFFFFFFh", [](AtaIdentifyPage& p) { p.Qword(100, 2000); }, &DevAttr::MaximumLBA,
         "1999"},
        {"28-bit count ignores 100-103", [](AtaIdentifyPage& p) { p.Dword(60, 1000).Qword(100, 5000); },
         &DevAttr::MaximumLBA, "999"},
        {"no addressable sector", [](AtaIdentifyPage& p) { p.Dword(60, 0); }, &DevAttr::MaximumLBA, "-1"},
        {"4096-byte logical sectors", [](AtaIdentifyPage& p) { p.Word(106, 0x5000).Dword(117, 2048); },
         &DevAttr::SectorSize, "4096"},
        {"520-byte logical sectors", [](AtaIdentifyPage& p) { p.Word(106, 0x5000).Dword(117, 260); },
         &DevAttr::SectorSize, "520"},
        {"word 106 not valid (bits 15:14 = 11)", [](AtaIdentifyPage& p) { p.Word(106, 0xD000).Dword(117, 2048); },
         &DevAttr::SectorSize, "512"},
        {"word 106 not valid (bits 15:14 = 00)", [](AtaIdentifyPage& p) { p.Word(106, 0x1000).Dword(117, 2048); },
         &DevAttr::SectorSize, "512"},
        {"logical sector bit clear", [](AtaIdentifyPage& p) { p.Word(106, 0x4000).Dword(117, 2048); },
         &DevAttr::SectorSize, "512"},
        {"logical sector of 0 words is no size", [](AtaIdentifyPage& p) { p.Word(106, 0x5000).Dword(117, 0); },
         &DevAttr::SectorSize, "512"},
        {"logical sector under 256 words is no size", [](AtaIdentifyPage& p) { p.Word(106, 0x5000).Dword(117, 100); },
         &DevAttr::SectorSize, "512"},
        {"logical sector too large for the attribute",
         [](AtaIdentifyPage& p) { p.Word(106, 0x5000).Dword(117, 0xFFFFFFFF); }, &DevAttr::SectorSize, "512"},
        {"1.5 Gbps negotiated", [](AtaIdentifyPage& p) { p.Word(77, 0x0002); }, &DevAttr::SataNegotiatedSpeed,
         "1.5 Gbs"},
        {"3.0 Gbps negotiated", [](AtaIdentifyPage& p) { p.Word(77, 0x0004); }, &DevAttr::SataNegotiatedSpeed,
         "3.0 Gbs"},
        {"speed not reported", [](AtaIdentifyPage& p) { p.Word(77, 0x0000); }, &DevAttr::SataNegotiatedSpeed, nullptr},
        {"speed value 4", [](AtaIdentifyPage& p) { p.Word(77, 0x0008); }, &DevAttr::SataNegotiatedSpeed, nullptr},
        {"speed value 7", [](AtaIdentifyPage& p) { p.Word(77, 0x000E); }, &DevAttr::SataNegotiatedSpeed, nullptr},
        {"rotation rate not reported", [](AtaIdentifyPage& p) { p.Word(217, 0); }, &DevAttr::HDD, "True"},
        {"7200 rpm", [](AtaIdentifyPage& p) { p.Word(217, 7200); }, &DevAttr::HDD, "True"},
        {"gen 1 only: no gen 2", [](AtaIdentifyPage& p) { p.Word(76, 0x0002); }, &DevAttr::SataGen2, nullptr},
        {"gen 1 only: gen 1", [](AtaIdentifyPage& p) { p.Word(76, 0x0002); }, &DevAttr::SataGen1, "True"},
        {"DIPM enabled", [](AtaIdentifyPage& p) { p.Bit(79, 3, true); }, &DevAttr::DIPMEnabled, "True"},
        {"security locked", [](AtaIdentifyPage& p) { p.Bit(128, 2, true); }, &DevAttr::SecurityLocked, "True"},
        {"security enabled", [](AtaIdentifyPage& p) { p.Bit(128, 1, true); }, &DevAttr::SecurityEnabled, "True"},
        {"no TRIM", [](AtaIdentifyPage& p) { p.Word(169, 0); }, &DevAttr::TrimSupported, "False"},
        {"SMART off", [](AtaIdentifyPage& p) { p.Bit(85, 0, false); }, &DevAttr::SMARTEnabled, "False"},
        {"write cache off", [](AtaIdentifyPage& p) { p.Bit(85, 5, false); }, &DevAttr::WriteCacheEnabled, "False"},
        {"SSC enabled", [](AtaIdentifyPage& p) { p.Bit(129, 1, true); }, &DevAttr::SSCEnabled, "True"},
        {"IEEE 1667", [](AtaIdentifyPage& p) { p.Bit(69, 7, true); }, &DevAttr::IEEE1667Supported, "True"},
        {"no TCG", [](AtaIdentifyPage& p) { p.Bit(48, 0, false); }, &DevAttr::TCGSupported, "False"},
        {"no crypto scramble", [](AtaIdentifyPage& p) { p.Bit(59, 13, false); },
         &DevAttr::SanitizeCryptoScrambleSupported, "False"},
        {"TRIM range blocks", [](AtaIdentifyPage& p) { p.Word(105, 0xFFFF); }, &DevAttr::TrimSize, "65535"},
        {"phy configuration word", [](AtaIdentifyPage& p) { p.Word(138, 0x1234); }, &DevAttr::PhyConfig, "4660"},
        {"world wide name words in order",
         [](AtaIdentifyPage& p) { p.Word(108, 1).Word(109, 2).Word(110, 3).Word(111, 4); }, &DevAttr::WWID,
         "281483566841860"}, // 0001000200030004h
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A fresh page and a fresh drive for each case, because attributes that are written only
        // under a condition would otherwise carry over from the case before.
        AtaIdentifyPage page = Pages::SataSsd();
        c.change(page);
        AtaDrive ata;
        ASSERT_EQ(1, ata.Identify(page));
        // Looks the attribute up instead of reading its value, so that "not written" can be told
        // from an empty or zero value. The comparison goes through the text form, which lets one
        // table hold numbers, flags and strings.
        const Attribute* found = ata.drive.GetAttributes()->Find(*c.key);
        if (c.expected == nullptr)
            EXPECT_EQ(nullptr, found);
        else if (found == nullptr)
            ADD_FAILURE() << "not written";
        else
            EXPECT_EQ(c.expected, found->ToText());
    }
}

// ATA text keeps the first character of a pair in the high byte of its word. After the swap,
// unwanted characters turn into blanks, and only then are the ends trimmed. That order is why a
// leading 01h and a trailing 7Fh disappear while the tab inside the model becomes a blank.
TEST(DeviceIdentificationAta, TextFieldsAreSwappedFilteredAndTrimmed)
{
    struct Case
    {
        const char* name;
        std::function<void(AtaIdentifyPage&)> change;
        const Attribute* key;
        // Compared as a string, so blanks inside the text count: "AB{CD}~EF" has two replaced
        // characters side by side and keeps two blanks before EF.
        std::string expected;
    };
    // A model containing the bootloader name, in whatever case, is replaced as a whole by one
    // fixed spelling. The second bootloader case fills the 40-character field with 25 digits and
    // the 15-letter name, so a search that stops one character early would miss it. For the error
    // text an asterisk counts only as the first character of the serial: "BAD*" gives none.
    const std::vector<Case> cases = {
        {"characters above 'z' become blanks", [](AtaIdentifyPage& p) { p.Serial("  AB{CD}~EF  "); },
         &DevAttr::SerialNumber, "AB CD  EF"},
        {"control characters become blanks", [](AtaIdentifyPage& p) { p.Model("\x01VEXEL\tVXS2\x7F"); },
         &DevAttr::ModelNumber, "VEXEL VXS2"},
        {"a field of blanks is empty", [](AtaIdentifyPage& p) { p.FirmwareRevision(""); }, &DevAttr::Firmware, ""},
        {"a full-length field keeps every character", [](AtaIdentifyPage& p) { p.Serial("12345678901234567890"); },
         &DevAttr::SerialNumber, "12345678901234567890"},
        {"bootloader model in any case", [](AtaIdentifyPage& p) { p.Model("xx vexelBOOTloader 1.2"); },
         &DevAttr::ModelNumber, "VexelBootloader"},
        {"bootloader model at the field's end",
         [](AtaIdentifyPage& p) { p.Model("0123456789012345678901234VEXELBOOTLOADER"); }, &DevAttr::ModelNumber,
         "VexelBootloader"},
        {"error text from the vendor words", [](AtaIdentifyPage& p) { p.Text(140, 10, " LOCKED "); },
         &DevAttr::ErrorString, "LOCKED"},
        {"serial with an asterisk stands in for a blank error text",
         [](AtaIdentifyPage& p) { p.Serial("*BAD CONTEXT").Text(140, 10, ""); }, &DevAttr::ErrorString, "*BAD CONTEXT"},
        {"the vendor text wins over an asterisk serial",
         [](AtaIdentifyPage& p) { p.Serial("*BAD CONTEXT").Text(140, 10, "ASSERT 12"); }, &DevAttr::ErrorString,
         "ASSERT 12"},
        {"a serial without an asterisk is no error", [](AtaIdentifyPage& p) { p.Serial("BAD*").Text(140, 10, ""); },
         &DevAttr::ErrorString, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        AtaIdentifyPage page = Pages::SataSsd();
        c.change(page);
        AtaDrive ata;
        ASSERT_EQ(1, ata.Identify(page));
        EXPECT_EQ(c.expected, ata.drive.GetStringAttribute(*c.key));
    }
}

// The word 157 flags are vendor specific: only the maker's drives may keep them.
TEST(DeviceIdentificationAta, MakerOnlyFlagsFollowProductDetection)
{
    // Word 157 carries the fence flag in bit 0 and the secure erase flag in bit 1, so 0003h
    // reports both and 0001h only the fence. The foreign page reports both as well and must still
    // end with neither.
    struct Case
    {
        const char* name;
        AtaIdentifyPage page;
        bool fence;
        bool secureErase;
    };
    const std::vector<Case> cases = {
        {"maker's drive keeps both", Pages::SataSsd().Word(157, 0x0003), true, true},
        {"maker's drive keeps what it reports", Pages::SataSsd().Word(157, 0x0001), true, false},
        {"other drive loses both", ForeignSsd().Word(157, 0x0003), false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        AtaDrive ata;
        // The model number that decides about the maker comes from the same page as the flags, so
        // the flags can be settled only after product detection has run on the new model.
        ASSERT_EQ(1, ata.Identify(c.page));
        EXPECT_EQ(c.fence, ata.drive.GetBoolAttribute(DevAttr::DigitalFenceSupported));
        EXPECT_EQ(c.secureErase, ata.drive.GetBoolAttribute(DevAttr::RemoteSecureEraseSupported));
        // On a foreign drive the flags have to be present with the value false, not merely
        // removed. The value checks above do not show that by themselves.
        ASSERT_TRUE(Has(ata.drive, DevAttr::DigitalFenceSupported));
        ASSERT_TRUE(Has(ata.drive, DevAttr::RemoteSecureEraseSupported));
    }
}

// The read before the identify has three outcomes: answered, refused, or not sent. None of them
// may keep the drive from being identified.
TEST(DeviceIdentificationAta, WakeUpReadAndPowerModeQuery)
{
    // READ DMA answered: no CHECK POWER MODE.
    {
        AtaDrive ata;
        ata.Identify(Pages::SataSsd());
        // One read is enough; it is not repeated once the drive has answered.
        EXPECT_EQ(1u, ata.sim->CommandsWithOpcode(kReadDma).size());
        EXPECT_TRUE(ata.sim->CommandsWithOpcode(kCheckPowerMode).empty());
    }
    // READ DMA refused: CHECK POWER MODE, and identification goes on.
    {
        AtaDrive ata;
        // Refuses only READ DMA. IDENTIFY DEVICE still returns the page, so a result of 1 shows
        // that the refusal did not end identification.
        ata.sim->AddReply(SimAtaMatch{kReadDma}, SimAtaReply::Abort());
        EXPECT_EQ(1, ata.Identify(Pages::SataSsd()));
        // The three commands are the refused read, the power query and the identify. The count is
        // asserted first because the next check indexes the record.
        ASSERT_EQ(3u, ata.sim->CommandCount());
        EXPECT_EQ(kCheckPowerMode, ata.sim->Commands()[1].Opcode());
        EXPECT_EQ("VEXEL VXS2 960GB", ata.drive.GetStringAttribute(DevAttr::ModelNumber));
    }
    // Behind a CSMI interface no read is sent at all.
    {
        AtaDrive ata;
        // The mark has to be on the drive before identification begins, since it decides whether
        // the first command is sent.
        ata.Set(Attribute(DevAttr::CSMI, true));
        EXPECT_EQ(1, ata.Identify(Pages::SataSsd()));
        // The single command also shows that skipping the read does not lead to the power query,
        // which follows only a read that was sent and refused.
        ASSERT_EQ(1u, ata.sim->CommandCount());
        EXPECT_EQ(kIdentifyDevice, ata.sim->Last().Opcode());
    }
}

// A failed identify gives 0 and decodes nothing, but the steps around it still run: the starting
// sector size, product detection and the microcode mark. The three replies differ in where the
// failure arises and have to end the same way.
TEST(DeviceIdentificationAta, FailedIdentifyWritesNoIdentifyAttributes)
{
    struct Case
    {
        const char* name;
        SimAtaReply reply;
    };
    const std::vector<Case> cases = {
        {"drive aborts IDENTIFY DEVICE", SimAtaReply::Abort()},
        {"the ioctl fails", SimAtaReply::Fail(-5)},
        {"no device at the node", SimAtaReply::Fail(4)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        AtaDrive ata;
        // What discovery wrote is all product detection has to go on.
        ata.Set(Attribute(DevAttr::ModelNumber, "VEXEL VXS2 960GB"));
        // The reply is bound to the IDENTIFY DEVICE opcode, so the read before it still succeeds
        // and the failure lies in the identify alone. The page handed over on the next line is
        // never delivered.
        ata.sim->AddReply(SimAtaMatch{kIdentifyDevice}, c.reply);
        EXPECT_EQ(0, ata.Identify(Pages::SataSsd()));
        // These would exist if even part of a page had been decoded. ModelNumber is left out
        // because discovery's value is supposed to remain.
        for (const Attribute* key : {&DevAttr::SerialNumber, &DevAttr::Firmware, &DevAttr::MaximumLBA, &DevAttr::WWID,
                                     &DevAttr::TrimSupported, &DevAttr::SataNegotiatedSpeed})
            EXPECT_FALSE(Has(ata.drive, *key)) << key->GetName();
        EXPECT_EQ("VEXEL VXS2 960GB", ata.drive.GetStringAttribute(DevAttr::ModelNumber));
        // This is the value that identification starts from, not one decoded from the drive.
        EXPECT_EQ(512, ata.drive.GetInt32Attribute(DevAttr::SectorSize));
        EXPECT_TRUE(ata.drive.GetBoolAttribute(DevAttr::Vexel));
        EXPECT_TRUE(ata.drive.GetBoolAttribute(DevAttr::DownloadMicrocodePossible));
    }
}

// In IDE mode the mark is left out altogether instead of being stored as false, so code that reads
// it has to cope with its absence. The identify itself succeeds here, so the controller mode is
// the only cause.
TEST(DeviceIdentificationAta, ControllerInIdeModeGetsNoDownloadMicrocodeMark)
{
    AtaDrive ata;
    ata.Set(Attribute(DevAttr::ControllerIDEMode, true));
    ASSERT_EQ(1, ata.Identify(Pages::SataSsd()));
    EXPECT_FALSE(Has(ata.drive, DevAttr::DownloadMicrocodePossible));
}

TEST(DeviceIdentificationAta, SmartPassThroughSetSendsNothing)
{
    Drive drive;
    auto* sim = new SimAtaDrive("/dev/sg3");
    drive.SetCommandPath(sim);
    drive.AddCommandSet(new NamedCommandSet(CSType::SMARTPT, drive.GetAttributes(), sim));
    // The simulator could answer with a full page, so the missing serial number below shows that
    // nothing was asked, not that the drive had nothing to say.
    sim->SetIdentify(Pages::SataSsd().Bytes());

    RecordedLog log;
    EXPECT_EQ(0, DeviceIdentification::IdentifyDevice(&drive));
    EXPECT_EQ(0u, sim->CommandCount());
    // The ATA identification was entered and found nothing it could send. Without this check a
    // result of 0 could also come from another branch.
    EXPECT_EQ(1, log.Count("DeviceIdentification_ATA::Identify"));
    EXPECT_FALSE(Has(drive, DevAttr::SerialNumber));
    // The closing steps do not depend on a page having been read: the microcode mark is still set.
    EXPECT_TRUE(drive.GetBoolAttribute(DevAttr::DownloadMicrocodePossible));
    EXPECT_FALSE(drive.GetBoolAttribute(DevAttr::DigitalFenceSupported));
}

// A set filed under "ATA" that cannot build ATA commands is treated as no set at all.
TEST(DeviceIdentificationAta, SetOfAnotherClassUnderTheAtaNameIsNotUsed)
{
    Drive drive;
    auto* sim = new SimAtaDrive("/dev/sg4");
    drive.SetCommandPath(sim);
    // Filed under the name that selects the ATA branch, but of a class that builds no commands.
    // The name alone must not be enough to treat it as a CommandSet_ATA.
    drive.AddCommandSet(new NamedCommandSet(CSType::ATA, drive.GetAttributes(), sim));
    EXPECT_EQ(0, DeviceIdentification::IdentifyDevice(&drive));
    // Not even the wake-up read is sent, so the class of the set is settled before the first
    // command.
    EXPECT_EQ(0u, sim->CommandCount());
}

// The reply length is up to the device. Words that did not arrive read as zero, bytes past the
// page are ignored, and extreme values have to end in defined attributes. Identification still
// returns 1 in these cases, because the command itself succeeded.
TEST(DeviceIdentificationAta, ShortZeroAndAllOnesRepliesStayInsideThePage)
{
    struct Case
    {
        const char* name;
        std::vector<uint8_t> reply;
        std::vector<Expected> expected;
        // Attributes that must not be written at all, as opposed to written with an empty or zero
        // value.
        std::vector<const Attribute*> absent;
    };
    using T = AttributeType;
    std::vector<uint8_t> shortReply = Pages::SataSsd().Bytes();
    shortReply.resize(100); // words 0-49: texts, no capacity
    std::vector<uint8_t> longReply = Pages::SataSsd().Bytes();
    // The filler differs from zero, so decoding from beyond the first 512 bytes would change the
    // results.
    longReply.resize(4096, 0xEE);
    // With all ones, the text bytes lie above 'z', become blanks and trim to nothing. Words 60-61
    // hold FFFFFFFFh, which is not the 0FFFFFFFh that switches to the 48-bit count, so the last
    // address is 4294967295 - 1. Word 106 has bits 15:14 at 11, so the sector size stays 512, and
    // the speed value is 7, so no speed is written. In the short reply the missing capacity words
    // count as zero and give -1.
    const std::vector<Case> cases = {
        {"all zeros",
         std::vector<uint8_t>(512, 0x00),
         {{&DevAttr::SerialNumber, T::String, ""},
          {&DevAttr::ModelNumber, T::String, ""},
          {&DevAttr::MaximumLBA, T::SInt64, "-1"},
          {&DevAttr::SectorSize, T::SInt32, "512"},
          {&DevAttr::HDD, T::Boolean, "True"},
          {&DevAttr::WWID, T::UInt64, "0"}},
         {&DevAttr::SataNegotiatedSpeed, &DevAttr::SataGen1}},
        {"all ones",
         std::vector<uint8_t>(512, 0xFF),
         {{&DevAttr::SerialNumber, T::String, ""},
          {&DevAttr::ModelNumber, T::String, ""},
          {&DevAttr::ErrorString, T::String, ""},
          {&DevAttr::MaximumLBA, T::SInt64, "4294967294"},
          {&DevAttr::SectorSize, T::SInt32, "512"},
          {&DevAttr::WWID, T::UInt64, "18446744073709551615"},
          {&DevAttr::TrimSize, T::UInt16, "65535"}},
         {&DevAttr::SataNegotiatedSpeed}},
        {"short reply",
         shortReply,
         {{&DevAttr::ModelNumber, T::String, "VEXEL VXS2 960GB"},
          {&DevAttr::MaximumLBA, T::SInt64, "-1"},
          {&DevAttr::TrimSupported, T::Boolean, "False"}},
         {&DevAttr::SataNegotiatedSpeed}},
        {"reply longer than 512 bytes",
         longReply,
         {{&DevAttr::MaximumLBA, T::SInt64, std::to_string(Pages::SataSsdSectors - 1)},
          {&DevAttr::SataNegotiatedSpeed, T::String, "6.0 Gbs"}},
         {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        AtaDrive ata;
        // Sets the raw bytes directly, because AtaDrive::Identify takes a page object and these
        // replies are not of page length.
        ata.sim->SetIdentify(c.reply);
        ASSERT_EQ(1, DeviceIdentification::IdentifyDevice(&ata.drive));
        IdentificationTest::ExpectAttributes(ata.drive, c.expected);
        for (const Attribute* key : c.absent)
            EXPECT_FALSE(Has(ata.drive, *key)) << key->GetName();
    }
}

// IDENTIFY DEVICE is 512 bytes whatever the logical sector size, also on a re-identification
// that finds SectorSize at 4096 from the last run.
TEST(DeviceIdentificationAta, IdentifyIsReadAs512BytesOnA4KnDrive)
{
    AtaDrive ata;
    ata.sim->SetLogicalSectorSize(4096);
    // Word 106 at 5000h with 2048 words in 117-118 describes 4096-byte logical sectors, in
    // agreement with the simulator's setting above.
    const AtaIdentifyPage page = Pages::SataSsd().Word(106, 0x5000).Dword(117, 2048);
    ASSERT_EQ(1, ata.Identify(page));
    EXPECT_EQ(4096, ata.drive.GetInt32Attribute(DevAttr::SectorSize));

    // Drops the first run's commands, so the checks below see only the run that started with
    // SectorSize already at 4096.
    ata.sim->ClearCommands();
    ASSERT_EQ(1, ata.Identify(page));
    const std::vector<QuillonTest::SimCommand> identifies = ata.sim->CommandsWithOpcode(kIdentifyDevice);
    ASSERT_EQ(1u, identifies.size());
    // A transfer length computed from SectorSize would be 4096 here. Buffer, expected length and
    // sector count must all describe a single 512-byte block.
    EXPECT_EQ(512u, identifies[0].dataLength);
    EXPECT_EQ(512u, identifies[0].expectedLength);
    EXPECT_EQ(1, identifies[0].Current().Count);
    // A run starts again from 512, so this 4096 has been decoded anew and is not left over from
    // the first run.
    EXPECT_EQ(4096, ata.drive.GetInt32Attribute(DevAttr::SectorSize));
    EXPECT_EQ(std::to_string(Pages::SataSsdSectors - 1), IdentificationTest::ValueText(ata.drive, DevAttr::MaximumLBA));
}

// Speed and generation marks are written only when the page reports them, and nothing removes them
// otherwise. After a second run they can therefore describe the earlier one, which differs from
// flags such as TrimSupported that are also written as false.
TEST(DeviceIdentificationAta, ConditionalAttributesKeepTheirEarlierValue)
{
    AtaDrive ata;
    ASSERT_EQ(1, ata.Identify(Pages::SataSsd()));
    ASSERT_EQ("6.0 Gbs", ata.drive.GetStringAttribute(DevAttr::SataNegotiatedSpeed));
    // Zero in word 77 reports no speed and zero in word 76 no generation, so this run has nothing
    // to write for either.
    ASSERT_EQ(1, ata.Identify(Pages::SataSsd().Word(77, 0).Word(76, 0)));
    EXPECT_EQ("6.0 Gbs", ata.drive.GetStringAttribute(DevAttr::SataNegotiatedSpeed));
    EXPECT_TRUE(ata.drive.GetBoolAttribute(DevAttr::SataGen3));
}

// Through the real SAT path on the fake kernel, which (like Linux) copies only what the drive
// sent: a short IDENTIFY reply must not be read together with what READ DMA left behind.
TEST(DeviceIdentificationAta, ShortReplyAfterTheWakeUpReadIsNotMixedWithSectorData)
{
    QuillonTest::FakeKernel kernel;
    // While this object lives, OsInterface calls go to the fake kernel. It is declared after the
    // kernel and so ends before it.
    OsInterface::Scope scope(kernel);
    std::vector<uint8_t> identify = Pages::SataSsd().Bytes();
    // The responder below captures this by reference, so changing it alters the next reply without
    // building a new device. It and the page have to outlive the responder.
    bool shortReply = false;
    QuillonTest::FakeSatDevice sat(
        QuillonTest::FakeSatDevice::Kernel::Sat,
        [&](const QuillonTest::FakeSatDevice::AtaCommand& command)
        {
            // The letter 'A' passes the text filter, so sector data left in a shared buffer would
            // appear as a serial number of A's instead of being blanked away.
            if (command.current.Command == kReadDma)
                return QuillonTest::FakeSatDevice::Completed(std::vector<uint8_t>(512, 'A'));
            // Twenty bytes are words 0-9, which end just before the serial number at word 10. None
            // of the text fields arrives, so anything but an empty text must come from older data.
            if (command.current.Command == kIdentifyDevice)
                return QuillonTest::FakeSatDevice::Completed(
                    shortReply ? std::vector<uint8_t>(identify.begin(), identify.begin() + 20) : identify);
            return QuillonTest::FakeSatDevice::Aborted();
        });
    kernel.AddScsiNode("/dev/sg0", sat.Responder());

    // The whole page comes first and proves that the path and the device work. Without it, empty
    // texts in the short run could also mean that nothing was read.
    for (bool isShort : {false, true})
    {
        SCOPED_TRACE(isShort ? "short" : "whole page");
        shortReply = isShort;
        Drive drive;
        auto* path = new CommandPath_ATA_SCSI("/dev/sg0");
        drive.SetCommandPath(path);
        drive.AddCommandSet(new CommandSet_ATA(drive.GetAttributes(), path));
        // The short reply still counts as success, so the texts are what tells a clean decode from
        // a mixed one.
        ASSERT_EQ(1, DeviceIdentification::IdentifyDevice(&drive));
        if (isShort)
        {
            EXPECT_EQ("", drive.GetStringAttribute(DevAttr::SerialNumber));
            EXPECT_EQ("", drive.GetStringAttribute(DevAttr::ModelNumber));
        }
        else
        {
            EXPECT_EQ("VX24180019A7960C", drive.GetStringAttribute(DevAttr::SerialNumber));
            EXPECT_EQ("VEXEL VXS2 960GB", drive.GetStringAttribute(DevAttr::ModelNumber));
            EXPECT_EQ("6.0 Gbs", drive.GetStringAttribute(DevAttr::SataNegotiatedSpeed));
        }
    }
}
