#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "cli/CLIArgument.h"

// Kinds of value an option takes (CLIParameter::GetType).
struct CLIType
{
    enum : int32_t
    {
        Flag = 0,      // no value
        Numeric = 1,   // one or more values, each must pass IsNumeric
        Text = 2,      // exactly one value
        Optional = 3,  // any number of values, none included, untested
    };
};

// What an option means for a run (CLIParameter::GetGroup).
struct CLIGroup
{
    enum : int32_t
    {
        Global = 0,    // does a job of its own ("-help", "-license", "-log", "-drive_list")
        Selector = 1,  // chooses a drive or carries a value features read
        Feature = 2,   // dispatches a feature
        Modifier = 3,  // changes how a feature runs ("-force", "-volatile", "-controller")
    };
};

// One command-line option: its name as typed (leading "-" included, matched byte for byte),
// its value kind and group, whether the last parse found it, the values given, and the texts of
// its help block. Records are made with new by whoever declares options and handed to a
// CLIParser, which never frees them (the front end keeps them for the whole process).
class CLIParameter
{
public:
    // The description and example become the first lines of their lists, empty ones included.
    CLIParameter(const std::string& name, int32_t type, int32_t group, const std::string& description,
                 const std::string& example);

    const std::string& GetName() const { return name_; }
    void SetName(const std::string& name) { name_ = name; }
    int32_t GetType() const { return type_; }
    void SetType(int32_t type) { type_ = type; }
    int32_t GetGroup() const { return group_; }
    bool IsPresent() const { return present_; }
    void SetPresent(bool present) { present_ = present; }
    // A hidden option is parsed and run like any other but left out of "-help".
    bool IsHidden() const { return hidden_; }
    void SetHidden(bool hidden) { hidden_ = hidden; }
    // A record that is not enabled is unknown to the parser and skipped by the help search.
    bool IsEnabled() const { return enabled_; }
    void SetEnabled(bool enabled) { enabled_ = enabled; }
    const std::string& GetProgramPath() const { return programPath_; }
    void SetProgramPath(const std::string& path) { programPath_ = path; }

    const std::vector<std::string>& GetValues() const { return values_; }
    // "" when there is no value.
    std::string GetFirstValue() const;
    void AddValue(const std::string& value);
    void ClearValues();

    // ---- Help texts ----
    const std::vector<std::string>& GetDescriptions() const { return descriptions_; }
    const std::vector<std::string>& GetExamples() const { return examples_; }
    const std::vector<CLIArgument>& GetArguments() const { return arguments_; }
    void AddDescription(const std::string& line);
    // Examples are written without the program path, which the help block puts in front.
    void AddExample(const std::string& line);
    // Appends the line to the first argument of exactly that name, or adds a new argument.
    void AddArgument(const std::string& name, const std::string& line);

    // The help block: usage line, Description, Arguments (when there are any) and Example
    // tables; "" for a hidden record.
    std::string GetHelp() const;
    // "Parameter: <name>; Type: <type>; Value: " and every value followed by ", ".
    std::string ToText() const;

private:
    std::string name_;
    std::string programPath_;
    int32_t type_ = CLIType::Flag;
    bool present_ = false;
    bool hidden_ = false;
    int32_t group_ = CLIGroup::Global;
    bool enabled_ = true;
    std::vector<std::string> values_;
    std::vector<std::string> descriptions_;
    std::vector<std::string> examples_;
    std::vector<CLIArgument> arguments_;
};

// Writes CLIParameter::ToText through the console writer.
std::ostream& operator<<(std::ostream& stream, const CLIParameter& parameter);
