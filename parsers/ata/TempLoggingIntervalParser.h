#pragma once

#include <string>
#include <vector>

#include "parsers/ata/SctSettingParser.h"

// The "-temp_logging_interval" option: shows or sets the interval in minutes at which the drive logs its temperature
// (SCT feature 0003h), with its option flags; "-volatile" makes a change last only until the next power cycle.
class TempLoggingIntervalParser : public SctSettingParser<TempLoggingIntervalParser>
{
public:
    explicit TempLoggingIntervalParser(DeviceManagement::Device* device);

    static CLIParser* GetCLI();
    // The option's row: its range, queries, field name and message key ("TempLoggingInterval").
    static const Setting& GetSetting();

    static constexpr const char* OptionName = "-temp_logging_interval";
};
