#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/FeatureEntryTypes.h"
#include "cli/Parser.h"

class Attribute;
class CLIParameter;
class SCT;

// The base of the option parsers that show one drive setting as a "Field" / "Value" table and
// whose RunCLI can change it. It owns a state query and an option-flags query (one object may
// stand in both), runs both in Execute and keeps their answers as decimal text; the subclass
// turns those into rows. The shared command-line flow lives here once: show with no value,
// change with one value (checked whole before anything is sent), refuse more.
class FeatureControlParser : public Parser
{
public:
    ~FeatureControlParser() override;

    // Runs the state query, then the option-flags query; status and run state are the state
    // query's. True when the state was read.
    bool Execute() override;
    // Adds the "Field,Value" header row.
    void Initialize() override;
    void ToPropertyTree(boost::property_tree::ptree& tree) override;

    std::string GetStateText() const { return stateText; }
    std::string GetOptionFlagsText() const { return optionFlagsText; }
    std::string GetFieldName() const { return fieldName; }

    // What a change makes: the SCT object that sets the value (query flag clear).
    using MakeSetter = SCT* (*)(DeviceManagement::Device* device, uint16_t value, bool isVolatile);
    using MakeParser = FeatureControlParser* (*)(DeviceManagement::Device* device);
    // What a read makes: the SCT query of the state or, with the flag, of the option flags.
    using MakeQuery = SCT* (*)(DeviceManagement::Device* device, bool optionFlags);

    // The parameters of one setting option's command-line flow.
    struct Setting
    {
        const char* option;     // "-wc_state"
        const char* sourceName; // the subclass's name in the log
        uint64_t minimum;       // the allowed values, inclusive
        uint64_t maximum;
        FeatureStatus invalidValue; // the status of a value outside them
        bool savesCheck;            // the SCT saves check runs before a change
        MakeParser makeParser;
        MakeSetter makeSetter;
        // What a numeric SCT setting's reading adds (SctSettingParser): the field's name, the
        // queries, the text after the value in the table and the key of the message property.
        const char* fieldName = nullptr;
        MakeQuery makeQuery = nullptr;
        const char* valueSuffix = "";
        const char* propertyKey = nullptr;
    };

    // The whole flow of a numeric setting option; returns ZydCLI::PrintStatus of the result.
    static int RunSetting(ZydCLI* cli, std::vector<DeviceManagement::Device*>& devices, const Setting& setting);
    // Show: the parser on the device, Execute at status 1, the boxed table at status 0. Deletes
    // the parser and returns its final status. Any parser with one value may be shown so.
    static FeatureStatus Show(Parser* parser);
    // Change: a ready setter runs the saves check where asked (a result other than 1 stands),
    // then Execute. Deletes the setter and returns its final status.
    static FeatureStatus Apply(SCT* setter, bool savesCheck);
    // The value of a numeric setting, read as a decimal integer: false for text that does not
    // start with a number (a typo must never reach a drive as 0) or lies outside the range.
    static bool ReadValue(const std::string& text, uint64_t minimum, uint64_t maximum, uint64_t& value);
    // A switch word: "enable" or "disable" in any mix of case gives true and the choice; any
    // other text gives false.
    static bool ReadSwitch(const std::string& text, bool& enable);

    // The option record every subclass starts from: type 3, group 2, the description line and
    // the first example "-drive_index 1 " + the option name.
    static CLIParameter* NewOption(const std::string& name, const std::string& description);
    static std::string ExamplePrefix(const std::string& name);

    // ---- Message interface (nothing on the command line calls it) ----
    // The attribute as a property with an empty value; null for a null attribute.
    static XmlMessaging::Property* EmptyProperty(Attribute* attribute);
    // The attribute as a property with an empty value; with a device the parser is built and run:
    // "status" holds its status and, at 0, the value text is the parser's. Null for 118.
    static XmlMessaging::Property* GetProperty(Attribute* attribute, DeviceManagement::Device* device,
                                               MakeParser makeParser);
    // GetProperty's read, for any parser with one value: null (the property deleted) at 118,
    // else Execute at 1, the value text at 0 and "status" the final status. Deletes the parser.
    static XmlMessaging::Property* ReadProperty(XmlMessaging::Property* property, Parser* parser);
    // 73 unless both are given, the property is named `key` and its value is numeric; then the
    // value cut to 16 bits is range-tested and set without the volatile flag.
    static FeatureStatus SetProperty(XmlMessaging::Property* property, DeviceManagement::Device* device,
                                     const std::string& key, const Setting& setting);

protected:
    explicit FeatureControlParser(DeviceManagement::Device* device);

    // Sets the status to the state query's and logs the "Initialized with status" line.
    void TakeQueryStatus(const char* sourceName);
    // Names the field, makes the state and option-flags queries and takes the state query's status.
    void MakeQueries(const char* name, MakeQuery makeQuery, const char* sourceName);
    // The two rows of a setting with option flags: field name and value, then the non-volatile
    // bit as the option-flags query returned it.
    void AddSettingRows(const std::string& value);

    SCT* stateQuery = nullptr;
    SCT* optionFlagsQuery = nullptr;
    std::string stateText = "Unknown";
    std::string optionFlagsText = "Unknown";
    std::string fieldName = "Feature";
};
