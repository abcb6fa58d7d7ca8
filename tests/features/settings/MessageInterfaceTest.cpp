/*
 * Checks how SCT and PHY settings are read and changed through XML properties instead of
 * command-line switches. The read tests prepare replies or attributes on a simulated SATA drive,
 * call GetCimProperty and look at the value and status of the element it returns. The change tests
 * build a property, pass it to SetCimProperty and compare the returned status with the SCT sectors
 * the drive received. Power and sector-size reads get their value from a command reply, whereas
 * the PHY and SSC reads take theirs from drive attributes.
 */
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "core/XmlProperty.h"
#include "features/settings/SCT_Custom_PHY.h"
#include "features/settings/SCT_PHY_Speed.h"
#include "features/settings/SCT_Physical_Sector_Size.h"
#include "features/settings/SCT_Power_Governor_Avg_Power.h"
#include "features/settings/SCT_Power_Governor_Burst_Power.h"
#include "features/settings/SCT_SSC.h"
#include "features/settings/SettingsTestSupport.h"

namespace
{

using namespace SettingsTest;
using Property = std::unique_ptr<XmlMessaging::Property>;

// Returns an owning pointer; the setters get the raw pointer from get(), and the element stays
// valid for checks after the call.
Property NewProperty(const std::string& name, const std::string& value)
{
    Property property(new XmlMessaging::Property());
    property->SetProperty("name", name);
    property->Value = value;
    return property;
}

// ---- Reads ----

TEST(SettingsMessages, QueriesGiveValueAndStatusOrNothing)
{
    ParentedSata unit;
    // The first byte is the low half of the returned value and the second the high half: 0x27 and
    // 0x10 give 0x2710, which is 10000.
    unit.drive.sim->AddReply({SmartCommand, SmartWriteLog}, Returns(0x10, 0x27));
    Property power(SCT_Power_Governor_Avg_Power::GetCimProperty(DevAttr::PowerGovernorMode, &unit.drive));
    ASSERT_NE(power, nullptr);
    EXPECT_EQ(power->Value, "10000 Milliwatts");
    EXPECT_EQ(power->GetProperty("status"), "0");
    EXPECT_EQ(power->GetProperty("name"), DevAttr::PowerGovernorMode.GetName());

    // The newer reply takes the place of the one above for the same command. Value 1 reads as a
    // 4096-byte sector, and the 7 used further down has no size assigned, so it reads as Unknown.
    unit.drive.sim->AddReply({SmartCommand, SmartWriteLog}, Returns(1, 0));
    Property size(SCT_Physical_Sector_Size::GetCimProperty(DevAttr::PhysicalSectorSize, &unit.drive));
    ASSERT_NE(size, nullptr);
    EXPECT_EQ(size->Value, "4096");
    unit.drive.sim->AddReply({SmartCommand, SmartWriteLog}, Returns(7, 0));
    // The getter hands over a new element on each call, so reset frees the previous one before the
    // next check.
    size.reset(SCT_Physical_Sector_Size::GetCimProperty(DevAttr::PhysicalSectorSize, &unit.drive));
    EXPECT_EQ(size->Value, "Unknown");

    // A refused query keeps the value empty and says why.
    unit.drive.sim->AddReply({SmartCommand, SmartWriteLog}, SimAtaReply::Abort());
    Property burst(SCT_Power_Governor_Burst_Power::GetCimProperty(DevAttr::PowerGovernorMode, &unit.drive));
    ASSERT_NE(burst, nullptr);
    EXPECT_EQ(burst->Value, "");
    EXPECT_EQ(burst->GetProperty("status"), "116");

    // No device: the bare element. A drive outside the SATA line: nothing at all.
    Property bare(SCT_Power_Governor_Burst_Power::GetCimProperty(DevAttr::PowerGovernorMode, nullptr));
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(bare->GetProperty("status"), "");
    // Changing the product comes last because it makes the getters below return null for this
    // drive, whatever its replies or attributes hold.
    unit.drive.Set(DevAttr::Product, std::string("Olvast SLC"));
    EXPECT_EQ(SCT_Power_Governor_Avg_Power::GetCimProperty(DevAttr::PowerGovernorMode, &unit.drive), nullptr);
    EXPECT_EQ(SCT_Physical_Sector_Size::GetCimProperty(DevAttr::PhysicalSectorSize, &unit.drive), nullptr);
    EXPECT_EQ(SCT_Custom_PHY::GetCimProperty(nullptr, DevAttr::PhyConfig, &unit.drive), nullptr);
    EXPECT_EQ(SCT_PHY_Speed::GetCimProperty(nullptr, DevAttr::PhySpeed, &unit.drive), nullptr);
    EXPECT_EQ(SCT_SSC::GetCimProperty(nullptr, DevAttr::SSCEnabled, &unit.drive), nullptr);
}

TEST(SettingsMessages, PhyReadsComeFromTheDriveAttributesWithoutACommand)
{
    ParentedSata unit;
    unit.drive.Set(DevAttr::PhyConfig, uint16_t{3});
    unit.drive.Set(DevAttr::SataNegotiatedSpeed, std::string("6.0 Gbs"));
    unit.drive.Set(DevAttr::SSCEnabled, true);
    // Forgets commands sent while the drive was set up, so the check for SCT writes covers just
    // the three reads.
    unit.drive.sim->ClearCommands();
    Property config(SCT_Custom_PHY::GetCimProperty(nullptr, DevAttr::PhyConfig, &unit.drive));
    EXPECT_EQ(config->Value, "3 (Server Usage)");
    EXPECT_EQ(config->GetProperty("status"), "0");
    Property speed(SCT_PHY_Speed::GetCimProperty(nullptr, DevAttr::PhySpeed, &unit.drive));
    EXPECT_EQ(speed->Value, "6.0 Gbs");
    Property ssc(SCT_SSC::GetCimProperty(nullptr, DevAttr::SSCEnabled, &unit.drive));
    EXPECT_EQ(ssc->Value, "True");
    EXPECT_TRUE(SctWrites(unit.drive.sim->Commands()).empty());

    // The same drive now holds a configuration number without a known name and no speed at all.
    // Both read as Unknown, while a false SSC flag is still a proper value and reads as False.
    unit.drive.Set(DevAttr::PhyConfig, uint16_t{5});
    unit.drive.Remove(DevAttr::SataNegotiatedSpeed);
    unit.drive.Set(DevAttr::SSCEnabled, false);
    config.reset(SCT_Custom_PHY::GetCimProperty(nullptr, DevAttr::PhyConfig, &unit.drive));
    EXPECT_EQ(config->Value, "Unknown");
    speed.reset(SCT_PHY_Speed::GetCimProperty(nullptr, DevAttr::PhySpeed, &unit.drive));
    EXPECT_EQ(speed->Value, "Unknown");
    ssc.reset(SCT_SSC::GetCimProperty(nullptr, DevAttr::SSCEnabled, &unit.drive));
    EXPECT_EQ(ssc->Value, "False");

    unit.drive.Set(DevAttr::ErrorString, std::string("Disabled"));
    // PhyConfig is still 5, yet the value is empty and not Unknown: the status of a disabled drive
    // is settled before the attribute is turned into text.
    config.reset(SCT_Custom_PHY::GetCimProperty(nullptr, DevAttr::PhyConfig, &unit.drive));
    EXPECT_EQ(config->Value, "");
    EXPECT_EQ(config->GetProperty("status"), "253");
}

// ---- Changes ----

using Setter = FeatureStatus (*)(XmlMessaging::Property*, DeviceManagement::Device*);

// One change request and its outcome. Rows that expect no sectors leave action and function at 0,
// and the test then skips both.
struct SetCase
{
    const char* name;
    Setter set;
    const char* property;
    const char* value;
    FeatureStatus status;
    int sectors;         // SCT sectors sent
    uint16_t action;     // of the first one
    uint16_t function;
    bool powerCycle;
};

// GoogleTest prints a failing parameter through this operator; without it the report would show
// the raw bytes of the struct.
std::ostream& operator<<(std::ostream& stream, const SetCase& c)
{
    return stream << c.name;
}

// A number outside the accepted choices has its own status for the PHY settings, 184 for
// configuration "6" and 157 for speed "12", while text that is no number gives 73. A lone "." must
// count as text and not as 0. Sector size has no such split: "1" gives 73 too. SSC accepts true
// and false in any of the capitalisations tried here, but not "yes".
const SetCase SetCases[] = {
    {"SectorSize512", &SCT_Physical_Sector_Size::SetCimProperty, "PhysicalSectorSize", "512", 0, 1, 4, 1, false},
    {"SectorSize4096", &SCT_Physical_Sector_Size::SetCimProperty, "PhysicalSectorSize", "4096", 0, 1, 4, 1, false},
    {"SectorSizeOther", &SCT_Physical_Sector_Size::SetCimProperty, "PhysicalSectorSize", "1", 73, 0, 0, 0, false},
    {"SectorSizePoint", &SCT_Physical_Sector_Size::SetCimProperty, "PhysicalSectorSize", ".", 73, 0, 0, 0, false},
    {"SectorSizeWrongName", &SCT_Physical_Sector_Size::SetCimProperty, "SectorSize", "512", 73, 0, 0, 0, false},
    {"PhyConfigTwo", &SCT_Custom_PHY::SetCimProperty, "PhyConfig", "2", 0, 2, 0xC002, 2, true},
    {"PhyConfigSix", &SCT_Custom_PHY::SetCimProperty, "PhyConfig", "6", 184, 0, 0, 0, false},
    {"PhyConfigText", &SCT_Custom_PHY::SetCimProperty, "PhyConfig", "x", 73, 0, 0, 0, false},
    {"PhyConfigPoint", &SCT_Custom_PHY::SetCimProperty, "PhyConfig", ".", 73, 0, 0, 0, false},
    {"PhySpeedSix", &SCT_PHY_Speed::SetCimProperty, "PhySpeed", "6.0", 0, 2, 0xC004, 2, true},
    {"PhySpeedOther", &SCT_PHY_Speed::SetCimProperty, "PhySpeed", "12", 157, 0, 0, 0, false},
    {"PhySpeedText", &SCT_PHY_Speed::SetCimProperty, "PhySpeed", "fast", 73, 0, 0, 0, false},
    {"SscTrueCapitals", &SCT_SSC::SetCimProperty, "SSCEnabled", "TRUE", 0, 2, 0xC003, 1, true},
    {"SscFalse", &SCT_SSC::SetCimProperty, "SSCEnabled", "False", 0, 2, 0xC003, 0, true},
    {"SscYes", &SCT_SSC::SetCimProperty, "SSCEnabled", "yes", 73, 0, 0, 0, false},
    {"SscEmpty", &SCT_SSC::SetCimProperty, "SSCEnabled", "", 73, 0, 0, 0, false},
};

class SettingsSetTest : public ::testing::TestWithParam<SetCase>
{
};

TEST_P(SettingsSetTest, ChangesLikeTheCommandLine)
{
    const SetCase& c = GetParam();
    ParentedSata unit;
    Property property = NewProperty(c.property, c.value);
    EXPECT_EQ(c.set(property.get(), &unit.drive), c.status);
    const std::vector<SimCommand> writes = SctWrites(unit.drive.sim->Commands());
    // Stops the test on a wrong count, so front() below is not called on an empty list. When two
    // sectors are expected, just the first one's words are compared.
    ASSERT_EQ(writes.size(), static_cast<size_t>(c.sectors));
    if (c.sectors > 0)
    {
        EXPECT_EQ(Word(writes.front(), 0), c.action);
        EXPECT_EQ(Word(writes.front(), 1), c.function);
    }
    // The mark is expected after successful PHY and SSC changes. A sector-size change succeeds
    // without it.
    EXPECT_EQ(property->GetProperty("powercycle"), c.powerCycle ? "True" : "");
    // A null argument gives 73 even in rows whose value is valid. These calls come after the
    // writes were copied, so they cannot disturb the count above.
    EXPECT_EQ(c.set(nullptr, &unit.drive), 73);
    EXPECT_EQ(c.set(property.get(), nullptr), 73);
}

// The generated names must be unique and made of letters, digits and underscores, which limits
// what a row may be called.
INSTANTIATE_TEST_SUITE_P(Values, SettingsSetTest, ::testing::ValuesIn(SetCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SettingsMessages, PhyChangesStopWhenTheSavesCannotBeRead)
{
    ParentedSata unit;
    // This reply stays in force for all three setters. Each reads the remaining saves from log E0h
    // first and gives up with 81 before it sends a sector, although the values are valid.
    unit.drive.sim->AddReply({SmartCommand, SmartReadLog, 0xE0}, SimAtaReply::Abort());
    QuillonTest::StdoutCapture capture;
    Property config = NewProperty("PhyConfig", "1");
    EXPECT_EQ(SCT_Custom_PHY::SetCimProperty(config.get(), &unit.drive), 81);
    Property speed = NewProperty("PhySpeed", "3");
    EXPECT_EQ(SCT_PHY_Speed::SetCimProperty(speed.get(), &unit.drive), 81);
    Property ssc = NewProperty("SSCEnabled", "true");
    EXPECT_EQ(SCT_SSC::SetCimProperty(ssc.get(), &unit.drive), 81);
    EXPECT_TRUE(SctWrites(unit.drive.sim->Commands()).empty());
}

} // namespace
