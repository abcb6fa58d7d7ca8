/*
 * Builds three SCT settings in turn on a simulated drive and checks that each comes out ready. A
 * table pairs a class name with a function that constructs that class. One loop then gives each
 * pair a fresh drive, captures the log while the constructor runs, and compares the names logged
 * with the one in the table.
 */
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "features/settings/SCT_Temperature_Logging_Interval.h"
#include "features/settings/SCT_Write_Cache_Reordering_State.h"
#include "features/settings/SCT_Write_Cache_State.h"
#include "features/settings/SettingsTestSupport.h"
#include "support/CapturedLog.h"

namespace
{

using namespace SettingsTest;
using DeviceManagement::Device;

// The open settings share their eligibility: SCT's checks alone, outside the SATA product line
// too, the last record under the setting's own name.
TEST(SctOpenSetting, ReadyOffTheSataLineAndLoggedUnderItsOwnName)
{
    const struct
    {
        const char* source;
        std::function<std::unique_ptr<SCT_Feature_Control>(Device*)> make;
    } cases[] = {
        {"SCT_Temperature_Logging_Interval",
         [](Device* d) {
             return std::make_unique<SCT_Temperature_Logging_Interval>(d, true, false, false, 0, nullptr);
         }},
        {"SCT_Write_Cache_Reordering_State",
         [](Device* d) {
             return std::make_unique<SCT_Write_Cache_Reordering_State>(d, true, false, false, 0, nullptr);
         }},
        {"SCT_Write_Cache_State",
         [](Device* d) { return std::make_unique<SCT_Write_Cache_State>(d, true, false, false, 0, nullptr); }},
    };
    for (const auto& c : cases)
    {
        ParentedSata unit;
        unit.drive.Set(DevAttr::Product, std::string("Olvast SLC"));
        // Capturing has to begin before c.make, because the records checked below are written
        // while the setting is constructed.
        QuillonTest::CapturedLog log;
        const std::unique_ptr<SCT_Feature_Control> setting = c.make(&unit.drive);
        EXPECT_EQ(setting->GetStatus(), 1) << c.source;
        std::vector<std::string> sources;
        for (const LogRecord& record : log.From("Initialize"))
            sources.push_back(record.fileName);
        // The list is compared whole, so an extra, missing or reordered Initialize record fails
        // too; c.source has to come fifth and last.
        EXPECT_EQ(sources, (std::vector<std::string>{"SCT", "SCT", "SCT_Feature_Control", "SCT", c.source}));
        EXPECT_EQ(log.Count("Initialized with status: 1."), 4) << c.source;
    }
}

} // namespace
