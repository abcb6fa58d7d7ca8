/*
 * Runs identification on drives assembled in memory and checks which protocol branch is taken,
 * what is returned and which attributes the drive holds afterwards. A test first puts attributes
 * and command sets on a Drive, then calls DeviceIdentification::IdentifyDevice or Drive::Identify,
 * and reads the result from the same attribute collection. The branch taken shows only in the log,
 * so a RecordedLog is created before the call it observes. Sets that build no commands isolate the
 * choice of branch, while the last test sends real ATA and SCSI commands to simulated drives.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "IdentificationTestSupport.h"
#include "devicemanagement/DevAttr.h"
#include "devicemanagement/DeviceIdentification.h"
#include "devicemanagement/Drive.h"
#include "devicemanagement/commands/CSType.h"
#include "devicemanagement/commands/CommandSet_ATA.h"
#include "devicemanagement/commands/CommandSet_SCSI.h"
#include "tests/support/IdentifyPages.h"
#include "tests/support/SimAtaDrive.h"
#include "tests/support/SimScsiDrive.h"

using namespace DeviceManagement;
using IdentificationTest::Has;
using IdentificationTest::NamedCommandSet;
using IdentificationTest::RecordedLog;
namespace Pages = QuillonTest::IdentifyPages;

namespace
{

const std::string kSystem = "DeviceIdentification_System::Identify";
const std::string kAta = "DeviceIdentification_ATA::Identify";
const std::string kNvme = "DeviceIdentification_NVME::Identify";
const std::string kScsi = "DeviceIdentification_SCSI::Identify";

// Adds the sets in the order given, so a case can show that the order of adding does not decide
// the choice. The callers here set no command path on the drive beforehand.
void AddSets(Drive& drive, const std::vector<std::string>& types)
{
    for (const std::string& type : types)
        drive.AddCommandSet(new NamedCommandSet(type, drive.GetAttributes(), drive.GetCommandPath()));
}

} // namespace

// The cases with two sets pin the priority. {NVME, ATA} goes to ATA although NVME was added first,
// {SCSI, NVME} goes to NVME, and {Wuj, NVME} stays with Wuj, so no NVME record appears.
TEST(DeviceIdentification, DispatcherChoosesByCommandSetInItsOrder)
{
    struct Case
    {
        std::vector<std::string> sets;
        std::string chosen; // the protocol identification's record; "" for none
        int32_t result;
    };
    // The sets here build no commands, so every protocol identification reads nothing (0),
    // except Tarn, which always gives 1, and the system identification alone, which gives 1.
    const std::vector<Case> cases = {
        {{}, "", 1},
        {{CSType::TCG}, "", 1},
        {{CSType::ATA}, kAta, 0},
        {{CSType::SMARTPT}, kAta, 0},
        {{CSType::Wuj}, "", 0},
        {{CSType::NVME}, kNvme, 0},
        {{CSType::MMIO}, kNvme, 0},
        {{CSType::SCSI}, kScsi, 0},
        {{CSType::Tarn}, "", 1},
        {{CSType::Wuj, CSType::NVME}, "", 0},
        {{CSType::NVME, CSType::ATA}, kAta, 0},
        {{CSType::SMARTPT, CSType::Wuj}, kAta, 0},
        {{CSType::SCSI, CSType::NVME}, kNvme, 0},
        {{CSType::Tarn, CSType::SCSI}, kScsi, 0},
    };
    for (const Case& c : cases)
    {
        std::string names;
        for (const std::string& type : c.sets)
            names += type + " ";
        SCOPED_TRACE(names);
        Drive drive;
        AddSets(drive, c.sets);
        // A new log for each case keeps the counts from adding up across cases.
        RecordedLog log;
        EXPECT_EQ(c.result, DeviceIdentification::IdentifyDevice(&drive));
        EXPECT_EQ(1, log.Count(kSystem));
        // With an empty chosen name none of the three matches, so zero records are expected from
        // each. Otherwise exactly one must have run, which also rules out falling through to a
        // second protocol.
        for (const std::string& protocol : {kAta, kNvme, kScsi})
            EXPECT_EQ(protocol == c.chosen ? 1 : 0, log.Count(protocol)) << protocol;
    }
}

// A null device is turned away before the system identification, so not even its record is logged.
TEST(DeviceIdentification, NullDeviceGivesZero)
{
    RecordedLog log;
    EXPECT_EQ(0, DeviceIdentification::IdentifyDevice(nullptr));
    EXPECT_TRUE(log.records.empty());
}

TEST(DeviceIdentification, EveryIdentificationStartsFromSectorSize512AndKeepsRaidMembers)
{
    struct Case
    {
        const char* name;
        bool hasRaidMember;
        bool raidMember;
        bool expected;
    };
    const std::vector<Case> cases = {
        {"no mark yet", false, false, false},
        {"not a member", true, false, false},
        {"a member stays one", true, true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Drive drive;
        // Stored as an unsigned 4096 on purpose: afterwards both the value and the type must have
        // been replaced, giving a signed 512.
        drive.GetAttributes()->Add(new Attribute(DevAttr::SectorSize, static_cast<uint32_t>(4096)));
        // Without this attribute identification has to create the mark itself, as false. An
        // existing true must survive.
        if (c.hasRaidMember)
            drive.GetAttributes()->Add(new Attribute(DevAttr::RAIDMember, c.raidMember));
        DeviceIdentification::IdentifyDevice(&drive);
        const Attribute* sectorSize = drive.GetAttributes()->Find(DevAttr::SectorSize);
        ASSERT_NE(nullptr, sectorSize);
        EXPECT_EQ(AttributeType::SInt32, sectorSize->GetType());
        EXPECT_EQ(512, sectorSize->GetInt32());
        const Attribute* member = drive.GetAttributes()->Find(DevAttr::RAIDMember);
        ASSERT_NE(nullptr, member);
        EXPECT_EQ(AttributeType::Boolean, member->GetType());
        EXPECT_EQ(c.expected, member->GetBool());
    }
}

// Without a protocol set, product detection on what discovery wrote is all there is.
TEST(DeviceIdentification, SystemIdentificationDetectsTheProductFromDiscoveryAttributes)
{
    Drive maker;
    maker.GetAttributes()->Add(new Attribute(DevAttr::ModelNumber, "VEXEL VX-SAS3200"));
    // The result is 1 because no protocol set is present and the system identification's own
    // result stands.
    EXPECT_EQ(1, DeviceIdentification::IdentifyDevice(&maker));
    EXPECT_TRUE(maker.GetBoolAttribute(DevAttr::Vexel));

    Drive other;
    other.GetAttributes()->Add(new Attribute(DevAttr::ModelNumber, "ACME AS1000"));
    EXPECT_EQ(1, DeviceIdentification::IdentifyDevice(&other));
    EXPECT_FALSE(other.GetBoolAttribute(DevAttr::Vexel));
}

// The stored types differ per protocol; the device's own derived attributes read them all.
TEST(DeviceIdentification, DeviceIdentifyDerivesThePhysicalSizeFromEveryProtocol)
{
    {
        Drive drive;
        // The drive takes over the path, and the raw pointer stays usable here for as long as the
        // drive lives.
        auto* sim = new QuillonTest::SimAtaDrive("/dev/sg2");
        drive.SetCommandPath(sim);
        drive.AddCommandSet(new CommandSet_ATA(drive.GetAttributes(), sim));
        sim->SetIdentify(Pages::SataSsd().Bytes());
        EXPECT_TRUE(drive.Identify());
        EXPECT_EQ(Pages::SataSsdSectors * 512, drive.GetAttributes()->GetUInt64(DevAttr::PhysicalSize));
        EXPECT_EQ("Healthy", drive.GetStringAttribute(DevAttr::DeviceStatus));
    }
    {
        Drive drive;
        auto* sim = new QuillonTest::SimScsiDrive("/dev/sg5");
        drive.SetCommandPath(sim);
        drive.AddCommandSet(new CommandSet_SCSI(drive.GetAttributes(), sim));
        sim->SetInquiry(Pages::ScsiInquiry());
        // The first argument is the last block address, not a count, hence the + 1 in the expected
        // size.
        sim->SetCapacity(30001856511ull, 512);
        EXPECT_TRUE(drive.Identify());
        EXPECT_EQ((30001856511ull + 1) * 512, drive.GetAttributes()->GetUInt64(DevAttr::PhysicalSize));
    }
    {
        Drive drive;
        AddSets(drive, {CSType::SMARTPT});
        // A SMARTPT set reads nothing, so Identify reports false and there is no capacity to
        // derive a size from.
        EXPECT_FALSE(drive.Identify());
        EXPECT_EQ(0u, drive.GetAttributes()->GetUInt64(DevAttr::PhysicalSize));
    }
}
