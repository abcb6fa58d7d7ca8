#pragma once

#include <string>
#include <vector>

#include "parsers/ata/SctSettingParser.h"

// The "-wc_state" option: shows or sets the drive's write cache state (SCT feature 0001h), with its
// option flags; "-volatile" makes a change last only until the next power cycle.
class WriteCacheStateParser : public SctSettingParser<WriteCacheStateParser>
{
public:
    explicit WriteCacheStateParser(DeviceManagement::Device* device);

    static CLIParser* GetCLI();
    // The option's row: its range, queries, field name and message key ("WriteCacheState").
    static const Setting& GetSetting();

    static constexpr const char* OptionName = "-wc_state";
};
