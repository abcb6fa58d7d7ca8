/*
 * Supplies the average setting's texts and entry point, while the SCT_Power_Governor_Power
 * template does the query and the printing.
 */
#include "features/settings/SCT_Power_Governor_Avg_Power.h"

const SCT_Power_Governor_Avg_Power::Texts SCT_Power_Governor_Avg_Power::Entry = {
    .sourceName = "SCT_Power_Governor_Avg_Power",
    .option = "-pg_average",
    .setting = "average",
};

SCT_Power_Governor_Avg_Power::SCT_Power_Governor_Avg_Power(DeviceManagement::Device* boundDevice,
                                                           FeatureCallbacks* featureCallbacks)
    : SCT_Power_Governor_Power(boundDevice, featureCallbacks)
{
}

SCT_Power_Governor_Avg_Power::~SCT_Power_Governor_Avg_Power() = default;

int SCT_Power_Governor_Avg_Power::RunCLI(ZydCLI* cli, std::vector<DeviceManagement::Device*>& devices)
{
    // The template's line parameter defaults to __builtin_LINE(), which takes the line of this
    // call.
    return RunPowerCLI(cli, devices);
}
