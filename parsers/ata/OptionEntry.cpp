#include "parsers/ata/OptionEntry.h"

#include "cli/ZydCLI.h"
#include "core/Logger.h"

namespace OptionEntry
{
bool ReadValues(ZydCLI* cli, const char* option, const char* sourceName, std::vector<std::string>& values)
{
    Logger::Log(sourceName, __LINE__, "RunCLI", LogInfo, "Start");
    if (cli == nullptr || !cli->IsDriveSelected() || !cli->IsPresent(option))
        return false;
    values = cli->GetValues(option);
    return true;
}
} // namespace OptionEntry
