/*
 * Checks how Identify Controller and Identify Namespace data become attributes, and how the
 * namespace to ask about is chosen. Identify Controller goes first and its failure ends the
 * protocol's part with 0; a failed Identify Namespace only leaves the namespace attributes out.
 * NvmeDrive uses one simulated path for everything, while AdapterDrive separates the drive's own
 * node, which is asked for its namespace, from the controller that receives the admin commands.
 * Tests with AdapterDrive install a fake kernel first, because the node's path works through
 * OsInterface. Offsets given to the page builders are byte offsets.
 */
#include <fcntl.h>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "IdentificationTestSupport.h"
#include "devicemanagement/DevAttr.h"
#include "devicemanagement/DeviceIdentification.h"
#include "devicemanagement/DeviceIdentification_NVME.h"
#include "devicemanagement/Drive.h"
#include "devicemanagement/commands/CSType.h"
#include "devicemanagement/commands/CommandPath_NVME.h"
#include "devicemanagement/commands/CommandSet_NVME.h"
#include "devicemanagement/commands/OsInterface.h"
#include "tests/support/FakeKernel.h"
#include "tests/support/IdentifyPages.h"
#include "tests/support/SimNvmeDrive.h"

using namespace DeviceManagement;
using IdentificationTest::Expected;
using IdentificationTest::Has;
using IdentificationTest::NamedCommandSet;
using IdentificationTest::RecordedLog;
using QuillonTest::ByteImage;
using QuillonTest::SimNvmeDrive;
using QuillonTest::SimNvmeMatch;
using QuillonTest::SimNvmeReply;
namespace Pages = QuillonTest::IdentifyPages;

namespace
{

// One opcode covers several queries, told apart by the low byte of cdw10: 0 asks for a namespace,
// 1 for the controller and 2 for the list of active namespaces.
constexpr uint8_t kIdentify = 0x06;

// A namespace drive whose own command path is the simulated controller (one node answers
// everything, as for a drive found on its namespace node).
class NvmeDrive
{
public:
    // The default node name ends in n1, and the namespace page is filed under 1 to match. A test
    // with another node name has to supply the page for that namespace itself.
    explicit NvmeDrive(const std::string& node = "/dev/nvme0n1") : sim(new SimNvmeDrive(node))
    {
        drive.SetCommandPath(sim);
        drive.AddCommandSet(new CommandSet_NVME(drive.GetAttributes(), sim));
        // These pages are defaults. A test can replace either one up to the call of Identify.
        sim->SetIdentifyController(Pages::NvmeController());
        sim->SetIdentifyNamespace(1, Pages::NvmeNamespace());
    }
    int32_t Identify() { return DeviceIdentification::IdentifyDevice(&drive); }
    // The namespace identifier of every Identify Namespace sent.
    std::vector<uint32_t> NamespaceIdentifies() const
    {
        std::vector<uint32_t> ids;
        // The opcode alone would also count Identify Controller and the active list, so only
        // commands with a zero low byte in cdw10 are kept. The order of sending is preserved,
        // which lets a test compare the whole list.
        for (const auto& command : sim->CommandsWithOpcode(kIdentify))
            if ((command.Nvme().cdw10 & 0xFF) == 0)
                ids.push_back(command.Nvme().nsid);
        return ids;
    }

    Drive drive;
    SimNvmeDrive* sim; // owned by the drive
};

// A drive as an NVMe adapter leaves it: its own command path on a node of the fake kernel, its
// "NVME" set bound to the controller (here the simulated controller, owned by the test).
class AdapterDrive
{
public:
    explicit AdapterDrive(const std::string& node) : controller("/dev/nvme0")
    {
        drive.GetAttributes()->Add(new Attribute(DevAttr::DevicePath, node));
        // This path leads to the drive's own node and can be asked which namespace it is. The
        // command set below is bound to the controller instead, so admin commands never show up on
        // this node.
        drive.SetCommandPath(new CommandPath_NVME(node));
        drive.AddCommandSet(new CommandSet_NVME(drive.GetAttributes(), &controller));
        // No namespace page is set here. A test supplies one only for the namespace it expects to
        // be identified.
        controller.SetIdentifyController(Pages::NvmeController());
    }
    // Reads the controller's record, since that is where the command set sends its commands.
    std::vector<uint32_t> NamespaceIdentifies() const
    {
        std::vector<uint32_t> ids;
        for (const auto& command : controller.CommandsWithOpcode(kIdentify))
            if ((command.Nvme().cdw10 & 0xFF) == 0)
                ids.push_back(command.Nvme().nsid);
        return ids;
    }

