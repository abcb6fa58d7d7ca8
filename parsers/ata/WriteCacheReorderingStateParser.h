#pragma once

#include <string>
#include <vector>

#include "parsers/ata/FeatureControlParser.h"

// The "-wc_reordering_state" option: shows whether the drive reorders its write cache (SCT
// feature 0002h: 1 enabled, 2 disabled) with its option flags, or sets it with "enable" or
// "disable" after the SCT saves check; "-volatile" makes a change last until the next power
// cycle.
class WriteCacheReorderingStateParser : public FeatureControlParser
{
public:
    explicit WriteCacheReorderingStateParser(DeviceManagement::Device* device);
    ~WriteCacheReorderingStateParser() override;

    void Initialize() override;
    bool Execute() override;

    static CLIParser* GetCLI();
    static int RunCLI(ZydCLI* cli, std::vector<DeviceManagement::Device*>& devices);

    static constexpr const char* OptionName = "-wc_reordering_state";
};
