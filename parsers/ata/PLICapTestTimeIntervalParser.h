#pragma once

#include <string>
#include <vector>

#include "parsers/ata/SctSettingParser.h"

// The "-pli_test_time_interval" option: shows or sets the interval of the drive's power-loss capacitor test (SCT
// feature D000h), with its option flags; "-volatile" makes a change last only until the next power cycle.
class PLICapTestTimeIntervalParser : public SctSettingParser<PLICapTestTimeIntervalParser>
{
public:
    explicit PLICapTestTimeIntervalParser(DeviceManagement::Device* device);

    static CLIParser* GetCLI();
    // The option's row: its range, queries, field name and message key ("PLITestTimeInterval").
    static const Setting& GetSetting();

    static constexpr const char* OptionName = "-pli_test_time_interval";
};