    // Declared before the drive so that it is destroyed after it: the drive's command set holds a
    // pointer to this object, which the drive does not own.
    SimNvmeDrive controller;
    Drive drive;
};

} // namespace

TEST(DeviceIdentificationNvme, RealisticControllerAndNamespace)
{
    NvmeDrive nvme;
    nvme.drive.GetAttributes()->Add(new Attribute(DevAttr::Firmware, true)); // discovery's placeholders
    nvme.drive.GetAttributes()->Add(new Attribute(DevAttr::ModelNumber, true));
    // Discovery left booleans under Firmware and ModelNumber. The string types expected below show
    // that they are replaced, not merely kept because an attribute of that name already exists.
    // NumLBAFormats and NumErrorLogPageEntries keep the raw fields, which count from zero: 1
    // stands for two formats.
    ASSERT_EQ(1, nvme.Identify());

    using T = AttributeType;
    IdentificationTest::ExpectAttributes(nvme.drive, {
                                                         {&DevAttr::NamespaceId, T::UInt32, "1"},
                                                         {&DevAttr::MaximumLBA, T::UInt64, "7814037167"},
                                                         {&DevAttr::EndToEndDataProtCapabilities, T::SInt32, "0"},
                                                         {&DevAttr::NumLBAFormats, T::SInt32, "1"},
                                                         {&DevAttr::ProtectionInformation, T::SInt32, "0"},
                                                         {&DevAttr::ProtectionInformationLocation, T::SInt32, "0"},
                                                         {&DevAttr::MetadataSetting, T::SInt32, "0"},
                                                         {&DevAttr::LBAFormat, T::UInt16, "0"},
                                                         {&DevAttr::SectorSize, T::SInt32, "512"},
                                                         {&DevAttr::ModelNumber, T::String, "VEXEL VXN4 4TB"},
                                                         {&DevAttr::Firmware, T::String, "VN100131"},
                                                         {&DevAttr::SerialNumber, T::String, "VN2406000412"},
                                                         {&DevAttr::NVME_1_2_Supported, T::Boolean, "True"},
                                                         {&DevAttr::NVME_1_0_Supported, T::Boolean, "False"},
                                                         {&DevAttr::ErrorString, T::String, ""},
                                                         {&DevAttr::Bootloader, T::String, "VB1B0181"},
                                                         {&DevAttr::NumErrorLogPageEntries, T::UInt16, "63"},
                                                         {&DevAttr::PCILinkGenSpeed, T::UInt16, "3"},
                                                         {&DevAttr::PCILinkWidth, T::UInt16, "4"},
                                                         {&DevAttr::TCGSupported, T::Boolean, "True"},
                                                         {&DevAttr::TrimSupported, T::Boolean, "True"},
                                                         {&DevAttr::RAIDMember, T::Boolean, "False"},
                                                         {&DevAttr::Vexel, T::Boolean, "True"},
                                                     });

    // Identify Controller, then Identify Namespace 1, nothing else.
    const auto identifies = nvme.sim->CommandsWithOpcode(kIdentify);
    // The count also shows that the active namespace list was not requested, as the node name
    // already gave the namespace.
    ASSERT_EQ(2u, identifies.size());
    EXPECT_EQ(1u, identifies[0].Nvme().cdw10);
    EXPECT_EQ(0u, identifies[0].Nvme().nsid);
    EXPECT_EQ(0u, identifies[1].Nvme().cdw10);
    EXPECT_EQ(1u, identifies[1].Nvme().nsid);
    EXPECT_EQ(4096u, identifies[1].dataLength);
}

