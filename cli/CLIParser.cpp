/*
 * Reads the process arguments against a list of option records and answers queries about the
 * result. Parse walks the items once, finds each option's record by name and stores the values and
 * the present flag in that record, not in the parser. The query methods look the record up again,
 * so they reflect whatever the records hold at that moment. Parse carries on after a problem to
 * report later ones too, and takes back all it stored if any occurred.
 */
#include "cli/CLIParser.h"

#include <iostream>
#include <sstream>

#include "cli/CLIParameter.h"
#include "core/ConsoleWriter.h"
#include "core/StringConversions.h"

namespace
{
void PrintParseError(const std::string& text)
{
    std::cout << text << "\n";
    std::cout.flush();
}

// An item that begins with "-" is always an option, so a negative number is never a value.
bool IsOptionItem(const char* item)
{
    return item[0] == '-';
}
}  // namespace

CLIParser::CLIParser() = default;

CLIParser::~CLIParser() = default;

int32_t CLIParser::Parse(int argc, const char* const* argv)
{
    if (argc >= 1 && argv != nullptr && argv[0] != nullptr)
    {
        programPath_ = argv[0];
    }
    int32_t error = 0;
    if (argc < 2 || argv == nullptr)
    {
        return 0;
    }

    int index = 1;
    while (index < argc)
    {
        const std::string item = argv[index];
        const bool valueFollows = index + 1 < argc && !IsOptionItem(argv[index + 1]);

        CLIParameter* parameter = FindParameter(item);
        if (parameter == nullptr || !parameter->IsEnabled())
        {
            PrintParseError("ERROR: Given parameter not supported: " + item);
            error = ErrorUnknownOption;
            // Only the option itself is skipped. With no record named "5", "-bogus 5" prints two
            // errors, as "5" is then looked up as an option.
            ++index;
            continue;
        }

        const int32_t type = parameter->GetType();
        if (!valueFollows)
        {
            if (type == CLIType::Optional)
            {
                // A later occurrence without values replaces an earlier one that had some.
                parameter->ClearValues();
            }
            else if (type == CLIType::Numeric || type == CLIType::Text)
            {
                PrintParseError("ERROR: Parameter is not a bool type. " + item);
                error = ErrorMissingValue;
            }
            parameter->SetPresent(true);
            ++index;
            continue;
        }

        if (type == CLIType::Flag)
        {
            // Only the one item right after the flag is taken as its stray value.
            PrintParseError("ERROR: Provided a value to a bool type argument: " + item);
            error = ErrorValueForFlag;
            parameter->SetPresent(true);
            // Steps over the flag and one item. In "-f 1 2" the "2" is next looked up as an
            // option, so with no such record the final code is ErrorUnknownOption.
            index += 2;
            continue;
        }

        // Each occurrence starts afresh: "-n 1 2 -n 3" leaves only "3", and a text option given
        // twice with one value each keeps the second without an error.
        parameter->ClearValues();
        ++index;
        bool firstValue = true;
        while (index < argc && !IsOptionItem(argv[index]))
        {
            const std::string value = argv[index];
            if (type == CLIType::Numeric && !IsNumeric(value))
            {
                PrintParseError("ERROR: Value is not numeric type: " + value);
                error = ErrorNotNumeric;
            }
            if (type == CLIType::Text && !firstValue)
            {
                PrintParseError("ERROR: Value already added for given paramter: " + item);
                error = ErrorSecondValue;
            }
            parameter->AddValue(value);
            firstValue = false;
            ++index;
            // The code may come from an earlier option. Once it is set, each later option has only
            // its first value tested and stored, so a bad second value there prints no line of its
            // own.
            if (error != 0)
            {
                // After the first error the rest of this option's values are passed over unread.
                while (index < argc && !IsOptionItem(argv[index]))
                {
                    ++index;
                }
                break;
            }
        }
        parameter->SetPresent(true);
    }

    // Options handled before or after the failing one were stored as usual, so all records are
    // reset here to keep a caller from acting on half a command line.
    if (error != 0)
    {
        for (CLIParameter* parameter : parameters_)
        {
            parameter->SetPresent(false);
            parameter->ClearValues();
        }
    }
    return error;
}

void CLIParser::AddParameter(CLIParameter* parameter)
{
    parameters_.push_back(parameter);
}

CLIParameter* CLIParser::FindParameter(const std::string& name) const
{
    for (CLIParameter* parameter : parameters_)
    {
        if (parameter != nullptr && parameter->GetName() == name)
        {
            return parameter;
        }
    }
    return nullptr;
}

bool CLIParser::IsPresent(const std::string& name) const
{
    const CLIParameter* parameter = FindParameter(name);
    return parameter != nullptr && parameter->IsPresent();
}

std::string CLIParser::GetValue(const std::string& name) const
{
    const CLIParameter* parameter = FindParameter(name);
    return parameter == nullptr ? std::string() : parameter->GetFirstValue();
}

std::vector<std::string> CLIParser::GetValues(const std::string& name) const
{
    const CLIParameter* parameter = FindParameter(name);
    return parameter == nullptr ? std::vector<std::string>() : parameter->GetValues();
}

double CLIParser::GetValueAsDouble(const std::string& name) const
{
    std::istringstream stream(GetValue(name));
    double value = 0.0;
    if (!(stream >> value))
    {
        // An unknown name, a missing value and unreadable text all end here, just like a real "0";
        // IsPresent tells whether the option was given.
        return 0.0;
    }
    return value;
}

std::string CLIParser::GetHelpText() const
{
    std::string text;
    for (const CLIParameter* parameter : parameters_)
    {
        // A hidden record has an empty block but still adds its line end.
        text += parameter->GetHelp() + "\n";
    }
    return text;
}

std::string CLIParser::ToText() const
{
    std::string text;
    for (const CLIParameter* parameter : parameters_)
    {
        text += parameter->ToText() + "\n";
    }
    return text;
}

std::ostream& operator<<(std::ostream& stream, const CLIParser& parser)
{
    return WriteMarkupText(stream, parser.ToText());
}
