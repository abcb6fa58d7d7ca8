/*
 * Shows six PHY values from one SCT data table, described by a field list that the display base
 * class receives together with the table id. The constructor adds a product check to the base's
 * own, and RunCLI hands the whole run to the shared RunDisplay.
 */
#include "parsers/ata/CustomPhySettings.h"

#include "devicemanagement/DevAttr.h"
#include "devicemanagement/Device.h"
#include "products/Products.h"

namespace
{
const char* const SourceName = "CustomPhySettings";
const char* const OptionName = "-read_phy_settings";

// Each lane speed takes four bytes, slew rate first, though the amplitude is listed first: D2 has
// its slew rate at 4 and its amplitude at 6.
const SctDataTableParser::Field Fields[] = {
    {"Amp PreEmp D1, 0x", 2, 2, 0},
    {"Slew Rate D1, 0x", 0, 2, 0},
    {"Amp PreEmp D2, 0x", 6, 2, 0},
    {"Slew Rate D2, 0x", 4, 2, 0},
    {"Amp PreEmp D4, 0x", 10, 2, 0},
    {"Slew Rate D4, 0x", 8, 2, 0},
};
} // namespace

CustomPhySettings::CustomPhySettings(DeviceManagement::Device* boundDevice)
    : SctTableDisplay(boundDevice, TableId, SourceName, Fields)
{
    CustomPhySettings::Initialize();
}

void CustomPhySettings::Initialize()
{
    // Testing for Ready first keeps an earlier refusal from being overwritten.
    if (GetStatus() == Status::Ready && device->GetStringAttribute(DeviceManagement::DevAttr::Product) == PRODUCTS::Polvary)
        SetStatus(Status::FeatureNotSupported);
    LogInitialized(SourceName);
}

CLIParser* CustomPhySettings::GetCLI()
{
    return NewOptionParser(OptionName, "Display selected drive's PHY Settings.");
}

int CustomPhySettings::RunCLI(ZydCLI* cli, std::vector<DeviceManagement::Device*>& devices)
{
    return RunDisplay<CustomPhySettings>(cli, devices, OptionName, SourceName);
}