// Every controller from 1.2 on has what the 1.2 flag stands for.
TEST(DeviceIdentificationNvme, VersionFlagsMeanOneTwoOrLater)
{
    // The version word holds the major number in its upper 16 bits and the minor number in bits
    // 15:8, so 00010200h is 1.2. 00020000h has minor number 0 and must still count as later, which
    // a test of the minor number alone would get wrong.
    struct Case
    {
        uint32_t version;
        bool atLeast12;
    };
    const std::vector<Case> cases = {
        {0x00000000, false}, // 1.0 controllers report no version
        {0x00010000, false}, {0x00010100, false}, {0x00010200, true}, {0x00010201, true},
        {0x00010300, true},  {0x00010400, true},  {0x00020000, true}, {0x00020100, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.version);
        NvmeDrive nvme;
        nvme.sim->SetIdentifyController(Pages::NvmeController("M", "S", "F", c.version));
        ASSERT_EQ(1, nvme.Identify());
        EXPECT_EQ(c.atLeast12, nvme.drive.GetBoolAttribute(DevAttr::NVME_1_2_Supported));
        // The two flags are always opposites here, so NVME_1_0_Supported stands for anything
        // before 1.2, 1.1 included.
        EXPECT_EQ(!c.atLeast12, nvme.drive.GetBoolAttribute(DevAttr::NVME_1_0_Supported));
        // A newer controller must have this flag stored as false, not left out.
        ASSERT_TRUE(Has(nvme.drive, DevAttr::NVME_1_0_Supported));
    }
}

