/*
 * Logs the start of an option's run and fetches its values; when the option or drive test fails,
 * values is left untouched.
 */
#include "parsers/ata/OptionEntry.h"

#include "cli/SelectedDrive.h"
#include "cli/ZydCLI.h"
#include "core/Logger.h"

namespace OptionEntry
{
bool ReadValues(ZydCLI* cli, const char* option, const char* sourceName, std::vector<std::string>& values,
                int32_t line)
{
    Logger::Log(sourceName, line, "RunCLI", LogInfo, "Start");
    if (!SelectedDrive::NamedByOption(cli, option))
        return false;
    values = cli->GetValues(option);
    return true;
}
} // namespace OptionEntry
