/*
 * Keeps one option's values and help texts and turns them into printable text. CLIParser::Parse
 * replaces the values through ClearValues and AddValue, while the help lists only grow, in the
 * order their lines are added. GetHelp reads those lists and builds a usage line followed by two
 * or three tables. ToText gives a short summary with the values, which operator<< passes to the
 * console writer.
 */
#include "cli/CLIParameter.h"

#include <algorithm>

#include "core/ConsoleWriter.h"
#include "core/StringConversions.h"
#include "core/TextTable.h"

namespace
{
// Width of the description and example columns of a help block.
constexpr int64_t HelpTextWidth = 75;
// The argument table's three columns share this width: the name, a one-character dash, the text.
constexpr int64_t ArgumentTableWidth = 68;
}  // namespace

CLIParameter::CLIParameter(const std::string& name, int32_t type, int32_t group, const std::string& description,
                           const std::string& example)
    : name_(name), type_(type), group_(group), descriptions_{description}, examples_{example}
{
}

std::string CLIParameter::GetFirstValue() const
{
    // A missing value and a first value that is itself empty both give "", so the result does not
    // tell them apart.
    return values_.empty() ? std::string() : values_.front();
}

void CLIParameter::AddValue(const std::string& value)
{
    values_.push_back(value);
}

void CLIParameter::ClearValues()
{
    values_.clear();
}

void CLIParameter::AddDescription(const std::string& line)
{
    descriptions_.push_back(line);
}

void CLIParameter::AddExample(const std::string& line)
{
    examples_.push_back(line);
}

void CLIParameter::AddArgument(const std::string& name, const std::string& line)
{
    auto found = std::find_if(arguments_.begin(), arguments_.end(),
                              [&name](const CLIArgument& argument) { return argument.GetName() == name; });
    if (found != arguments_.end())
    {
        found->AddDescription(line);
        return;
    }
    arguments_.emplace_back(name, line);
}

std::string CLIParameter::GetHelp() const
{
    if (hidden_)
    {
        return "";
    }

    std::string block = name_;
    // The name column grows to the first name that does not fit, plus a two-blank gutter.
    int64_t nameWidth = 0;
    for (const CLIArgument& argument : arguments_)
    {
        block += " " + argument.GetName();
        const auto length = static_cast<int64_t>(argument.GetName().size());
        // Names of 9, 11 and 12 characters give widths of 11, 11 and 14: the second just fits, the
        // third widens the column again.
        if (nameWidth < length)
        {
            nameWidth = length + 2;
        }
    }
    block += "\n\n";

    TextTable descriptionTable;
    descriptionTable.SetColumnWidth(0, HelpTextWidth);
    descriptionTable.AddHeader("Description", "~");
    for (const std::string& line : descriptions_)
    {
        descriptionTable.AddRow(line, "~");
    }
    block += descriptionTable.ToText(true, false) + "\n\n";

    if (!arguments_.empty())
    {
        TextTable argumentTable;
        argumentTable.SetColumnWidth(0, nameWidth);
        argumentTable.SetColumnWidth(1, 1);
        // A name wider than the whole table leaves its text column at the narrowest width.
        argumentTable.SetColumnWidth(2, std::max<int64_t>(ArgumentTableWidth - nameWidth, 1));
        argumentTable.AddHeader("Arguments", "~");
        for (const CLIArgument& argument : arguments_)
        {
            const std::vector<std::string>& lines = argument.GetDescriptions();
            // The "~" marks separate the three cells. front() needs no test for an empty list,
            // because an argument is constructed with its first line.
            argumentTable.AddRow(argument.GetName() + "~-~" + lines.front(), "~");
            argumentTable.AddRow("", "~");
            for (size_t i = 1; i < lines.size(); ++i)
            {
                // Two leading separators leave the name and dash cells empty, so further lines
                // stand under the first one in the text column.
                argumentTable.AddRow("~~" + lines[i], "~");
            }
            argumentTable.AddRow("", "~");
        }
        block += argumentTable.ToText(true, false) + "\n\n";
    }

    TextTable exampleTable;
    exampleTable.SetColumnWidth(0, HelpTextWidth);
    exampleTable.AddHeader("Example", "~");
    for (const std::string& example : examples_)
    {
        // The path is this record's own copy. CLIParser::Parse stores the path in the parser only,
        // so SetProgramPath must be called on the record before its help is built.
        exampleTable.AddRow(programPath_ + " " + example, "~");
    }
    block += exampleTable.ToText(true, false) + "\n\n";
    return block;
}

std::string CLIParameter::ToText() const
{
    std::string text = "Parameter: " + name_ + "; Type: " + ToSignedDecimalString(type_) + "; Value: ";
    for (const std::string& value : values_)
    {
        text += value + ", ";
    }
    return text;
}

std::ostream& operator<<(std::ostream& stream, const CLIParameter& parameter)
{
    return WriteMarkupText(stream, parameter.ToText());
}
