#pragma once

#include <cstdint>
#include <vector>

#include "parsers/ata/SctTableDisplay.h"

// SCT data table C002h, the drive's PHY amplitude pre-emphasis and slew-rate settings ("-read_phy_settings").
class CustomPhySettings : public SctTableDisplay
{
public:
    static constexpr int32_t TableId = 0xC002;

    explicit CustomPhySettings(DeviceManagement::Device* device);

    // The data-table checks, then 118 for the Polvary product.
    void Initialize() override;

    static CLIParser* GetCLI();
    static int RunCLI(ZydCLI* cli, std::vector<DeviceManagement::Device*>& devices);
};
