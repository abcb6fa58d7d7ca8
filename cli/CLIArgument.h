#pragma once

#include <string>
#include <vector>

// One named argument of an option as its help block shows it: the name with its brackets
// ("[keyword]" optional, "(index_num)" required) and its description lines. It is always made
// with its first line, so it never has none.
class CLIArgument
{
public:
    CLIArgument(const std::string& name, const std::string& firstLine);

    const std::string& GetName() const { return name_; }
    const std::vector<std::string>& GetDescriptions() const { return descriptions_; }
    void AddDescription(const std::string& line);

private:
    std::string name_;
    std::vector<std::string> descriptions_;
};
