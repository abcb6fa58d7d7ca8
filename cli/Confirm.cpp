/*
 * Shows a wrapped warning and an optional question, then turns one line of input into yes or no;
 * the two-argument form runs the other one on the console streams.
 */
#include "cli/Confirm.h"

#include <iostream>
#include <limits>

#include "core/ConsoleWriter.h"
#include "core/TextTable.h"

namespace
{
constexpr int64_t WarningWidth = 70;
}  // namespace

bool Confirm(const std::string& warning, const std::string& question)
{
    return Confirm(warning, question, std::cin, std::cout);
}

bool Confirm(const std::string& warning, const std::string& question, std::istream& input, std::ostream& output)
{
    TextTable table(warning, "~");
    table.SetColumnWidth(0, WarningWidth);
    WriteMarkupText(output, table.ToText(false, false));
    output << "\n";
    output.flush();
    if (!question.empty())
    {
        WriteMarkupText(output, question + " (Y|N): ");
        output.flush();
    }

    char answer = 'n';
    char read = 0;
    if (input.get(read))
    {
        answer = read;
        // After a bare Enter the line end is already consumed, and ignoring further would swallow
        // the next line of input.
        if (read != '\n')
        {
            input.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
        }
    }
    return answer == 'Y' || answer == 'y';
}