// Trim is ONCS bit 2 (Dataset Management) alone; bit 1 beside it is Write Uncorrectable.
TEST(DeviceIdentificationNvme, TrimSupportIsTheDatasetManagementBitOfOncs)
{
    struct Case
    {
        const char* name;
        uint16_t oncs;
        bool trim;
    };
    // 0006h has bits 1 and 2 set, so an equality test against 0004h would fail it. FFFBh has
    // everything but bit 2, so a test for any nonzero value would wrongly pass it.
    const std::vector<Case> cases = {
        {"dataset management only", 0x0004, true},
        {"write uncorrectable only", 0x0002, false},
        {"both", 0x0006, true},
        {"none", 0x0000, false},
        {"every bit but dataset management", 0xFFFB, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        NvmeDrive nvme;
        // Overwrites the two little-endian bytes at offset 520 and leaves the rest of the
        // controller page realistic.
        nvme.sim->SetIdentifyController(Pages::NvmeController().Le(520, c.oncs, 2));
        ASSERT_EQ(1, nvme.Identify());
        ASSERT_TRUE(Has(nvme.drive, DevAttr::TrimSupported));
        EXPECT_EQ(c.trim, nvme.drive.GetBoolAttribute(DevAttr::TrimSupported));
    }
}

// MaximumLBA is the namespace size less one, so 1000 blocks give 999. For an empty namespace the
// subtraction would wrap around to the largest 64-bit number, so 0 is stored instead, and as a
// signed 32-bit value. Readers must therefore accept two types for this attribute.
TEST(DeviceIdentificationNvme, NamespaceFieldsDecodeAsTheStandardLaysThemOut)
{
    struct Case
    {
        const char* name;
        ByteImage page;
        // Holds only what the case is about; attributes not listed are not compared.
        std::vector<Expected> expected;
    };
    using T = AttributeType;
    // FLBAS 12h splits into format 2 in the low four bits and the metadata setting in bit 4.
    // Format descriptors start at byte 128 and take 4 bytes, so format 2 is at 136 and its third
    // byte, 12, is the exponent: 2^12 = 4096. Format 15 has its exponent at 128 + 60 + 2 = 190. An
    // exponent of 44 is taken as 44 - 32 = 12, and 0 would mean one byte, so 512 stays. Byte 29 at
    // 0Ah gives type 2 in bits 2:0 and location 1 in bit 3.
    const std::vector<Case> cases = {
        {"FLBAS 12h: format 2, metadata at the end of the block",
         Pages::NvmeNamespace(1000, 0x12).Byte(25, 2).Raw(136, {0x08, 0x00, 12, 0x00}),
         {{&DevAttr::LBAFormat, T::UInt16, "2"},
          {&DevAttr::MetadataSetting, T::SInt32, "1"},
          {&DevAttr::SectorSize, T::SInt32, "4096"},
          {&DevAttr::NumLBAFormats, T::SInt32, "2"},
          {&DevAttr::MaximumLBA, T::UInt64, "999"}}},
        {"format 1 of the realistic page",
         Pages::NvmeNamespace(1000, 0x01),
         {{&DevAttr::SectorSize, T::SInt32, "4096"}}},
        {"LBADS taken modulo 32",
         Pages::NvmeNamespace(1000, 0x00).Byte(130, 32 + 12),
         {{&DevAttr::SectorSize, T::SInt32, "4096"}}},
        {"the last of 16 formats",
         Pages::NvmeNamespace(1000, 0x0F).Byte(130 + 60, 9),
         {{&DevAttr::LBAFormat, T::UInt16, "15"}, {&DevAttr::SectorSize, T::SInt32, "512"}}},
        {"LBADS below 512 bytes keeps 512",
         Pages::NvmeNamespace(1000, 0x00).Byte(130, 0),
         {{&DevAttr::SectorSize, T::SInt32, "512"}}},
        {"empty namespace", Pages::NvmeNamespace(0, 0x00), {{&DevAttr::MaximumLBA, T::SInt32, "0"}}},
        {"protection information type 2 in the first bytes",
         Pages::NvmeNamespace(1000, 0).Byte(29, 0x0A).Byte(28, 0x1F),
         {{&DevAttr::ProtectionInformation, T::SInt32, "2"},
          {&DevAttr::ProtectionInformationLocation, T::SInt32, "1"},
          {&DevAttr::EndToEndDataProtCapabilities, T::SInt32, "31"}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        NvmeDrive nvme;
        nvme.sim->SetIdentifyNamespace(1, c.page);
        ASSERT_EQ(1, nvme.Identify());
        IdentificationTest::ExpectAttributes(nvme.drive, c.expected);
    }
}

TEST(DeviceIdentificationNvme, ControllerTextsAreTrimmedNotInterpreted)
{
    // The model contains printf conversions that have to come out unchanged, so device text may be
    // copied but never used as a format string. The byte 01h leaves no blank of its own, unlike in
    // the ATA fields: one blank remains between the two words.
    ByteImage page = Pages::NvmeController("  VEXEL\x01 VXN4%s%n  ", "\tVN24  ", "VN1\x7F");
    // The error text is read from byte 3076 and the bootloader version from byte 3100. A blank
    // bootloader field still has to produce an attribute, with empty text.
    page.Text(3076, 20, " DISABLED LOGICAL ").Text(3100, 8, "");
    NvmeDrive nvme;
    nvme.sim->SetIdentifyController(page);
    ASSERT_EQ(1, nvme.Identify());
    EXPECT_EQ("VEXEL VXN4%s%n", nvme.drive.GetStringAttribute(DevAttr::ModelNumber));
    EXPECT_EQ("VN24", nvme.drive.GetStringAttribute(DevAttr::SerialNumber));
    EXPECT_EQ("VN1", nvme.drive.GetStringAttribute(DevAttr::Firmware));
    EXPECT_EQ("DISABLED LOGICAL", nvme.drive.GetStringAttribute(DevAttr::ErrorString));
    EXPECT_EQ("", nvme.drive.GetStringAttribute(DevAttr::Bootloader));
}

// The namespace node tells its own namespace through NVME_IOCTL_ID, whatever Lun says.
TEST(DeviceIdentificationNvme, NamespaceNodeIsIdentifiedWithItsOwnNamespace)
{
    QuillonTest::FakeKernel kernel;
    OsInterface::Scope scope(kernel);
    // The handler only has to exist. Identify commands go to the simulated controller, not to this
    // node.
    kernel.AddNvmeController("/dev/nvme0", [](const QuillonTest::NvmeRequest&) { return QuillonTest::NvmeReply{}; });
    kernel.AddNvmeNamespace("/dev/nvme0n3", "/dev/nvme0", 3);

    AdapterDrive nvme("/dev/nvme0n3");
    // A value that fits neither the node's namespace 3 nor, taken as Lun + 1, leads to it, so
    // using Lun in either way would ask for the wrong namespace.
    nvme.drive.GetAttributes()->Add(new Attribute(DevAttr::Lun, static_cast<int32_t>(6)));
    nvme.controller.SetIdentifyNamespace(3, Pages::NvmeNamespace(500));
    RecordedLog log;
    ASSERT_EQ(1, DeviceIdentification::IdentifyDevice(&nvme.drive));
    // The whole list is compared, which also rules out a first try with another namespace before
    // the right one.
    EXPECT_EQ(std::vector<uint32_t>{3}, nvme.NamespaceIdentifies());
    EXPECT_EQ(3u, nvme.drive.GetUInt32Attribute(DevAttr::NamespaceId));
    EXPECT_EQ("499", IdentificationTest::ValueText(nvme.drive, DevAttr::MaximumLBA));
    // Choosing a namespace by fallback logs an error, so an empty list means that the node's own
    // answer was used.
    EXPECT_TRUE(log.ErrorsFrom("DeviceIdentification_NVME").empty());
}

// A controller node answers no NVME_IOCTL_ID. Its placeholder drive carries the controller
// number as Lun; the namespace identified is the first active one, never Lun + 1.
TEST(DeviceIdentificationNvme, ControllerNodeIsIdentifiedWithItsFirstActiveNamespace)
{
    struct Case
    {
        const char* name;
        // Tells a controller that answers with an empty list from one that refuses the query. Both
        // have to end with namespace 1.
        bool listAnswers;
        std::vector<uint32_t> active;
        uint32_t expected;
    };
    const std::vector<Case> cases = {
        {"first active namespace", true, {4, 7}, 4},
        {"no active namespace", true, {}, 1},
        {"controller without the active list", false, {}, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        QuillonTest::FakeKernel kernel;
        OsInterface::Scope scope(kernel);
        kernel.AddNvmeController("/dev/nvme2",
                                 [](const QuillonTest::NvmeRequest&) { return QuillonTest::NvmeReply{}; });

        AdapterDrive nvme("/dev/nvme2");
        // Lun + 1 would be 3, a number that no case expects or lists as active.
        nvme.drive.GetAttributes()->Add(new Attribute(DevAttr::Lun, static_cast<int32_t>(2)));
        // The refusal is bound to the list query alone, so the controller and namespace queries
        // still work and only the choice of namespace is affected.
        if (c.listAnswers)
            nvme.controller.SetIdentify(0x02, Pages::NvmeActiveNamespaces(c.active));
        else
            nvme.controller.AddReply(SimNvmeMatch{false, kIdentify, 0x02}, SimNvmeReply::Status(0, 0x02));
        // Filed only under the expected namespace, with 800 blocks, so the last address 799 below
        // shows that this page was the one decoded.
        nvme.controller.SetIdentifyNamespace(c.expected, Pages::NvmeNamespace(800));

        RecordedLog log;
        ASSERT_EQ(1, DeviceIdentification::IdentifyDevice(&nvme.drive));
        EXPECT_EQ(std::vector<uint32_t>{c.expected}, nvme.NamespaceIdentifies());
        EXPECT_EQ(c.expected, nvme.drive.GetUInt32Attribute(DevAttr::NamespaceId));
        EXPECT_EQ("799", IdentificationTest::ValueText(nvme.drive, DevAttr::MaximumLBA));
        // The fallback is reported once, and the message names both the node and the namespace
        // finally used. It can therefore be written only after the list has been evaluated.
        const auto errors = log.ErrorsFrom("DeviceIdentification_NVME");
        ASSERT_EQ(1u, errors.size());
        EXPECT_EQ("Identify", errors[0].functionName);
        EXPECT_EQ("NVME_IOCTL_ID failed on /dev/nvme2, using NSID=" + std::to_string(c.expected), errors[0].message);
    }
}

// Without an answer from the node, a namespace node's name still says which namespace it is.
TEST(DeviceIdentificationNvme, NamespaceNodeWithoutNamespaceIdQueryUsesItsName)
{
    // The simulated path does not answer the namespace query, which leaves the node name, ending
    // in n2, as the source.
    NvmeDrive nvme("/dev/nvme1n2");
    nvme.sim->SetIdentifyNamespace(2, Pages::NvmeNamespace(64));
    RecordedLog log;
    ASSERT_EQ(1, nvme.Identify());
    // The constructor also filed a page under namespace 1, so falling back to 1 would succeed
    // unnoticed without this check.
    EXPECT_EQ(std::vector<uint32_t>{2}, nvme.NamespaceIdentifies());
    EXPECT_EQ(2u, nvme.drive.GetUInt32Attribute(DevAttr::NamespaceId));
    EXPECT_EQ(1u, log.ErrorsFrom("DeviceIdentification_NVME").size());
}

// The result 0 means that the name does not identify a namespace; callers have to treat it as
// "unknown", not as a number to send.
TEST(DeviceIdentificationNvme, NamespaceOfNodeReadsOnlyNamespaceNodeNames)
{
    struct Case
    {
        const char* node;
        uint32_t nsid;
    };
    // Digits are required on both sides of the final n and nothing may follow them, so a partition
    // such as nvme0n1p1 is rejected. In nvme0c1n2 the controller part is skipped. 4294967295 is
    // FFFFFFFFh, the value that addresses all namespaces at once, so the largest accepted number
    // is one less. A number beyond 32 bits gives 0 instead of wrapping around to some other
    // namespace.
    const std::vector<Case> cases = {
        {"/dev/nvme0n1", 1},
        {"/dev/nvme10n12", 12},
        {"nvme0n3", 3},
        {"/dev/nvme0c1n2", 2},
        {"/dev/nvme0", 0},
        {"/dev/nvme10", 0},
        {"/dev/nvme0n1p1", 0},
        {"/dev/nvme-fabrics", 0},
        {"/dev/nvme0n0", 0},
        {"/dev/nvme0n", 0},
        {"/dev/nvmen1", 0},
        {"/dev/sg2", 0},
        {"", 0},
        {"/dev/nvme0n4294967295", 0},
        {"/dev/nvme0n99999999999", 0},
        {"/dev/nvme0n4294967294", 4294967294u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.nsid, DeviceIdentification_NVME::NamespaceOfNode(c.node)) << c.node;
}

TEST(DeviceIdentificationNvme, FailedNamespaceIdentifyStillWritesTheController)
{
    NvmeDrive nvme;
    // A capacity known from discovery. A failed namespace query must leave it as it is, not reset
    // it to zero.
    nvme.drive.GetAttributes()->Add(new Attribute(DevAttr::MaximumLBA, static_cast<uint64_t>(12345)));
    // Fails only the query with a zero low byte in cdw10. The controller's answer stays intact,
    // which is why the result is still 1.
    nvme.sim->AddReply(SimNvmeMatch{false, kIdentify, 0x00}, SimNvmeReply::Status(0, 0x0B));
    ASSERT_EQ(1, nvme.Identify());
    EXPECT_EQ("VEXEL VXN4 4TB", nvme.drive.GetStringAttribute(DevAttr::ModelNumber));
    EXPECT_EQ(12345u, nvme.drive.GetAttributes()->GetUInt64(DevAttr::MaximumLBA));
    EXPECT_EQ(512, nvme.drive.GetInt32Attribute(DevAttr::SectorSize));
    // NamespaceId belongs to this group: it is written only once the namespace has answered, not
    // when it is chosen.
    for (const Attribute* key : {&DevAttr::NamespaceId, &DevAttr::LBAFormat, &DevAttr::NumLBAFormats})
        EXPECT_FALSE(Has(nvme.drive, *key)) << key->GetName();
}

TEST(DeviceIdentificationNvme, FailedControllerIdentifyWritesNothing)
{
    struct Case
    {
        const char* name;
        SimNvmeReply reply;
    };
    const std::vector<Case> cases = {
        {"controller status", SimNvmeReply::Status(0, 0x02)},
        {"ioctl failure", SimNvmeReply::Fail(-5)},
        {"no open node", SimNvmeReply::Fail(4)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        NvmeDrive nvme;
        // Applies to the controller query alone. The namespace page stays available, so a missing
        // NamespaceId means that it was not asked for.
        nvme.sim->AddReply(SimNvmeMatch{false, kIdentify, 0x01}, c.reply);
        EXPECT_EQ(0, nvme.Identify());
        // The first failure ends the exchange; neither the active list nor the namespace is
        // queried afterwards.
        EXPECT_EQ(1u, nvme.sim->CommandCount());
        for (const Attribute* key : {&DevAttr::ModelNumber, &DevAttr::SerialNumber, &DevAttr::NamespaceId,
                                     &DevAttr::NVME_1_2_Supported, &DevAttr::TrimSupported})
            EXPECT_FALSE(Has(nvme.drive, *key)) << key->GetName();
    }
}

TEST(DeviceIdentificationNvme, MmioOnlyDeviceSendsNothingAndGetsProductDetection)
{
    Drive drive;
    auto* sim = new SimNvmeDrive("/dev/nvme0n1");
    drive.SetCommandPath(sim);
    // MMIO selects the NVMe identification, but this set cannot build an Identify command, so the
    // branch is entered and returns 0.
    drive.AddCommandSet(new NamedCommandSet(CSType::MMIO, drive.GetAttributes(), sim));
    drive.GetAttributes()->Add(new Attribute(DevAttr::ModelNumber, "VEXEL VXN4 4TB"));
    RecordedLog log;
    EXPECT_EQ(0, DeviceIdentification::IdentifyDevice(&drive));
    EXPECT_EQ(0u, sim->CommandCount());
    EXPECT_EQ(1, log.Count("DeviceIdentification_NVME::Identify"));
    // Product detection works on the model number that discovery stored, so it does not need the
    // controller's answer.
    EXPECT_TRUE(drive.GetBoolAttribute(DevAttr::Vexel));
    EXPECT_FALSE(Has(drive, DevAttr::NamespaceId));
}

TEST(DeviceIdentificationNvme, ZeroAllOnesAndShortPagesStayInsideTheBuffers)
{
    struct Case
    {
        const char* name;
        ByteImage controller;
        ByteImage space;
        std::vector<Expected> expected;
    };
    using T = AttributeType;
    // With all ones the format index is 15, the last descriptor, and its exponent 255 modulo 32 is
    // 31. 2^31 does not fit a signed 32-bit value, so 512 stays. The short controller reply ends
    // after 72 bytes, just behind the firmware revision, so the version at byte 80 reads as zero
    // and counts as before 1.2. The short namespace reply ends after byte 25, the number of
    // formats; FLBAS at byte 26 reads as zero, and so does the exponent of format 0.
    const std::vector<Case> cases = {
        {"all zeros",
         ByteImage(4096),
         ByteImage(4096),
         {{&DevAttr::ModelNumber, T::String, ""},
          {&DevAttr::NVME_1_2_Supported, T::Boolean, "False"},
          {&DevAttr::MaximumLBA, T::SInt32, "0"},
          {&DevAttr::SectorSize, T::SInt32, "512"},
          {&DevAttr::TrimSupported, T::Boolean, "False"}}},
        {"all ones",
         ByteImage(4096, 0xFF),
         ByteImage(4096, 0xFF),
         {{&DevAttr::ModelNumber, T::String, ""},
          {&DevAttr::NVME_1_2_Supported, T::Boolean, "True"},
          {&DevAttr::MaximumLBA, T::UInt64, "18446744073709551614"},
          {&DevAttr::LBAFormat, T::UInt16, "15"},
          {&DevAttr::MetadataSetting, T::SInt32, "1"},
          {&DevAttr::ProtectionInformation, T::SInt32, "7"},
          {&DevAttr::SectorSize, T::SInt32, "512"},
          {&DevAttr::NumErrorLogPageEntries, T::UInt16, "255"}}},
        {"short replies",
         Pages::NvmeController().Resize(72),
         Pages::NvmeNamespace().Resize(26),
         {{&DevAttr::ModelNumber, T::String, "VEXEL VXN4 4TB"},
          {&DevAttr::NVME_1_2_Supported, T::Boolean, "False"},
          {&DevAttr::Bootloader, T::String, ""},
          {&DevAttr::NumLBAFormats, T::SInt32, "1"},
          {&DevAttr::LBAFormat, T::UInt16, "0"},
          {&DevAttr::SectorSize, T::SInt32, "512"}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        NvmeDrive nvme;
        nvme.sim->SetIdentifyController(c.controller);
        nvme.sim->SetIdentifyNamespace(1, c.space);
        // A short or meaningless page still counts as an answer, so the result is 1 in all three
        // cases and only the attributes tell them apart.
        ASSERT_EQ(1, nvme.Identify());
        IdentificationTest::ExpectAttributes(nvme.drive, c.expected);
    }
}
