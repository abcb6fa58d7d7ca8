/*
 * Runs drive identification against a simulated SCSI device and checks which attributes it writes
 * and which commands it sends. A test first sets the simulator's replies, then calls Identify,
 * then reads the drive's attributes and the recorded commands; replies set after Identify would
 * come too late. INQUIRY supplies the texts, READ CAPACITY the size, and the Unit Serial Number
 * page fills in for a blank serial number. Table-driven tests build a new ScsiDrive per row, so
 * attributes and recorded commands don't carry over.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "IdentificationTestSupport.h"
#include "devicemanagement/DevAttr.h"
#include "devicemanagement/DeviceIdentification.h"
#include "devicemanagement/Drive.h"
#include "devicemanagement/commands/CSType.h"
#include "devicemanagement/commands/CommandSet_SCSI.h"
#include "tests/support/IdentifyPages.h"
#include "tests/support/SimScsiDrive.h"

using namespace DeviceManagement;
using IdentificationTest::Expected;
using IdentificationTest::Has;
using IdentificationTest::RecordedLog;
using QuillonTest::ByteImage;
using QuillonTest::SimScsiDrive;
using QuillonTest::SimScsiMatch;
using QuillonTest::SimScsiReply;
namespace Pages = QuillonTest::IdentifyPages;

namespace
{

constexpr uint8_t kInquiry = 0x12;
constexpr uint8_t kReadCapacity10 = 0x25;
constexpr uint8_t kServiceActionIn16 = 0x9E;
// A service action, not an opcode: it travels in the low five bits of byte 1 of a 0x9E command, so
// both values are needed to recognise READ CAPACITY (16).
constexpr uint8_t kReadCapacity16 = 0x10;

// A SAS drive on a simulated SCSI generic path with its "SCSI" command set.
class ScsiDrive
{
public:
    ScsiDrive() : sim(new SimScsiDrive("/dev/sg5"))
    {
        drive.SetCommandPath(sim);
        drive.AddCommandSet(new CommandSet_SCSI(drive.GetAttributes(), sim));
        // These replies are defaults. A test that calls SetInquiry or SetCapacity again before
        // Identify replaces them and leaves the rest of the drive as it is.
        sim->SetInquiry(Pages::ScsiInquiry("VEXEL", "VX-SAS3200", "0121", "S4Y0A123"));
        // The first argument is the address of the last block, not the number of blocks:
        // (3750748847 + 1) * 512 = 1920383410176 bytes.
        sim->SetCapacity(3750748847ull, 512); // 1.92 TB
    }
    // Gives 0 when the INQUIRY is refused, but still 1 when just the capacity commands fail.
    int32_t Identify() { return DeviceIdentification::IdentifyDevice(&drive); }
    std::string Text(const Attribute& key) const { return drive.GetStringAttribute(key); }
    // Turns numbers into text too and gives "(absent)" for a missing attribute, so a value that
    // was not written can be told from a written one.
    std::string Value(const Attribute& key) const { return IdentificationTest::ValueText(drive, key); }

    Drive drive;
    SimScsiDrive* sim; // owned by the drive
};

} // namespace

TEST(DeviceIdentificationScsi, RealisticSasDrive)
{
    ScsiDrive scsi;
    ASSERT_EQ(1, scsi.Identify());
    using T = AttributeType;
    IdentificationTest::ExpectAttributes(scsi.drive, {
                                                         {&DevAttr::MaximumLBA, T::SInt64, "3750748847"},
                                                         {&DevAttr::SectorSize, T::SInt64, "512"},
                                                         {&DevAttr::ModelNumber, T::String, "VX-SAS3200"},
                                                         {&DevAttr::Firmware, T::String, "0121"},
                                                         {&DevAttr::SerialNumber, T::String, "S4Y0A123"},
                                                         {&DevAttr::Vendor, T::String, "VEXEL"},
                                                         {&DevAttr::RAIDMember, T::Boolean, "False"},
                                                     });
    // Standard INQUIRY (EVPD 0, page 0, 255 bytes), then READ CAPACITY (10); nothing else.
    ASSERT_EQ(2u, scsi.sim->CommandCount());
    const auto& inquiry = scsi.sim->Commands()[0];
    EXPECT_EQ(kInquiry, inquiry.Opcode());
    EXPECT_EQ(0, inquiry.Byte(1));
    EXPECT_EQ(0, inquiry.Byte(2));
    EXPECT_EQ(255, inquiry.Byte(4));
    EXPECT_EQ(kReadCapacity10, scsi.sim->Commands()[1].Opcode());
}

// The 10-byte reply has 32 bits for the last address, and all ones there means that the 16-byte
// form must be asked. The rows sit on both sides of that limit.
TEST(DeviceIdentificationScsi, CapacityFromReadCapacity)
{
    struct Case
    {
        const char* name;
        uint64_t lastLba;
        uint32_t blockLength;
        const char* maximumLba;
        const char* sectorSize;
        // True where READ CAPACITY (16) must be sent, exactly once; false where it must not be
        // sent at all.
        bool wideRead;
    };
    // FFFFFFFEh is 4294967294 and still fits the short form. FFFFFFFFh is a real address here,
    // (4294967295 + 1) * 512 = 2 TiB, but looks the same as the marker, so it needs the second
    // read. 1000000000h is 68719476736 and its low 32 bits are zero, so cutting it to 32 bits
    // would show up as 0.
    const std::vector<Case> cases = {
        {"4096-byte blocks", 937684565, 4096, "937684565", "4096", false},
        {"one block short of the 10-byte limit", 0xFFFFFFFEull, 512, "4294967294", "512", false},
        // The 10-byte form answers FFFFFFFFh for these; the 16-byte form has the size.
        {"exactly 2 TiB", 0xFFFFFFFFull, 512, "4294967295", "512", true},
        {"15.36 TB", 30001856511ull, 512, "30001856511", "512", true},
        {"large drive with 4096-byte blocks", 0x1000000000ull, 4096, "68719476736", "4096", true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ScsiDrive scsi;
        scsi.sim->SetCapacity(c.lastLba, c.blockLength);
        ASSERT_EQ(1, scsi.Identify());
        EXPECT_EQ(c.maximumLba, scsi.Value(DevAttr::MaximumLBA));
        EXPECT_EQ(c.sectorSize, scsi.Value(DevAttr::SectorSize));
        const auto wide = scsi.sim->CommandsWithOpcode(kServiceActionIn16);
        // Stops before wide[0] is touched if the command was not sent.
        ASSERT_EQ(c.wideRead ? 1u : 0u, wide.size());
        if (c.wideRead)
        {
            // The mask drops the upper three bits of byte 1, which are not part of the service
            // action.
            EXPECT_EQ(kReadCapacity16, wide[0].Byte(1) & 0x1F);
            // Byte 13 is the low byte of the allocation length; 32 bytes is the full READ CAPACITY
            // (16) reply.
            EXPECT_EQ(32, wide[0].Byte(13));
        }
    }
}

// A capacity problem must not fail the identification: Identify still gives 1 and the INQUIRY
// texts stay.
TEST(DeviceIdentificationScsi, CapacityReplyProblems)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<SimScsiMatch, SimScsiReply>> replies;
        const char* maximumLba;
        const char* sectorSize;
    };
    const SimScsiMatch rc10{kReadCapacity10};
    const SimScsiMatch rc16{kServiceActionIn16, -1, kReadCapacity16};
    // In the last row the short reply asks for the long one, whose 64-bit address of all ones
    // reads as -1 in the signed attribute. The block length FFFFFFFFh stays positive, 4294967295.
    const std::vector<Case> cases = {
        // Earlier values stay: no MaximumLBA yet, SectorSize from the identification base.
        {"READ CAPACITY (10) fails", {{rc10, SimScsiReply::CheckCondition(0x02, 0x3A, 0x00)}}, "(absent)", "512"},
        {"the ioctl fails", {{rc10, SimScsiReply::Fail(-5)}}, "(absent)", "512"},
        {"a reply without data", {{rc10, SimScsiReply::Good({})}}, "(absent)", "512"},
        {"READ CAPACITY (16) refused: the 10-byte answer stands",
         {{rc10, SimScsiReply::Good(Pages::ReadCapacity10(0xFFFFFFFF, 512))},
          {rc16, SimScsiReply::CheckCondition(0x05, 0x20, 0x00)}},
         "4294967295",
         "512"},
        {"READ CAPACITY (16) without data: the 10-byte answer stands",
         {{rc10, SimScsiReply::Good(Pages::ReadCapacity10(0xFFFFFFFF, 512))}, {rc16, SimScsiReply::Good({})}},
         "4294967295",
         "512"},
        {"all ones", {{rc10, SimScsiReply::Good(ByteImage(8, 0xFF))}, {rc16, SimScsiReply::Good(ByteImage(32, 0xFF))}},
         "-1", "4294967295"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ScsiDrive scsi;
        // These replies take the place of the default 1.92 TB answers; if one did not match,
        // 3750748847 would appear instead of the expected value.
        for (const auto& [match, reply] : c.replies)
            scsi.sim->AddReply(match, reply);
        ASSERT_EQ(1, scsi.Identify());
        EXPECT_EQ(c.maximumLba, scsi.Value(DevAttr::MaximumLBA));
        EXPECT_EQ(c.sectorSize, scsi.Value(DevAttr::SectorSize));
        EXPECT_EQ("VX-SAS3200", scsi.Text(DevAttr::ModelNumber));
    }
}

// Drives that leave bytes 36-43 blank report their serial number in the Unit Serial Number page.
TEST(DeviceIdentificationScsi, SerialNumberFromTheUnitSerialNumberPage)
{
    struct Case
    {
        const char* name;
        // Empty means a blank field, which is what makes identification go on to the page.
        std::string bytes36to43;
        bool hasPage;
        ByteImage page;
        std::string serial;
        // Number of INQUIRY commands with the EVPD bit set. It is 1 even when the drive has no
        // such page, since that shows only on asking.
        size_t pageReads;
    };
    // Byte(1, 0x83) changes the page code inside the reply, and the text is then ignored. Be(2,
    // 0xFFFF, 2) claims 65535 bytes, yet just the eight that arrived are used. Control characters
    // are dropped from the middle as well as the ends: ZAD0, tab, K1 becomes ZAD0K1.
    const std::vector<Case> cases = {
        {"INQUIRY carries it", "S4Y0A123", true, Pages::ScsiUnitSerialNumber("OTHER"), "S4Y0A123", 0},
        {"blank INQUIRY field", "", true, Pages::ScsiUnitSerialNumber("  ZAD0K1LM0000C1234567"), "ZAD0K1LM0000C1234567",
         1},
        {"drive without the page", "", false, ByteImage(), "", 1},
        {"a page of another code", "", true, Pages::ScsiUnitSerialNumber("ZAD0K1LM").Byte(1, 0x83), "", 1},
        {"page length past the transfer", "", true, Pages::ScsiUnitSerialNumber("ZAD0K1LM").Be(2, 0xFFFF, 2),
         "ZAD0K1LM", 1},
        {"control characters in the page", "", true, Pages::ScsiUnitSerialNumber("\x01ZAD0\tK1\x7F"), "ZAD0K1", 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ScsiDrive scsi;
        scsi.sim->SetInquiry(Pages::ScsiInquiry("VEXEL", "VX-SAS3200", "0121", c.bytes36to43));
        // The page is stored under 0x80 even when its own byte 1 says 0x83, so the mismatch
        // reaches the identification code.
        if (c.hasPage)
            scsi.sim->SetVpdPage(0x80, c.page);
        ASSERT_EQ(1, scsi.Identify());
        EXPECT_EQ(c.serial, scsi.Text(DevAttr::SerialNumber));
        size_t pageReads = 0;
        // Standard INQUIRY and page reads share one opcode; bit 0 of byte 1 tells them apart.
        for (const auto& command : scsi.sim->CommandsWithOpcode(kInquiry))
            if ((command.Byte(1) & 1) != 0)
            {
                ++pageReads;
                EXPECT_EQ(0x80, command.Byte(2));
            }
        EXPECT_EQ(c.pageReads, pageReads);
    }
}

// Outer blanks and control characters go, while inner blanks and signs such as %s stay as plain
// text. A field of blanks becomes an empty string.
TEST(DeviceIdentificationScsi, InquiryTextsAreTrimmedNotInterpreted)
{
    ScsiDrive scsi;
    scsi.sim->SetInquiry(Pages::ScsiInquiry(" VX\x01 ", "\tVX-SAS %s%n\x7F", "    ", "S4Y0 ; ls"));
    ASSERT_EQ(1, scsi.Identify());
    EXPECT_EQ("VX", scsi.Text(DevAttr::Vendor));
    EXPECT_EQ("VX-SAS %s%n", scsi.Text(DevAttr::ModelNumber));
    EXPECT_EQ("", scsi.Text(DevAttr::Firmware));
    EXPECT_EQ("S4Y0 ; l", scsi.Text(DevAttr::SerialNumber)); // 8 bytes, taken as they are
}

TEST(DeviceIdentificationScsi, InquiryRepliesThatAreShortZeroOrAllOnes)
{
    struct Case
    {
        const char* name;
        ByteImage inquiry;
        std::vector<Expected> expected;
    };
    using T = AttributeType;
    // Vendor is in bytes 8-15, model in 16-31, firmware in 32-35 and serial number from 36. So 36
    // bytes end just before the serial number, and 20 bytes leave four characters of the model,
    // "VX-S".
    const std::vector<Case> cases = {
        {"36 bytes (SCSI-2)", Pages::ScsiInquiry().Resize(36),
         {{&DevAttr::ModelNumber, T::String, "VX-SAS3200"}, {&DevAttr::SerialNumber, T::String, ""}}},
        {"20 bytes", Pages::ScsiInquiry().Resize(20),
         {{&DevAttr::ModelNumber, T::String, "VX-S"}, {&DevAttr::Firmware, T::String, ""}}},
        {"all zeros", ByteImage(96), {{&DevAttr::Vendor, T::String, ""}, {&DevAttr::ModelNumber, T::String, ""}}},
        {"all ones", ByteImage(96, 0xFF), {{&DevAttr::Vendor, T::String, ""}, {&DevAttr::SerialNumber, T::String, ""}}},
        {"longer than asked", ByteImage(512, 'Z'), {{&DevAttr::Vendor, T::String, "ZZZZZZZZ"}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ScsiDrive scsi;
        scsi.sim->SetInquiry(c.inquiry);
        ASSERT_EQ(1, scsi.Identify());
        IdentificationTest::ExpectAttributes(scsi.drive, c.expected);
    }
}

TEST(DeviceIdentificationScsi, FailedInquiryWritesNothing)
{
    ScsiDrive scsi;
    // Stands for a value present before identification, which is why ModelNumber is missing from
    // the absence check below.
    scsi.drive.GetAttributes()->Add(new Attribute(DevAttr::ModelNumber, "VEXEL VX-SAS3200"));
    scsi.sim->AddReply(SimScsiMatch{kInquiry}, SimScsiReply::CheckCondition(0x05, 0x24, 0x00));
    RecordedLog log;
    EXPECT_EQ(0, scsi.Identify());
    // After the refused INQUIRY neither the capacity nor the serial number page is asked for.
    EXPECT_EQ(1u, scsi.sim->CommandCount());
    EXPECT_EQ(1, log.Count("DeviceIdentification_SCSI::Identify"));
    for (const Attribute* key : {&DevAttr::MaximumLBA, &DevAttr::Firmware, &DevAttr::SerialNumber, &DevAttr::Vendor})
        EXPECT_FALSE(Has(scsi.drive, *key)) << key->GetName();
    // Product detection still ran on what discovery wrote.
    EXPECT_TRUE(scsi.drive.GetBoolAttribute(DevAttr::Vexel));
}
