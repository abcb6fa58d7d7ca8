#pragma once

#include <string>
#include <vector>

#include "parsers/ata/FeatureControlParser.h"

// The base of the numeric SCT setting options, whose whole difference is one row of data: the
// option's Setting (Option::GetSetting()). From it come the two queries, the "Field" / "Value"
// rows with the non-volatile bit, the command-line flow and the message entry points, so an
// option adds only its help text and its row.
template <class Option>
class SctSettingParser : public FeatureControlParser
{
public:
    void Initialize() override
    {
        const Setting& setting = Option::GetSetting();
        MakeQueries(setting.fieldName, setting.makeQuery, setting.sourceName);
    }

    bool Execute() override
    {
        if (!FeatureControlParser::Execute())
            return false;
        valueText = stateText + Option::GetSetting().valueSuffix;
        AddSettingRows(valueText);
        return true;
    }

    static int RunCLI(ZydCLI* cli, std::vector<DeviceManagement::Device*>& devices)
    {
        return RunSetting(cli, devices, Option::GetSetting());
    }

    // ---- Message interface (nothing on the command line calls it); key Setting::propertyKey ----
    static XmlMessaging::Property* GetCimProperty(Attribute* attribute, DeviceManagement::Device* device)
    {
        return GetProperty(attribute, device, &NewParser);
    }

    static FeatureStatus SetCimProperty(XmlMessaging::Property* property, DeviceManagement::Device* device)
    {
        const Setting& setting = Option::GetSetting();
        return SetProperty(property, device, setting.propertyKey, setting);
    }

protected:
    explicit SctSettingParser(DeviceManagement::Device* device) : FeatureControlParser(device)
    {
        SctSettingParser::Initialize();
    }

    static FeatureControlParser* NewParser(DeviceManagement::Device* device) { return new Option(device); }
};
