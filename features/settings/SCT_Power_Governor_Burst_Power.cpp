/*
 * Supplies the burst setting's log name, option and word, and leaves the query and the printing to
 * the shared power-setting code.
 */
#include "features/settings/SCT_Power_Governor_Burst_Power.h"

const SCT_Power_Governor_Burst_Power::Texts SCT_Power_Governor_Burst_Power::Entry = {
    .sourceName = "SCT_Power_Governor_Burst_Power",
    .option = "-pg_burst",
    .setting = "burst",
};

SCT_Power_Governor_Burst_Power::SCT_Power_Governor_Burst_Power(DeviceManagement::Device* boundDevice,
                                                               FeatureCallbacks* featureCallbacks)
    : SCT_Power_Governor_Power(boundDevice, featureCallbacks)
{
}

SCT_Power_Governor_Burst_Power::~SCT_Power_Governor_Burst_Power() = default;

int SCT_Power_Governor_Burst_Power::RunCLI(ZydCLI* cli, std::vector<DeviceManagement::Device*>& devices)
{
    // The default __builtin_LINE() argument is evaluated at this call, so the log record carries
    // this line.
    return RunPowerCLI(cli, devices);
}
