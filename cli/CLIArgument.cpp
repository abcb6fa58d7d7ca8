/*
 * Stores an option argument's name and collects its description lines in order.
 */
#include "cli/CLIArgument.h"

CLIArgument::CLIArgument(const std::string& name, const std::string& firstLine)
    : name_(name), descriptions_{firstLine}
{
}

void CLIArgument::AddDescription(const std::string& line)
{
    descriptions_.push_back(line);
}
