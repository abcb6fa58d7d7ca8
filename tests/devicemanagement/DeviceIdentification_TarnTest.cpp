/*
 * Checks that Tarn drives get fixed identification texts, chosen by the class of their command
 * path. The first test joins a path and a command set of the Tarn type by hand; the second lets
 * Device_Tarn prepare itself through Initialize. Both put in a device path before identifying, so
 * that a replaced value can be told from one left alone.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "IdentificationTestSupport.h"
#include "devicemanagement/DevAttr.h"
#include "devicemanagement/DeviceIdentification.h"
#include "devicemanagement/DeviceIdentification_Tarn.h"
#include "devicemanagement/Drive.h"
#include "devicemanagement/commands/CSType.h"
#include "devicemanagement/commands/CommandPath.h"
#include "devicemanagement/tarn/CommandPath_Tarn_Fennik.h"
#include "devicemanagement/tarn/CommandPath_Tarn_Jex.h"
#include "devicemanagement/tarn/Device_Tarn.h"

using namespace DeviceManagement;
using IdentificationTest::Has;
using IdentificationTest::NamedCommandSet;
using IdentificationTest::RecordedLog;

TEST(DeviceIdentificationTarn, FixedTextsByTheClassOfThePath)
{
    struct Case
    {
        const char* name;
        // A plain function pointer, so the lambdas below can't capture anything and must return
        // exactly CommandPath*, hence the casts. Calling it per row gives each Drive its own path.
        CommandPath* (*makePath)();
        std::vector<std::pair<const Attribute*, std::string>> texts; // empty: nothing written
    };
    // In the hardware row DevicePath ends as "Jex", although the path and the attribute both
    // started with "/dev/tarn0". The last two rows match no Tarn path class, yet identification
    // still returns 1.
    const std::vector<Case> cases = {
        {"simulator",
         [] { return static_cast<CommandPath*>(new CommandPath_Tarn_Fennik("QORDA")); },
         {{&DevAttr::DevicePath, "QORDA"},
          {&DevAttr::PNPString, "Nothing"},
          {&DevAttr::ModelNumber, "Fennik Simulator Release 2013 WW48"},
          {&DevAttr::Firmware, "Firmware Version"},
          {&DevAttr::SerialNumber, "Zeph 1231235551"},
          {&DevAttr::Vendor, DeviceIdentification_Tarn::VendorText}}},
        {"hardware",
         [] { return static_cast<CommandPath*>(new CommandPath_Tarn_Jex("/dev/tarn0")); },
         {{&DevAttr::DevicePath, "Jex"},
          {&DevAttr::PNPString, "Nothing"},
          {&DevAttr::ModelNumber, "Ostwell"},
          {&DevAttr::Firmware, "Firmware Version"},
          {&DevAttr::SerialNumber, "Zeph Jex 1"},
          {&DevAttr::Vendor, DeviceIdentification_Tarn::VendorText}}},
        {"another path", [] { return new CommandPath(); }, {}},
        {"no path", [] { return static_cast<CommandPath*>(nullptr); }, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Drive drive;
        drive.GetAttributes()->Add(new Attribute(DevAttr::DevicePath, "/dev/tarn0"));
        drive.SetCommandPath(c.makePath());
        // Comes after SetCommandPath because it reads the path back from the drive; in the "no
        // path" row it passes null.
        drive.AddCommandSet(new NamedCommandSet(CSType::Tarn, drive.GetAttributes(), drive.GetCommandPath()));
        EXPECT_EQ(1, DeviceIdentification::IdentifyDevice(&drive));
        for (const auto& [key, text] : c.texts)
        {
            // Looks the attribute up directly so that its type can be checked too, and stops
            // before a null result is used.
            const Attribute* found = drive.GetAttributes()->Find(*key);
            ASSERT_NE(nullptr, found) << key->GetName();
            EXPECT_EQ(AttributeType::String, found->GetType());
            EXPECT_EQ(text, found->GetString());
        }
        // With no texts the loop above checks nothing, so this branch proves that the earlier
        // device path survived and that nothing was added.
        if (c.texts.empty())
        {
            EXPECT_EQ("/dev/tarn0", drive.GetStringAttribute(DevAttr::DevicePath));
            EXPECT_FALSE(Has(drive, DevAttr::BusType));
            EXPECT_FALSE(Has(drive, DevAttr::PNPString));
        }
        else
        {
            // BusType is checked apart from the table because it is a number, and the table holds
            // strings.
            const Attribute* bus = drive.GetAttributes()->Find(DevAttr::BusType);
            ASSERT_NE(nullptr, bus);
            EXPECT_EQ(AttributeType::SInt32, bus->GetType());
            EXPECT_EQ(0, bus->GetInt32());
        }
        // Holds for all the rows, so the sector size does not depend on the path class.
        EXPECT_EQ(512, drive.GetInt32Attribute(DevAttr::SectorSize));
    }
}

TEST(DeviceIdentificationTarn, InitialisedTarnDeviceIsIdentifiedThroughItsOwnSet)
{
    Device_Tarn tarn;
    tarn.GetAttributes()->Add(new Attribute(DevAttr::DevicePath, "/dev/tarn0"));
    // Must come before identification: no path or command set is added by hand here.
    ASSERT_TRUE(tarn.Initialize());
    // Starts after Initialize, so that the count below covers identification alone.
    RecordedLog log;
    EXPECT_EQ(1, DeviceIdentification::IdentifyDevice(&tarn));
    // These are the texts of the hardware row above, so Initialize led to that kind of path and
    // not to the simulator.
    EXPECT_EQ("Ostwell", tarn.GetStringAttribute(DevAttr::ModelNumber));
    EXPECT_EQ("Jex", tarn.GetStringAttribute(DevAttr::DevicePath));
    // Only the system step logs.
    ASSERT_EQ(1u, log.records.size());
    EXPECT_EQ("DeviceIdentification_System::Identify", log.records[0].message);
}
