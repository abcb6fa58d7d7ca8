#pragma once

#include <cstdint>
#include <vector>

#include "parsers/ata/SctTableDisplay.h"

// SCT data table D000h, the drive's endurance manager status ("-em_status").
class EMStatus : public SctTableDisplay
{
public:
    static constexpr int32_t TableId = 0xD000;

    explicit EMStatus(DeviceManagement::Device* device);

    static CLIParser* GetCLI();
    static int RunCLI(ZydCLI* cli, std::vector<DeviceManagement::Device*>& devices);
};
