#include "parsers/ata/PowerGovernorModeParser.h"

#include "core/TextTable.h"
#include "features/settings/NVMe_PowerGovernor.h"
#include "parsers/nvme/GetFeature_NVMe_PowerGovernor.h"

// The NVMe side of "-pg_mode": a drive with an "NVME" command set keeps the power governor mode
// as the maker's feature C6h, read with the Get Features parser and set on every unit of the card.

void PowerGovernorModeParser::InitializeNVMe()
{
    nvmeReader = new GetFeature_NVMe_PowerGovernor(device);
    SetStatus(nvmeReader->GetStatus());
    LogInitialized(SourceName);
}

bool PowerGovernorModeParser::ExecuteNVMe()
{
    const bool result = nvmeReader->Execute();
    table->AddRows(*nvmeReader->GetTable());
    SetStatus(nvmeReader->GetStatus());
    SetState(nvmeReader->GetState());
    valueText = nvmeReader->GetValueText();
    return result;
}

FeatureStatus PowerGovernorModeParser::ChangeModeNVMe(DeviceManagement::Device* device, uint8_t mode)
{
    NVMe_PowerGovernor setter(device, mode, nullptr);
    if (setter.GetStatus() == Status::Ready)
        setter.Execute();
    return setter.GetStatus();
}
