#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

class CLIParameter;

// An ordered list of option records and the reading of the process arguments against it.
// Every feature's GetCLI returns a new CLIParser holding its own records; the front end (ZydCLI)
// is a CLIParser holding every option of the program and parses once per process.
//
// The parser never frees its records: destroying it releases the list only, so the front end can
// take a feature parser's records over and then delete that parser.
class CLIParser
{
public:
    // Parse errors; after any of them no option counts as given.
    enum : int32_t
    {
        ErrorMissingValue = 903,    // a numeric or text option without a value
        ErrorNotNumeric = 904,      // a value of a numeric option fails IsNumeric
        ErrorUnknownOption = 905,   // an item naming no enabled record
        ErrorValueForFlag = 907,    // a flag followed by a value
        ErrorSecondValue = 908,     // a second value for a text option in one occurrence
    };

    CLIParser();
    virtual ~CLIParser();

    CLIParser(const CLIParser&) = delete;
    CLIParser& operator=(const CLIParser&) = delete;

    // Reads the arguments (item 0 is the program path, which replaces this parser's). Every
    // problem is printed as one line on standard output; the result is 0, or the code of the
    // last problem printed, and then every record is reset (not present, no values).
    virtual int32_t Parse(int argc, const char* const* argv);

    // Appends the record; the caller keeps ownership. No test for a repeated name.
    void AddParameter(CLIParameter* parameter);
    std::vector<CLIParameter*>& GetParameters() { return parameters_; }
    const std::vector<CLIParameter*>& GetParameters() const { return parameters_; }

    // The first record of exactly that name (case-sensitive), or null.
    CLIParameter* FindParameter(const std::string& name) const;

    // ---- Queries of the last parse (a name no record has is no error) ----
    bool IsPresent(const std::string& name) const;
    // The first value, "" when there is none.
    std::string GetValue(const std::string& name) const;
    // Every value in command-line order.
    std::vector<std::string> GetValues(const std::string& name) const;
    // The longest leading number of the first value (leading blanks skipped); 0 when the option
    // has no value or its value does not begin with a number.
    double GetValueAsDouble(const std::string& name) const;

    const std::string& GetProgramPath() const { return programPath_; }
    void SetProgramPath(const std::string& path) { programPath_ = path; }

    // Every record's help block, each followed by a line end.
    std::string GetHelpText() const;
    // Every record's CLIParameter::ToText, each followed by a line end.
    std::string ToText() const;

protected:
    std::string programPath_;
    std::vector<CLIParameter*> parameters_;
};

// Writes CLIParser::ToText through the console writer.
std::ostream& operator<<(std::ostream& stream, const CLIParser& parser);
